int g; void main() { int x; x = 0; while (x < 3) { x = x + 1; } if (x == 3) g = 1; else g = 2; }
