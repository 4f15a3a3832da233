/* Does no work: it returns 0 and keeps no state. */
int pvsim_placeholder(void) { return 0; }
