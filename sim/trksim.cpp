// Placeholder: the tracker simulator is being written.
int main() { return 1; }
