// Connected components of 8-bit and 16-bit planes, found in one pass over the rows: each row is cut
// into horizontal runs and every finished run joins the components of the runs above it that it
// touches, diagonals included (8-connectivity). A component keeps its bounding box and a list of
// its runs, so an operation on it visits exactly its pixels.
//
// The tables have fixed capacities. A row keeps at most kComponentRowRuns - 1 runs and an image at
// most kComponentRuns - 1; runs beyond those are refused and belong to no component. When all
// kComponentBlobs component slots are taken, a new component reuses the lowest slot that a merge
// emptied (found in constant time, whatever the table holds), and a run that finds none belongs to
// no component either.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/gray_image.h"
#include "masks/component_runs.h"

// One component as zrLabelComponentStats describes it.
struct ZRBlobStats {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
  int32_t pixelCount;
  int32_t majorAxis;
  int32_t minorAxis;
  int32_t boxArea;
  uint32_t valueSum;  // Limited to UINT32_MAX.
  int32_t meanValue;
  int32_t label;  // The value written into the label image.
  float eccentricity;
};
static_assert(sizeof(ZRBlobStats) == 12 * 4);

// The bytes of the full component table, the full run table and the room to align them to 8 bytes:
// a work area that zrFillHoles can use for a mask of any size.
int32_t zrConnectedComponentsWorkSize();

// The tables that the hole filling of a width x height mask uses: as many slots as such a mask can
// have zero runs, up to the full tables. Since the full tables cannot fill either, the result is
// the same as with them.
ZRComponentCapacity zrHoleFillCapacity(int32_t width, int32_t height);

// The work area of zrFillHoles for a width x height mask: its tables and the room to align them;
// never more than zrConnectedComponentsWorkSize().
int32_t zrHoleFillWorkSize(int32_t width, int32_t height);

// Fills every zero region of mask that touches no image border and whose bounding box covers at
// most (width / 4) x (height / 4) pixels, by writing `value` over it; regions touching only at a
// corner count as one. Returns the number of regions filled and their widest and tallest box (-1
// each when none). The tables live in `work`, which must hold zrHoleFillWorkSize(width, height)
// bytes from the address given (the tables start at its first 8-byte-aligned address).
//
// When every component slot is taken, the zero runs that found none stay as they are and the holes
// that did get a component are filled; the call logs it. Such a run may belong to a region whose
// other runs did get one: that component then lacks it, and is judged by its own box, so part of a
// region that reaches a border or is too large may be filled. When the run tables overflow, runs
// are missing from the components, whose boxes are then not to be trusted: nothing is filled, and
// the call logs it and returns 0. Bad arguments also return 0 and change nothing.
int32_t zrFillHoles(ZRGrayImage* mask, uint8_t value, void* work, int32_t* maxHoleWidth,
                    int32_t* maxHoleHeight);

// Which of the tables filled during a hole filling, if any.
enum class ZRHoleFillLimit { kNone, kComponents, kRuns };

// zrFillHoles without the line it logs when a table fills: *limit receives which one did, and
// zrLogHoleFillLimit writes that line later, so that fillings run at once can log in their order.
int32_t zrFillHolesUnlogged(ZRGrayImage* mask, uint8_t value, void* work, int32_t* maxHoleWidth,
                            int32_t* maxHoleHeight, ZRHoleFillLimit* limit);
void zrLogHoleFillLimit(ZRHoleFillLimit limit);

// ---- Labelling into tables of the caller's ----
// These allocate the tables with zrMalloc and hand them over through the two pointers; the caller
// frees both with zrFree. They return the number of component slots used, of which the empty ones
// have a null head. On failure (no memory, bad image) both pointers are null and the result 0.

// The components of the non-zero pixels.
int32_t zrLabelBinaryComponents(const ZRGrayImage* img, ZRBlob** outBlobs, ZRRun** outRuns);

