void wait(void);

void main(int x)
{
  if (x > 0) {
    wait();
  }
  return;
}
