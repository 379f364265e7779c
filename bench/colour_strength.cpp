// What colour noise reduction costs and buys, measured on real photographs: for each photograph
// and each noise band (an ISO with noise of a standard deviation), five hand-held frames are
// drawn from the photograph with noise and merged at each colour strength; the picture is
// compared with the engine's picture of the same burst drawn without noise and merged with every
// filter off. Samples are sorted by the clean picture's chroma into flat areas and colour edges,
// and the program prints, for each strength and band, averaged over the photographs and over
// --draws draws of the noise (the alignment that noise leaves differs from draw to draw, and with
// it the error on edges; every strength of one draw merges the same frames):
//   - the colour error: mean CIEDE2000 on colour edges and on flat areas, with the lightness of
//     both pictures taken from the clean one, so that it counts colour only;
//   - the chroma noise left on flat areas: the root mean square of the chroma difference less
//     its mean over the window that sorts the samples, in 8-bit levels (the noise added is the
//     band's standard deviation), so that a shift of colour shared by the window is not counted;
//   - chroma PSNR on edges and on flat areas, in dB.
// Frame 0 is unshaken and named the base, so that both pictures share one geometry. Other
// strengths are those of the sample host: noise reduction 3, sharpening 0, de-ghosting 60. The
// noise is independent from sample to sample; --chroma-grain R gives the chroma noise in
// blotches instead, each the mean of (2 R + 1)^2 chroma samples' worth, as demosaicing leaves it.
//
//   lumenstack_colour_strength [--size 1600x1000] [--photos A.jpg,B.jpg...]
//       [--bands 100:4,400:8,800:10,1600:12,3200:16] [--strengths 0,1,...,10] [--cores 3]
//       [--draws 2] [--chroma-grain 0] [--crop FILE.jpg] [--crop-band ISO] [--crop-strengths 0,1,5]
//
// --crop writes the first photograph's pictures at three strengths of the crop band side by side:
// the part of the picture of the size --crop-size (240x180) that holds the most colour edges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// After <cstdio>: the JPEG library's header uses FILE and size_t without declaring them.
#include <jpeglib.h>

#include "colour_difference.h"
#include "lumenstack.h"
#include "photo_burst.h"
#include "support/random.h"

namespace {

constexpr int32_t kNV21 = 8;
constexpr int32_t kNoiseReduction = 3;
constexpr int32_t kSharpening = 0;
constexpr int32_t kDeghosting = 60;
constexpr float kSharpnessRatio = 0.85f;
constexpr const char* kPhotoFolder = "/usr/share/backgrounds/mate/nature/";
// Photographs of grass, leaves, petals and wings: fine colour edges and some flat areas.
constexpr const char* kDefaultPhotos[] = {"Dune.jpg", "LadyBird.jpg", "TwoWings.jpg",
                                          "YellowFlower.jpg", "Garden.jpg"};

// The scene is a crop of the photograph at its own scale, as a camera's frame is, so the hand's
// shake is taken in the frame's pixels as it stands; the first frame is the base.
constexpr int32_t kFrames = int32_t(std::size(kHandShake));

// A sample is flat where neither chroma plane of the clean picture varies by more than
// kFlatRange levels over the kWindow x kWindow chroma samples around it, and on a colour edge
// where one varies by kEdgeRange or more. Samples between the two are not counted.
constexpr int32_t kWindow = 5;
constexpr int32_t kFlatRange = 3;
constexpr int32_t kEdgeRange = 20;
// Chroma samples left out at each border, beyond the reach of the shake and the filters' edges.
constexpr int32_t kBorder = 16;

struct Band {
  int32_t iso;
  float noise;
};

struct Settings {
  int32_t width = 1600;
  int32_t height = 1000;
  std::vector<std::string> photos;
  std::vector<Band> bands{{100, 4.0f}, {400, 8.0f}, {800, 10.0f}, {1600, 12.0f}, {3200, 16.0f}};
  std::vector<int32_t> strengths{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int32_t cores = 3;
  int32_t grain = 0;
  int32_t draws = 2;
  std::string cropPath;
  int32_t cropIso = 400;
  std::vector<int32_t> cropStrengths{0, 1, 5};
  int32_t cropWidth = 240;
  int32_t cropHeight = 180;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "lumenstack_colour_strength: %s\n", message.c_str());
  std::exit(1);
}

int32_t number(const std::string& text, int32_t low, int32_t high) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) {
    fail("not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " + text);
  }
  return int32_t(value);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    items.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

