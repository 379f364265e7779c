/* A host written in C99 against the public header alone, linked to the shared library: one burst
 * of three frames in, one picture out. Exits 0 when the picture was written. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumenstack.h"

enum { kCols = 192, kRows = 144, kFrames = 3 };

int main(void) {
  ZRLumenstackEngine* engine = NULL;
  if (ZRInitializeLumenstackWithCores(kFrames, 8, kCols, kRows, 0, 0, 1.0f, kCols, kRows, 0, 0, -1,
                                      -1, -1, -1, -1, -1, 2, 0, &engine) != 0) {
    fprintf(stderr, "initialisation failed\n");
    return 1;
  }
  const size_t frameBytes = (size_t)kCols * kRows * 3 / 2;
  uint8_t* output = malloc(frameBytes);
  uint8_t* frames[kFrames];
  memset(output, 0, frameBytes);
  ZRLumenstack_AddOutputBuffer(output, engine);
  for (int f = 0; f < kFrames; ++f) {
    frames[f] = malloc(frameBytes);
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kCols; ++x) {
        frames[f][y * kCols + x] = (uint8_t)(40 + y + ((x / 6 + y / 6) % 2) * 30 + (x * 7 + f) % 5);
      }
    }
    memset(frames[f] + kCols * kRows, 128, frameBytes - (size_t)kCols * kRows);
    if (ZRLumenstack_AddFrame(frames[f], engine) != 0) return 1;
  }
  const int result = ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine);
  /* The picture brightens downward like the frames. */
  long top = 0, bottom = 0;
  for (int x = 0; x < kCols; ++x) {
    top += output[10 * kCols + x];
    bottom += output[(kRows - 10) * kCols + x];
  }
  const int released = ZRReleaseLumenstack(&engine);
  for (int f = 0; f < kFrames; ++f) free(frames[f]);
  free(output);
  if (result != 0 || released != 0 || engine != NULL || bottom <= top + 40 * kCols) {
    fprintf(stderr, "result %d, release %d, top %ld, bottom %ld\n", result, released, top, bottom);
    return 1;
  }
  return 0;
}
