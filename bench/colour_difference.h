// Colour differences as an eye sees them: full-range BT.601 YCbCr to CIELAB (sRGB primaries, D65
// white), and the CIEDE2000 difference of two CIELAB colours.
#pragma once

#include <algorithm>
#include <cmath>

// Turns YCbCr samples into Lab colours by way of linear RGB and white-relative XYZ, then reduces
// two such colours to one distance. Both functions are stateless, and a Lab carries the result of
// labOfYCbCr into ciede2000. Greys land near a = b = 0, where hue has no meaning, so the distance
// treats zero chroma as a case of its own.
struct Lab {
  double lightness;
  double a;
  double b;
};

// A full-range BT.601 sample (each of 0 to 255) as CIELAB; R'G'B' beyond 0 to 255 is clipped.
inline Lab labOfYCbCr(double luma, double cb, double cr) {
  const auto linear = [](double encoded) {
    const double c = std::clamp(encoded, 0.0, 255.0) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double red = linear(luma + 1.402 * (cr - 128));
  const double green = linear(luma - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
  const double blue = linear(luma + 1.772 * (cb - 128));
  // Each row of weights sums to its divisor (1 for y), so white gives x = y = z = 1 and greys get
  // a and b near 0.
  const double x = (0.4124564 * red + 0.3575761 * green + 0.1804375 * blue) / 0.95047;
  const double y = 0.2126729 * red + 0.7151522 * green + 0.0721750 * blue;
  const double z = (0.0193339 * red + 0.1191920 * green + 0.9503041 * blue) / 1.08883;
  const auto f = [](double t) {
    constexpr double kDelta = 6.0 / 29.0;
    // The straight line takes over near black, where the cube root is too steep; f(0) = 4/29 makes
    // lightness 116 * 4/29 - 16 = 0.
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 with the parametric weights 1.
inline double ciede2000(const Lab& first, const Lab& second) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kDegree = kPi / 180;
  const double pow25to7 = 6103515625.0;  // 25 to the 7th
  const auto hueDegrees = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) / kDegree;
    return h < 0 ? h + 360 : h;
  };

  const double meanChroma = (std::hypot(first.a, first.b) + std::hypot(second.a, second.b)) / 2;
  const double meanChroma7 = std::pow(meanChroma, 7);
  // Stretches a by 1.5 at zero chroma, falling towards 1 for vivid colours; the mean chroma must
  // therefore come from the unscaled a.
  const double aScale = 1 + 0.5 * (1 - std::sqrt(meanChroma7 / (meanChroma7 + pow25to7)));
  const double a1 = aScale * first.a, a2 = aScale * second.a;
  const double chroma1 = std::hypot(a1, first.b), chroma2 = std::hypot(a2, second.b);
  const double hue1 = hueDegrees(first.b, a1), hue2 = hueDegrees(second.b, a2);
  const bool achromatic = chroma1 * chroma2 == 0;

  const double lightnessStep = second.lightness - first.lightness;
  const double chromaStep = chroma2 - chroma1;
  // Hue is circular, so the step is wrapped to the shorter way round: from 350 to 10 gives -340,
  // then 20.
  double hueStep = hue2 - hue1;
  if (achromatic) {
    hueStep = 0;
  } else if (hueStep > 180) {
    hueStep -= 360;
  } else if (hueStep < -180) {
    hueStep += 360;
  }
  const double hueDifference = 2 * std::sqrt(chroma1 * chroma2) * std::sin(hueStep / 2 * kDegree);

  const double lightnessMean = (first.lightness + second.lightness) / 2;
  const double chromaMean = (chroma1 + chroma2) / 2;
  // With a grey, whose hue is 0, the plain sum is already the other colour's hue, so it is not
  // halved.
  double hueMean = hue1 + hue2;
  if (!achromatic) {
    if (std::abs(hue1 - hue2) <= 180) {
      hueMean /= 2;
    } else {
      // Averages across the 0/360 seam: 10 and 340 sum to 350 and give 355, not 175.
      hueMean = hueMean < 360 ? (hueMean + 360) / 2 : (hueMean - 360) / 2;
    }
  }
  const double hueWeight =
      1 - 0.17 * std::cos((hueMean - 30) * kDegree) + 0.24 * std::cos(2 * hueMean * kDegree) +
      0.32 * std::cos((3 * hueMean + 6) * kDegree) - 0.20 * std::cos((4 * hueMean - 63) * kDegree);
  const double rotationDegrees = 30 * std::exp(-std::pow((hueMean - 275) / 25, 2));
  const double chromaMean7 = std::pow(chromaMean, 7);
  const double rotation = -2 * std::sqrt(chromaMean7 / (chromaMean7 + pow25to7)) *
                          std::sin(2 * rotationDegrees * kDegree);
  const double lightnessOffset = (lightnessMean - 50) * (lightnessMean - 50);
  // Smallest, 1, at mean lightness 50 and about 1.75 at 0 or 100, so equal steps count less near
  // black and white.
  const double lightnessScale = 1 + 0.015 * lightnessOffset / std::sqrt(20 + lightnessOffset);
  const double chromaScale = 1 + 0.045 * chromaMean;
  const double hueScale = 1 + 0.015 * chromaMean * hueWeight;

  const double lightnessTerm = lightnessStep / lightnessScale;
  const double chromaTerm = chromaStep / chromaScale;
  const double hueTerm = hueDifference / hueScale;
  // The rotation term can be negative, but rotation stays above -2 (at least -2 sin 60 degrees,
  // about -1.73), so the sum under the root cannot fall below zero beyond rounding.
  return std::sqrt(lightnessTerm * lightnessTerm + chromaTerm * chromaTerm + hueTerm * hueTerm +
                   rotation * chromaTerm * hueTerm);
}