void readSize(const std::string& text, int32_t& width, int32_t& height, int32_t smallest) {
  const std::vector<std::string> sides = split(text, 'x');
  if (sides.size() != 2) fail("not a size WxH: " + text);
  width = number(sides[0], smallest, 16000);
  height = number(sides[1], smallest, 16000);
  if (width % 2 || height % 2) fail("not an even size: " + text);
}

Settings readSettings(int argc, char** argv) {
  Settings settings;
  for (const char* name : kDefaultPhotos)
    settings.photos.push_back(std::string(kPhotoFolder) + name);
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "-h" || option == "--help") {
      std::printf(
          "lumenstack_colour_strength [--size 1600x1000] [--photos A.jpg,B.jpg...]\n"
          "    [--bands 100:4,400:8,800:10,1600:12,3200:16] [--strengths 0,1,...,10] [--cores 3]\n"
          "    [--draws 2] [--chroma-grain 0]\n"
          "    [--crop FILE.jpg] [--crop-band ISO] [--crop-strengths 0,1,5] [--crop-size "
          "240x180]\n");
      std::exit(0);
    }
    if (i + 1 >= argc) fail("no value after " + option);
    const std::string value = argv[++i];
    if (option == "--size") {
      readSize(value, settings.width, settings.height, 64);
    } else if (option == "--photos") {
      settings.photos = split(value, ',');
    } else if (option == "--bands") {
      settings.bands.clear();
      for (const std::string& item : split(value, ',')) {
        const std::vector<std::string> parts = split(item, ':');
        if (parts.size() != 2) fail("not ISO:NOISE: " + item);
        settings.bands.push_back({number(parts[0], 1, 16000), float(number(parts[1], 0, 64))});
      }
    } else if (option == "--strengths") {
      settings.strengths.clear();
      for (const std::string& item : split(value, ',')) {
        settings.strengths.push_back(number(item, 0, 10));
      }
    } else if (option == "--draws") {
      settings.draws = number(value, 1, 100);
    } else if (option == "--chroma-grain") {
      settings.grain = number(value, 0, 8);
    } else if (option == "--cores") {
      settings.cores = number(value, 1, 32);
    } else if (option == "--crop") {
      settings.cropPath = value;
    } else if (option == "--crop-band") {
      settings.cropIso = number(value, 1, 16000);
    } else if (option == "--crop-strengths") {
      settings.cropStrengths.clear();
      for (const std::string& item : split(value, ',')) {
        settings.cropStrengths.push_back(number(item, 0, 10));
      }
      if (settings.cropStrengths.size() != 3) fail("--crop-strengths takes three strengths");
    } else if (option == "--crop-size") {
      readSize(value, settings.cropWidth, settings.cropHeight, 16);
    } else {
      fail("unknown option " + option);
    }
  }
  if (settings.photos.empty() || settings.bands.empty() || settings.strengths.empty()) {
    fail("nothing to measure");
  }
  const auto isCropBand = [&](const Band& band) { return band.iso == settings.cropIso; };
  if (!settings.cropPath.empty() &&
      std::none_of(settings.bands.begin(), settings.bands.end(), isCropBand)) {
    fail("--crop-band " + std::to_string(settings.cropIso) + " is not the ISO of a band");
  }
  return settings;
}

using Frames = std::vector<std::vector<uint8_t>>;

