void lock(void);
void unlock(void);
int g = 0;

void main(void)
{
  if (g == 1) {
    unlock();
  }
  lock();
  unlock();
  return;
}
