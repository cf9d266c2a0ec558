int g; void f() { g = 1; } void h() { g = 2; } void main(void (*fp)()) { (*fp)(); }
