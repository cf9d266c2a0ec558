int try_lock(void);
void unlock(void);

void main(void)
{
  int r;
  r = try_lock();
  if (r == 1) {
    unlock();
  }
  return;
}
