// The drivers of one burst: phase 1 (selection and alignment of the frames added so far), phase 2
// (parameters, merge, filters, mirroring or rotation, the output layout) and the two together.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/frame_selection.h"
#include "engine/processing_parameters.h"

// Selects and aligns the burst. Returns the number of frames that the merge takes (1 or more),
// or -1 when there are no frames, on a cancel or on a failure, each with one error line; a failed
// phase 1 drops the burst (no frames, no cancel request, no tables, no pool reference), so the
// engine takes a new one. Between the phases of a split call it selects nothing: it logs one line,
// returns -1 and leaves that burst to its phase 2.
int32_t zrProcessPhase1(int32_t deghosting, const ZRSelectionWeights& weights,
                        ZRLumenstackEngine* engine);

// Merges, filters and writes the burst that the last phase 1 aligned. flip mirrors left to
// right; rotation is 0, 90, 180 or 270 degrees clockwise (other values mean 0). Returns 0, or 1
// without a successful phase 1, without an output buffer, on a cancel or on a failure, each with
// one error line. Always ends the burst: the frame count, the cancel request, the tables and the
// pool reference are cleared.
int32_t zrProcessPhase2(const ZRProcessingParameters& parameters, int32_t flip, int32_t rotation,
                        ZRLumenstackEngine* engine);

// Phase 1 with the fixed selection of ZRLumenstack_Process, then phase 2 without flip or
// rotation; the result goes to processResult (0, or 1 when either phase failed). Between the
// phases of a split call it runs neither: it logs one line, stores 1 and leaves that burst to its
// phase 2.
void zrProcessBurst(const ZRProcessingParameters& parameters, ZRLumenstackEngine* engine);