// Components of similar values. A pixel is missing when it is 0 (8-bit) or within `tolerance` of
// -999 (16-bit, read as signed); a missing pixel ends a run. A pixel continues the open run when it
// lies within `tolerance` of the pixel before it (missing or not; the row starts after 0, or after
// -999), else it starts a run. Runs touch as above when their value ranges also come within
// `tolerance` of each other.
int32_t zrLabelGrayComponents(const ZRGrayImage* img, ZRBlob** outBlobs, ZRRangeRun** outRuns,
                              int32_t tolerance);
int32_t zrLabelGray16Components(const ZRGray16Image* img, ZRBlob** outBlobs, ZRRangeRun** outRuns,
                                int32_t tolerance);

// Labels the non-zero pixels of mask, writes component k (from 1, in slot order, wrapping from 255
// to 1) into labels, which must have mask's size and is cleared first, and fills one record per
// component into stats, which must hold kComponentBlobs. The axes are those of the ellipse with the
// component's second moments. Returns the number of records; 0 on failure, labels then unchanged.
int32_t zrLabelComponentStats(const ZRGrayImage* mask, ZRGrayImage* labels, ZRBlobStats* stats,
                              int32_t ignored);

// Labels the non-zero pixels of mask and paints 255 over every component that already touches a
// non-zero pixel of target, where target is mask scaled by target width / mask width (at most 1):
// mask pixel (x, y) stands for target pixel (trunc(s x), trunc(s y)), and only every trunc(1 /
// s)-th pixel of each run is looked at and painted.
void zrPaintTouchedComponents(ZRGrayImage* target, const ZRGrayImage* mask);

// ---- Per component ----
// Each walks the component's runs from its head and does nothing for a component with none. Pixels
// that fall outside an image are skipped.

// sums[i] = the sum of images[i] under the component.
void zrBlobSumImages(const ZRGrayImage* const* images, const ZRBlob* blob, int32_t count,
                     float* sums);
// On a half-size image: for the runs of even rows, pixels x0 / 2 .. x1 / 2 of row y / 2. The sum of
// the values and of 255 minus each.
void zrBlobHalfSum(const ZRGrayImage* half, const ZRBlob* blob, float* sum, float* inverseSum);
void zrBlobHalfSet(ZRGrayImage* half, const ZRBlob* blob, uint8_t value);
// The painting of zrPaintTouchedComponents, for one component and a given scale.
void zrBlobPaintIfAnyScaled(ZRGrayImage* img, const ZRBlob* blob, float scale);
// images[chosen] = 60 and the others 0 under the component.
void zrBlobOneHot(ZRGrayImage* const* images, const ZRBlob* blob, int32_t count, int32_t ignored,
                  int32_t chosen);
// dst = src x 51, limited to 255.
void zrBlobScaleBy51(ZRGrayImage* dst, const ZRGrayImage* src, const ZRBlob* blob);
void zrBlobMax(ZRGrayImage* dst, const ZRGrayImage* src, const ZRBlob* blob);
void zrBlobCopy(ZRGrayImage* dst, const ZRGrayImage* src, const ZRBlob* blob);
void zrBlobClear(ZRGrayImage* img, int32_t ignored, const ZRBlob* blob);

// ---- Two-pass labelling ----
// 4-connected labels of the non-zero pixels, neighbours joining when their values differ by at most
// `tolerance`; diagonal contact does not join. labels (img's size) receives each pixel's final
// label, the smallest provisional label of its component, or 0. *outCounts receives the table of
// pixels per final label, width x height + 1 entries. With `work`, the three tables of that many
// entries each (parents, counts, finals) are taken from it and *outCounts points into it;
// otherwise the counts come from zrMalloc and the caller frees them with zrFree. Returns the number
// of provisional labels; 0 with *outCounts null when memory is short or the images do not match.
int32_t zrTwoPass4ConnectedComponentsGray(const ZRGrayImage* img, ZRIntImage* labels,
                                          uint32_t** outCounts, int32_t tolerance, uint32_t* work);
