/* Exports nothing the loader asks for. */
int corvell_fake_library_marker(void) { return 42; }
