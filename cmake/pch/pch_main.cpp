// The program that carries the executables' precompiled header; never run.
int main() { return 0; }
