/* A frame-hook module for the tests, built in three variants (see CMakeLists.txt). */
#include <stdint.h>
#include <string.h>

typedef struct {
  uint8_t* data[4];
  int linesize[4];
} Picture;

int hook_release_count = 0;

#ifndef HOOK_NO_PROCESS
/* Adds the word count given to Configure (1 without it) to the first byte. */
void Process(void* ctx, Picture* picture, int pix_fmt, int width, int height, int64_t pts) {
  (void)pix_fmt;
  (void)width;
  (void)height;
  (void)pts;
  picture->data[0][0] += ctx ? *(int*)ctx : 1;
}
#endif

#ifndef HOOK_NO_CONFIGURE
static int word_count;
int Configure(void** ctx, int argc, char* argv[]) {
  if (argc > 1 && strcmp(argv[argc - 1], "fail") == 0) return 1;
  word_count = argc;
  *ctx = &word_count;
  return 0;
}

void Release(void* ctx) {
  (void)ctx;
  ++hook_release_count;
}
#endif
