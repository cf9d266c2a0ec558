void main() { int v; int x; switch (v) { case 1: case 2: x = 1; break; default: x = 2; } x = 3; }
