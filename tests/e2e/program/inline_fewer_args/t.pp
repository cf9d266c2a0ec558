int f(int a, int b) { return a + b; } void main() { int y; y = f(1); }
