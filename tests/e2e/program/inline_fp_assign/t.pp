void f() { } void h() { } void main() { void (*fp)(); fp = f; }
