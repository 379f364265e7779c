// The weight that turns an absolute difference at a given intensity into a normalised noise value.
#pragma once

// Indexed by the reference pixel (0 .. 255). Near black and near white a difference says less about
// motion than in the mid-tones, so the weights rise towards both ends.
extern const float ZRIntensityNoiseWeights[256];

// The mask builder's name for the same table.
inline constexpr const float (&ZRIntensityDiffWeights)[256] = ZRIntensityNoiseWeights;
