/* The main of the README's minimal host: its merge() on a small burst of still NV21 frames, whose
 * picture must come out of the same grey. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int merge(uint8_t** frames, int count, int width, int height, uint8_t* output);

int main(void) {
  enum { kWidth = 320, kHeight = 240, kFrames = 3, kBytes = kWidth * kHeight * 3 / 2 };
  static uint8_t store[kFrames][kBytes];
  static uint8_t output[kBytes];
  uint8_t* frames[kFrames];
  for (int i = 0; i < kFrames; ++i) {
    memset(store[i], 128, kBytes);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        store[i][y * kWidth + x] = (uint8_t)(((x / 10 + y / 10) & 1) ? 190 : 70);
    }
    frames[i] = store[i];
  }
  if (merge(frames, kFrames, kWidth, kHeight, output) != 0) return 1;
  long sum = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) sum += output[i];
  const long mean = sum / (kWidth * kHeight);
  if (mean < 120 || mean > 140) return 1;
  printf("the README's host merged a %dx%d burst, mean luma %ld\n", kWidth, kHeight, mean);
  return 0;
}
