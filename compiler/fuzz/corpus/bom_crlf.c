int main(void)
{
  return 0;
}void __crtStartup(void) { main(); }
