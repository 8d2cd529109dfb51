/* The baseline: a static C program that does nothing. */
int main(void) { return 0; }
