# 1 "bad.c"
# 1 "<built-in>"
# 1 "<command-line>"
# 1 "bad.c"
# 1 "lock.h" 1
void lock(void);
void unlock(void);
# 2 "bad.c" 2

void main(void)
{
  lock()
  unlock();
}
