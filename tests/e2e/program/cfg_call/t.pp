void f(int a) { } void main() { int x; f(x); h(x); }
