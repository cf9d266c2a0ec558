int f(int a) { return a + 1; } void main() { int y; y = f(3); y = f(5); }
