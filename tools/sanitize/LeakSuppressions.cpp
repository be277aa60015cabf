// Linked into the programs of the sanitised test and fuzz builds only (vek_leak_check in
// cmake/Vek.cmake): outside libraries keep some start-up allocations for the life of the
// process, and the leak checker is told not to count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\nleak:libavutil\nleak:libfontconfig\nleak:libdbus\nleak:libX11\n"
         "leak:libxcb\nleak:libEGL\nleak:libGLX\nleak:libpulse\n"
         // FFmpeg loads beside every run: its SRT library's constructors allocate.
         "leak:libsrt\n";
}
