// Tone tables that map one histogram onto another, and histogram equalisation.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Writes the table that sends the source histogram's percentiles 1 to 99 % to the target's,
// straight in between with slopes of at most 6 (mode 2, 3 and 4 lift the cap for a segment that
// ends at 255). Mode 1 sends 251 and above to 255; mode 4 ends the table at the target's highest
// level; every other mode, 0 among them, adds nothing.
void zrHistogramMatchLut(const int32_t source[256], const int32_t target[256], int32_t sourceTotal,
                         int32_t targetTotal, uint8_t table[256], int32_t mode);

// Matches hist to a flat histogram of total / 256 per bin. An empty histogram, or a total under
// 256, gives the identity.
void zrEqualizeHistogramLut(int32_t total, const int32_t hist[256], uint8_t table[256]);

// Equalises the clipped histogram of zrClippedHistogram256, with a clip fraction of 1/600 plus up
// to 0.008 for strength 0 to 100. Too few samples for a flat target give the identity.
void zrClippedEqualizationLut(int32_t strength, const ZRGrayImage* image, uint8_t table[256]);
