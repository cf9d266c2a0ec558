int x;

void set_x(int v)
{
  x = v;
}

int main()
{
  set_x(1);
  return 0;
}
