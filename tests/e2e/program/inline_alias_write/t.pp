int a; int b; int f(int v) { return v; } void main(int *p) { *p = f(2); }
