void main() { int c; int d; int x; do { if (c) continue; x = 1; } while (d); }
