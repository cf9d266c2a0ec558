void g(int c) { if (c) return; } void h(void) { } void main() { int c; g(c); h(); }
