/* A line-rewriting library for the tests: ASCII letters to upper case, a line
   starting with "#drop" emptied, and "#grow" filling the buffer up to its end. */
#include <string.h>

#ifndef VEK_NO_ENTRY
void MantorLine(char* line) {
  if (strncmp(line, "#drop", 5) == 0) {
    line[0] = '\0';
    return;
  }
  if (strncmp(line, "#grow", 5) == 0) {
    memset(line, 'g', 1024); /* no terminator inside the buffer */
    return;
  }
  for (unsigned char* p = (unsigned char*)line; *p; ++p) {
    if ((*p >= 0x81 && *p <= 0x9F) || *p >= 0xE0) {
      if (p[1]) ++p;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = (unsigned char)(*p - 'a' + 'A');
  }
}
#else
int NotMantorLine(void) {
  return 0;
}
#endif
