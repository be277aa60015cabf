// Defaults for every fuzz program; ASAN_OPTIONS given on the command line still add to
// them. A freed block waits in a 16 MB quarantine rather than 256 MB: every check stays
// on (a use after free is still caught while the block waits), but a fresh allocation
// far more often lands on pages already touched instead of faulting in new ones.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
