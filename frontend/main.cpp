// zevvesk: the front-end program.
int main() { return 0; }
