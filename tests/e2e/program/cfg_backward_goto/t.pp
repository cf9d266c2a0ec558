void main() { int x; x = 0; L: x = x + 1; if (x < 5) goto L; x = 7; }
