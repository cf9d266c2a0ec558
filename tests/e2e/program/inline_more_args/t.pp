int f(int a) { return a; } void main() { int y; y = f(1, 2); }
