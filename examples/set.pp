int g;

void main(void)
{
  g = 1;
  return;
}