// Chroma noise of standard deviation `noise` in blotches: each sample's noise is the mean of
// (2 grain + 1)^2 independent values around it, scaled back to the standard deviation.
void addChromaGrain(std::vector<uint8_t>& nv21, int32_t width, int32_t height, float noise,
                    int32_t grain, uint32_t seed) {
  const int32_t cw = width / 2, ch = height / 2, side = 2 * grain + 1;
  Random random(seed);
  std::vector<float> field(size_t(cw + 2 * grain) * (ch + 2 * grain));
  uint8_t* chroma = nv21.data() + size_t(width) * height;
  for (int32_t plane = 0; plane < 2; ++plane) {
    for (float& value : field) value = random.normal();
    const size_t fieldWidth = size_t(cw + 2 * grain);
    for (int32_t y = 0; y < ch; ++y) {
      for (int32_t x = 0; x < cw; ++x) {
        float sum = 0;
        for (int32_t dy = 0; dy < side; ++dy) {
          for (int32_t dx = 0; dx < side; ++dx) sum += field[(y + dy) * fieldWidth + x + dx];
        }
        uint8_t& sample = chroma[size_t(y) * width + 2 * x + plane];
        sample = uint8_t(std::clamp(std::lround(sample + noise * sum / float(side)), 0L, 255L));
      }
    }
  }
}

struct Picture {
  int32_t merged = 0;
  std::vector<uint8_t> nv21;
};

// The burst merged onto frame 0 with the host's other strengths.
Picture merge(ZRLumenstackEngine* engine, const Frames& frames, int32_t noiseReduction,
              int32_t colourStrength, int32_t iso, size_t outputBytes) {
  Picture picture;
  picture.nv21.resize(outputBytes);
  ZRLumenstack_AddOutputBuffer(picture.nv21.data(), engine);
  ZRLumenstack_SetBaseFrameIndex(0, engine);
  for (const std::vector<uint8_t>& frame : frames) {
    std::vector<uint8_t> copy = frame;
    if (ZRLumenstack_AddFrameAndAllocate(copy.data(), engine) != 0) fail("a frame was refused");
  }
  picture.merged =
      ZRLumenstack_Process_phase1(kDeghosting, nullptr, kSharpnessRatio, nullptr, 0, 0.0f, engine);
  if (picture.merged < 1) fail("phase 1 failed");
  if (ZRLumenstack_Process_phase2(noiseReduction, colourStrength, kSharpening, 0, iso, 1.0f, 0, 0,
                                  0, kDeghosting, 0, 0, engine) != 0) {
    fail("phase 2 failed");
  }
  return picture;
}

enum class Area : uint8_t { kNeither, kFlat, kEdge };

// Where flat areas and colour edges sit in the arrays that hold a figure for each.
constexpr int32_t kFlatAreas = 0;
constexpr int32_t kEdgeAreas = 1;

// The clean picture's samples sorted by how much its chroma varies around them, and their colour.
struct Reference {
  int32_t chromaWidth = 0;
  int32_t chromaHeight = 0;
  std::vector<Area> areas;
  std::vector<double> meanLuma;  // Of the 2 x 2 pixels of each chroma sample.
  std::vector<Lab> colours;
  std::vector<uint8_t> vu;  // The clean picture's chroma plane: V then U, width bytes a row.
};

