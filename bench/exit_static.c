/* The floor of a run: a statically linked program that only exits. */
int main(void) { return 0; }
