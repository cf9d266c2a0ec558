/* Includes glibc's headers and uses va_arg and offsetof. */
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

/* Prints one line that draws on all six headers: a copied heap string, a square root, a variadic
   sum (1 + 2 gives 3) and a member offset. */
struct pair {
  int a;
  double b;
};

static int sum(int n, ...) {
  va_list ap;
  int s = 0;
  int i;
  va_start(ap, n);
  for (i = 0; i < n; i++)
    s += va_arg(ap, int);
  va_end(ap);
  return s;
}

int main(void) {
  char *buf = malloc(16);
  size_t off = offsetof(struct pair, b);
  if (buf == NULL)
    return 1;
  strcpy(buf, "x");
  printf("%s %f %d %lu\n", buf, sqrt(2.0), sum(2, 1, 2), (unsigned long) off);
  free(buf);
  return 0;
}
