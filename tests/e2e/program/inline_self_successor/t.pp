int g; void f(void) { g = 1; } void main(void) { L: f(); goto L; }
