/* Runs the fixture's main with the inputs given as arguments and ends the
   trace with the return of main. */
#include <stdio.h>
#include <stdlib.h>

void fixture_main();

int main(int argc, char** argv) {
  int a = argc > 1 ? atoi(argv[1]) : 0;
  int b = argc > 2 ? atoi(argv[2]) : 0;
  fixture_main(a, b);
  puts("return");
  return 0;
}