Reference classify(const std::vector<uint8_t>& nv21, int32_t width, int32_t height) {
  Reference reference;
  const int32_t cw = width / 2, ch = height / 2;
  reference.chromaWidth = cw;
  reference.chromaHeight = ch;
  reference.areas.assign(size_t(cw) * ch, Area::kNeither);
  reference.meanLuma.assign(size_t(cw) * ch, 0.0);
  reference.colours.assign(size_t(cw) * ch, Lab{});
  const uint8_t* chroma = nv21.data() + size_t(width) * height;
  reference.vu.assign(chroma, chroma + size_t(width) * ch);
  const int32_t reach = kWindow / 2;
  for (int32_t y = kBorder; y < ch - kBorder; ++y) {
    for (int32_t x = kBorder; x < cw - kBorder; ++x) {
      int32_t range[2];
      for (int32_t plane = 0; plane < 2; ++plane) {
        int32_t low = 255, high = 0;
        for (int32_t dy = -reach; dy <= reach; ++dy) {
          for (int32_t dx = -reach; dx <= reach; ++dx) {
            const int32_t value = chroma[size_t(y + dy) * width + 2 * (x + dx) + plane];
            low = std::min(low, value);
            high = std::max(high, value);
          }
        }
        range[plane] = high - low;
      }
      const int32_t most = std::max(range[0], range[1]);
      const size_t at = size_t(y) * cw + x;
      reference.areas[at] = most <= kFlatRange   ? Area::kFlat
                            : most >= kEdgeRange ? Area::kEdge
                                                 : Area::kNeither;
      if (reference.areas[at] == Area::kNeither) continue;
      const uint8_t* luma = nv21.data() + size_t(2 * y) * width + 2 * x;
      reference.meanLuma[at] = (luma[0] + luma[1] + luma[width] + luma[width + 1]) / 4.0;
      const uint8_t* vu = chroma + size_t(y) * width + 2 * x;
      reference.colours[at] = labOfYCbCr(reference.meanLuma[at], vu[1], vu[0]);
    }
  }
  return reference;
}

struct AreaScore {
  double colourError = 0;   // Mean CIEDE2000.
  double squaredError = 0;  // Mean squared chroma difference, of U and V together.
  double squaredNoise = 0;  // The same, of the difference less its mean over the window.
  bool counted = false;
};

struct Score {
  AreaScore areas[2];  // kFlatAreas, kEdgeAreas.
  int32_t merged = 0;
};

Score score(const Reference& reference, const std::vector<uint8_t>& nv21, int32_t width,
            int32_t height, int32_t merged) {
  const int32_t cw = reference.chromaWidth, ch = reference.chromaHeight;
  const uint8_t* chroma = nv21.data() + size_t(width) * height;
  // The chroma difference from the clean picture, V and U interleaved as in the planes.
  std::vector<double> difference(size_t(width) * ch);
  for (size_t i = 0; i < difference.size(); ++i) {
    difference[i] = double(chroma[i]) - double(reference.vu[i]);
  }
  const int32_t reach = kWindow / 2;
  AreaScore sums[2];  // Sums until divided by the counts.
  size_t counts[2] = {};
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      const size_t at = size_t(y) * cw + x;
      if (reference.areas[at] == Area::kNeither) continue;
      const int32_t kind = reference.areas[at] == Area::kFlat ? kFlatAreas : kEdgeAreas;
      AreaScore& sum = sums[kind];
      const uint8_t* vu = chroma + size_t(y) * width + 2 * x;
      const Lab colour = labOfYCbCr(reference.meanLuma[at], vu[1], vu[0]);
      sum.colourError += ciede2000(reference.colours[at], colour);
      for (int32_t plane = 0; plane < 2; ++plane) {
        const double here = difference[size_t(y) * width + 2 * x + plane];
        // What the window shares is a shift of colour; what is left about it is noise.
        double windowSum = 0;
        for (int32_t dy = -reach; dy <= reach; ++dy) {
          for (int32_t dx = -reach; dx <= reach; ++dx) {
            windowSum += difference[size_t(y + dy) * width + 2 * (x + dx) + plane];
          }
        }
        const double noise = here - windowSum / (kWindow * kWindow);
        sum.squaredError += here * here / 2;
        sum.squaredNoise += noise * noise / 2;
      }
      ++counts[kind];
    }
  }
  Score result;
  result.merged = merged;
  for (int32_t kind : {kFlatAreas, kEdgeAreas}) {
    if (counts[kind] == 0) continue;
    AreaScore& area = result.areas[kind];
    area.colourError = sums[kind].colourError / double(counts[kind]);
    area.squaredError = sums[kind].squaredError / double(counts[kind]);
    area.squaredNoise = sums[kind].squaredNoise / double(counts[kind]);
    area.counted = true;
  }
  return result;
}

// Scores of one band and strength over the photographs and draws, each counted once; the arrays
// are indexed by kFlatAreas and kEdgeAreas.
struct Tally {
  double colourError[2] = {};
  double squaredError[2] = {};
  double squaredNoise[2] = {};
  int32_t photos[2] = {};
  int32_t fewestMerged = 1 << 30;

