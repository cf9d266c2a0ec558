void lock(void);
void unlock(void);

void main(int x)
{
  int locked;
  locked = 0;
  if (x > 0) {
    lock();
    locked = 1;
  }
  if (locked == 1) {
    unlock();
  }
  return;
}
