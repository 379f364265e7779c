/* A host built against the installed copy alone: it asks for the version, makes an engine for a
 * small grey burst, merges it, and checks that the picture came out. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <lumenstack.h>

int main(void) {
  enum { kWidth = 160, kHeight = 120, kFrames = 3, kGrey = 1 };
  printf("%s\n", ZRLumenstack_GetVersion());
  ZRLumenstackEngine* engine = NULL;
  if (ZRInitializeLumenstackWithCores(kFrames, kGrey, kWidth, kHeight, 0, 0, 1.0f, kWidth, kHeight,
                                      0, 0, -1, -1, -1, -1, -1, -1, 2, 0, &engine) != 0) {
    return 1;
  }
  static uint8_t frames[kFrames][kWidth * kHeight];
  static uint8_t output[kWidth * kHeight * 3 / 2];
  memset(output, 0, sizeof output);
  for (int i = 0; i < kFrames; ++i) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        frames[i][y * kWidth + x] = (uint8_t)(((x / 8 + y / 8) & 1) ? 200 : 50);
    }
  }
  ZRLumenstack_AddOutputBuffer(output, engine);
  for (int i = 0; i < kFrames; ++i) {
    if (ZRLumenstack_AddFrame(frames[i], engine) != 0) return 1;
  }
  const int status = ZRLumenstack_Process(3, 5, 0, 0, 100, 1.0f, 0, 0, 0, 60, engine);
  const int width = ZRLumenstack_GetOuputWidth(engine),
            height = ZRLumenstack_GetOuputHeight(engine);
  ZRReleaseLumenstack(&engine);
  if (status != 0) return 1;
  /* Grey in, neutral chroma out. */
  const uint8_t* chroma = output + width * height;
  for (int i = 0; i < width * height / 2; ++i) {
    if (chroma[i] != 128) return 1;
  }
  printf("merged a %dx%d burst\n", width, height);
  return 0;
}