  void add(const Score& score) {
    for (int32_t kind : {kFlatAreas, kEdgeAreas}) {
      const AreaScore& area = score.areas[kind];
      if (!area.counted) continue;
      colourError[kind] += area.colourError;
      squaredError[kind] += area.squaredError;
      squaredNoise[kind] += area.squaredNoise;
      ++photos[kind];
    }
    fewestMerged = std::min(fewestMerged, score.merged);
  }
  double meanError(int32_t kind) const {
    return photos[kind] ? colourError[kind] / photos[kind] : NAN;
  }
  double noise(int32_t kind) const {
    return photos[kind] ? std::sqrt(squaredNoise[kind] / photos[kind]) : NAN;
  }
  double psnr(int32_t kind) const {
    return photos[kind] ? 10 * std::log10(255.0 * 255.0 / (squaredError[kind] / photos[kind]))
                        : NAN;
  }
};

// The picture's rectangle of w x h pixels (even corner) that holds the most colour-edge samples.
void busiestRectangle(const Reference& reference, int32_t w, int32_t h, int32_t& left,
                      int32_t& top) {
  const int32_t cw = w / 2, ch = h / 2;
  int32_t most = -1;
  left = top = 0;
  constexpr int32_t kStep = 8;
  for (int32_t y = 0; y + ch <= reference.chromaHeight; y += kStep) {
    for (int32_t x = 0; x + cw <= reference.chromaWidth; x += kStep) {
      int32_t edges = 0;
      for (int32_t row = y; row < y + ch; ++row) {
        for (int32_t column = x; column < x + cw; ++column) {
          edges += reference.areas[size_t(row) * reference.chromaWidth + column] == Area::kEdge;
        }
      }
      if (edges > most) {
        most = edges;
        left = 2 * x;
        top = 2 * y;
      }
    }
  }
}

uint8_t toByte(double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// Rectangles of NV21 pictures side by side, 4 white pixels apart, as an RGB JPEG of quality 90.
void writeCrops(const std::string& path, const std::vector<const Picture*>& pictures, int32_t width,
                int32_t height, int32_t left, int32_t top, int32_t w, int32_t h) {
  constexpr int32_t kGap = 4;
  const int32_t outWidth = int32_t(pictures.size()) * (w + kGap) - kGap;
  std::vector<uint8_t> rgb(size_t(outWidth) * h * 3, 255);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const uint8_t* nv21 = pictures[i]->nv21.data();
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t px = left + x, py = top + y;
        const double luma = nv21[size_t(py) * width + px];
        const uint8_t* vu = nv21 + size_t(width) * height + size_t(py / 2) * width + (px & ~1);
        const double cr = vu[0] - 128.0, cb = vu[1] - 128.0;
        uint8_t* out = rgb.data() + (size_t(y) * outWidth + i * (w + kGap) + x) * 3;
        out[0] = toByte(luma + 1.402 * cr);
        out[1] = toByte(luma - 0.344136 * cb - 0.714136 * cr);
        out[2] = toByte(luma + 1.772 * cb);
      }
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fail("cannot write " + path);
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  jpeg_stdio_dest(&compress, file);
  compress.image_width = JDIMENSION(outWidth);
  compress.image_height = JDIMENSION(h);
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 90, TRUE);
  // Whole-resolution chroma, so that the picture shows the engine's colour and not the encoder's.
  for (int c = 0; c < 3; ++c) {
    compress.comp_info[c].h_samp_factor = 1;
    compress.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    JSAMPROW row = rgb.data() + size_t(compress.next_scanline) * outWidth * 3;
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  if (std::fclose(file) != 0) fail("cannot write " + path);
}

