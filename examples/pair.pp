void lock(void);
void unlock(void);

void pair(void)
{
  lock();
  unlock();
}

void main(void)
{
  pair();
  pair();
  return;
}
