void lock(void);
void unlock(void);

void main(void)
{
  lock();
  unlock();
  return;
}
