void lock(void);
void unlock(void);

void main(int x)
{
  lock();
  if (x > 0) {
    unlock();
  }
  return;
}
