void f() { f(); } void main() { f(); }
