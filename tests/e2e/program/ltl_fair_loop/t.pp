void main() { int x; while (x > 0) x = x - 1; }
