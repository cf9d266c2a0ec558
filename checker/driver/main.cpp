// Entry point of the model checker.
int main() { return 0; }