std::string cell(double value, const char* format) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void printTables(const Settings& settings, const std::vector<std::vector<Tally>>& tallies) {
  std::printf(
      "\nColour error on colour edges (mean CIEDE2000) and chroma noise left on flat areas "
      "(levels), by colour noise reduction:\n\n| strength |");
  for (const Band& band : settings.bands) {
    std::printf(" ISO %d, noise %g: edges | flat noise |", band.iso, double(band.noise));
  }
  std::printf("\n|---|");
  for (size_t b = 0; b < settings.bands.size(); ++b) std::printf("---|---|");
  std::printf("\n");
  for (size_t s = 0; s < settings.strengths.size(); ++s) {
    std::printf("| %d |", settings.strengths[s]);
    for (size_t b = 0; b < settings.bands.size(); ++b) {
      std::printf(" %s | %s |", cell(tallies[b][s].meanError(kEdgeAreas), "%.2f").c_str(),
                  cell(tallies[b][s].noise(kFlatAreas), "%.2f").c_str());
    }
    std::printf("\n");
  }
  for (size_t b = 0; b < settings.bands.size(); ++b) {
    std::printf("\nISO %d, noise %g:\n\n", settings.bands[b].iso, double(settings.bands[b].noise));
    std::printf(
        "| strength | edges: CIEDE2000 | edges: chroma PSNR | flat: CIEDE2000 | flat: chroma "
        "PSNR | flat: noise left | fewest merged |\n|---|---|---|---|---|---|---|\n");
    for (size_t s = 0; s < settings.strengths.size(); ++s) {
      const Tally& t = tallies[b][s];
      std::printf(
          "| %d | %s | %s dB | %s | %s dB | %s | %d of %d |\n", settings.strengths[s],
          cell(t.meanError(kEdgeAreas), "%.2f").c_str(), cell(t.psnr(kEdgeAreas), "%.1f").c_str(),
          cell(t.meanError(kFlatAreas), "%.2f").c_str(), cell(t.psnr(kFlatAreas), "%.1f").c_str(),
          cell(t.noise(kFlatAreas), "%.2f").c_str(), t.fewestMerged, kFrames);
    }
  }
}

// The burst of one band: the shaken frames with luma and chroma noise of the band's deviation.
Frames drawNoisyBurst(const Settings& settings, const Photo& scene, const Band& band,
                      uint32_t seed) {
  Frames noisy;
  for (int32_t i = 0; i < kFrames; ++i) {
    const uint32_t frameSeed = seed + uint32_t(i);
    noisy.push_back(drawShakenFrame(scene, kHandShake[i], band.noise,
                                    settings.grain ? 0.0f : band.noise, frameSeed));
    // The blotches take a stream of their own: the frame's seed has drawn its luma noise.
    if (settings.grain) {
      addChromaGrain(noisy.back(), scene.width, scene.height, band.noise, settings.grain,
                     ~frameSeed);
    }
  }
  return noisy;
}

