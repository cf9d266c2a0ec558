int f(int a) { if (a) return 1; } void main() { int x; int y; y = f(x); }
