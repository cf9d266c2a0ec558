// Entry point of the broker.
int main() { return 0; }