// The picture of the crop strengths side by side, merging those that the sweep did not; returns
// how many it merged.
size_t writeCropOfStrengths(const Settings& settings, ZRLumenstackEngine* engine,
                            const Frames& noisy, const Band& band, const Reference& reference,
                            std::vector<Picture>& kept, int32_t width, int32_t height,
                            size_t outputBytes) {
  size_t merged = 0;
  for (size_t c = 0; c < kept.size(); ++c) {
    if (kept[c].nv21.empty()) {
      kept[c] =
          merge(engine, noisy, kNoiseReduction, settings.cropStrengths[c], band.iso, outputBytes);
      ++merged;
    }
  }
  int32_t left = 0, top = 0;
  const int32_t w = std::min(settings.cropWidth, width) & ~1;
  const int32_t h = std::min(settings.cropHeight, height) & ~1;
  busiestRectangle(reference, w, h, left, top);
  writeCrops(settings.cropPath, {&kept[0], &kept[1], &kept[2]}, width, height, left, top, w, h);
  std::printf(
      "  wrote %s: %dx%d at (%d, %d) of the first photograph, ISO %d, strengths %d, %d "
      "and %d\n",
      settings.cropPath.c_str(), w, h, left, top, band.iso, settings.cropStrengths[0],
      settings.cropStrengths[1], settings.cropStrengths[2]);
  return merged;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = readSettings(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  const int32_t width = settings.width, height = settings.height;
  ZRLumenstackEngine* engine = nullptr;
  if (ZRInitializeLumenstackWithCores(kFrames, kNV21, width, height, 0, 0, 1.0f, width, height, 0,
                                      0, -1, -1, -1, -1, -1, -1, settings.cores, 0, &engine) != 0) {
    fail("the engine refused a burst of " + std::to_string(width) + "x" + std::to_string(height));
  }
  const size_t outputBytes = size_t(ZRLumenstack_GetOuputWidth(engine)) *
                             size_t(ZRLumenstack_GetOuputHeight(engine)) * 3 / 2;
  const int32_t outWidth = ZRLumenstack_GetOuputWidth(engine);
  const int32_t outHeight = ZRLumenstack_GetOuputHeight(engine);

  std::printf(
      "Colour noise reduction, photographs: %zu; %d hand-held frames of %dx%d each, "
      "merged onto the first with noise reduction %d and sharpening %d:\n",
      settings.photos.size(), kFrames, width, height, kNoiseReduction, kSharpening);
  size_t bursts = 0;
  std::vector<std::vector<Tally>> tallies(settings.bands.size(),
                                          std::vector<Tally>(settings.strengths.size()));
  for (size_t p = 0; p < settings.photos.size(); ++p) {
    Photo photo;
    std::string error;
    if (!readPhoto(settings.photos[p], photo, error)) fail(error);
    const Photo scene = middleOfPhoto(photo, width, height);
    Frames clean;
    for (int32_t i = 0; i < kFrames; ++i) {
      clean.push_back(drawShakenFrame(scene, kHandShake[i], 0.0f, 0.0f, 1u));
    }
    // Every filter off and no ISO, so that nothing the strengths or the ISO add reaches it.
    const Picture cleanPicture = merge(engine, clean, 0, 0, -1, outputBytes);
    ++bursts;
    const Reference reference = classify(cleanPicture.nv21, outWidth, outHeight);
    size_t flat = 0, edges = 0;
    for (const Area area : reference.areas) {
      flat += area == Area::kFlat;
      edges += area == Area::kEdge;
    }
    const char* slash = std::strrchr(settings.photos[p].c_str(), '/');
    std::printf(
        "  %s (%dx%d): clean burst merged %d of %d; %.1f %% of samples flat, %.1f %% on "
        "colour edges\n",
        slash ? slash + 1 : settings.photos[p].c_str(), photo.width, photo.height,
        cleanPicture.merged, kFrames, 100.0 * double(flat) / double(reference.areas.size()),
        100.0 * double(edges) / double(reference.areas.size()));
    std::fflush(stdout);

    for (size_t b = 0; b < settings.bands.size(); ++b) {
      for (int32_t draw = 0; draw < settings.draws; ++draw) {
        const Band& band = settings.bands[b];
        const Frames noisy =
            drawNoisyBurst(settings, scene, band, uint32_t(7919 * p + 101 * b + 1009 * draw));
        const bool cropHere =
            p == 0 && draw == 0 && band.iso == settings.cropIso && !settings.cropPath.empty();
        std::vector<Picture> kept(settings.cropStrengths.size());
        for (size_t s = 0; s < settings.strengths.size(); ++s) {
          const int32_t strength = settings.strengths[s];
          Picture picture = merge(engine, noisy, kNoiseReduction, strength, band.iso, outputBytes);
          ++bursts;
          tallies[b][s].add(score(reference, picture.nv21, outWidth, outHeight, picture.merged));
          for (size_t c = 0; cropHere && c < kept.size(); ++c) {
            if (settings.cropStrengths[c] == strength) kept[c] = picture;
          }
        }
        if (cropHere) {
          bursts += writeCropOfStrengths(settings, engine, noisy, band, reference, kept, outWidth,
                                         outHeight, outputBytes);
        }
      }
    }
  }
  ZRReleaseLumenstack(&engine);
  printTables(settings, tallies);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\n%zu bursts in %.0f s on %d cores.\n", bursts, seconds, settings.cores);
  return 0;
}
