# 1 "e.c"
int  /* gone */ x;	// gone too
int f(int a)
{
	asm volatile ("nop" : : "r" (a));
	return a __attribute__((unused));
}
