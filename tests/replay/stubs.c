/* Stand-ins of the abstracted procedures: each appends the actions of its
   abstraction to the trace on standard output. */
#include <stdio.h>

void lock(void) { puts("lock"); }
void unlock(void) { puts("unlock"); }
void wait(void) { puts("block"); }
void assert(int c) { if (!c) puts("assertion_failure"); }
