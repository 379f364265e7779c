/*
 * Lumenstack: merges a burst of YUV frames of one scene into one picture with less noise.
 *
 * This header is all that a host needs. It compiles as C99 and as C++.
 *
 * Order of calls
 * --------------
 *   1. ZRInitializeLumenstack, ZRInitializeLumenstackWithCores or
 *      ZRLumenstack_InitializeWithSpecificCores: one engine per input size and output geometry.
 *   2. Optionally ZRLumenstack_SetBaseFrameIndex.
 *   3. ZRLumenstack_AddOutputBuffer or ZRLumenstack_AddOutputBufferPlanes.
 *   4. frameCount calls of one of the four frame functions (the same one for the whole burst is
 *      simplest, but they may be mixed).
 *   5. ZRLumenstack_Process, or ZRLumenstack_Process_phase1 followed by
 *      ZRLumenstack_Process_phase2.
 *   6. The next burst from step 2 or 4, or ZRReleaseLumenstack.
 *
 * Results
 * -------
 * Functions that return int give 0 for success and 1 for failure unless they say otherwise. A
 * failure is always written to the system log as one error line with the reason, but for
 * ZRLumenstack_CancelRequest on a null engine, which logs nothing. The line names the step that
 * failed, which need not be the function that the host called: ZRLumenstack_Process runs the two
 * phases, and a failure in one of them names that phase ("ZRLumenstack_Process_phase1: the burst
 * was cancelled"); the three initialisers' lines name zrInitializeEngine, which all of them run;
 * a step within may name itself ("Memory allocation failed: ..."). After a failure the engine is
 * still usable: it serves the next burst, or it is released without a leak.
 *
 * Threads
 * -------
 * Every function does its work before it returns, on the calling thread and, in the frame
 * functions and processing alone, on threads that they start as told below; one engine is driven
 * by one host thread at a time. The initialisers and every other function start no thread.
 * Processing also uses one pool of threads for the whole process, shared by all engines. A burst
 * holds the pool from its phase 1 to the end of its phase 2 (or of a phase 1 that fails, or to
 * its engine's release), and the last burst to let go of it ends its threads. A phase 1 that
 * finds no pool starts one: as many threads as its engine's `cores`, counting the calling thread,
 * so cores - 1 worker threads (none for 1 core) and at most 32 threads in all, named
 * "ZRLumenstackAPIThread" (Linux cuts the name to its first 15 characters, "ZRLumenstackAPI").
 * ZRLumenstack_Process starts the pool as its phase 1 does, so its threads have ended when it
 * returns unless another burst still holds the pool; a phase 2 starts no threads. When the pool
 * cannot be had for want of memory, the burst runs all the same, each parallel step of its phases
 * on threads of its own (up to the engine's `cores`) that have ended when the step ends. A frame
 * function that finds no pool starts one team of unnamed threads for its frame, whatever the
 * frame's road (in place, copied, packed or of three planes): cores - 1 of them at most (none for
 * 1 core, at most 31, fewer when the frame has too few rows to share out), which have all ended
 * when it returns, so a burst of F frames starts up to F x (cores - 1) threads besides the
 * pool's. A frame function that finds a pool starts none and runs on up to its engine's `cores`
 * of the pool's threads, the calling thread among them (so on that thread alone for 1 core). A
 * phase 1 that finds a pool starts no threads: while one engine's burst holds the pool, the burst
 * of another engine of 2 cores or more runs on that pool's threads, whatever its own `cores` (on
 * the calling thread alone when the pool was started by an engine of 1 core), and the two bursts'
 * parallel loops take turns on it; an engine of 1 core always runs on its calling thread alone.
 * The output does not depend on the number of threads.
 * ZRLumenstack_CancelRequest may come from any thread at any time while its engine exists: the
 * engine must outlive the call, so a host that cancels from another thread lets that call return
 * before it calls ZRReleaseLumenstack. ZRLumenstack_GetVersion,
 * ZRLumenstack_GetLowLightSceneValue and ZRLumenstack_ConvertNV21_To_JPEG touch no engine and may
 * run on any thread.
 *
 * Logging
 * -------
 * Errors are always logged, one error line for each failure, with the tag "Tamvero". Progress
 * messages appear when the system property "persist.camera.lumenstack.log" holds a non-zero
 * integer (off Android, the environment variable PERSIST_CAMERA_LUMENSTACK_LOG); it is read when
 * frames are added and at the start of each phase, and nowhere else. On Android every line goes to
 * the system log. Elsewhere warnings and errors go to standard error, and information lines
 * (progress messages and the initialisers' version lines) only while progress messages are on.
 */
#ifndef LUMENSTACK_H
#define LUMENSTACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LUMENSTACK_API __attribute__((visibility("default")))
#else
#define LUMENSTACK_API
#endif

/* The engine, used only through pointers. */
typedef struct ZRLumenstackEngine ZRLumenstackEngine;

/*
 * Input layouts (the inputType of the initialisers)
 * -------------------------------------------------
 * Let C = cols + extraPadCols (bytes from one luma row to the next) and R = rows + extraPadRows
 * (luma rows in the buffer). Every layout holds cols x rows pixels at the top left of its buffer;
 * the extra columns and rows are skipped. cols and rows must be even (the initialisers refuse
 * odd sizes); the pads may be odd.
 *
 *    1  grey: C x R luma bytes. The output gets neutral chroma (128). Nothing after the luma is
 *       read or written.
 *    8  NV21: C x R luma, then R / 2 rows of C bytes holding pairs V, U. C x R x 3 / 2 bytes.
 *    9  NV12: as 8, pairs U, V.
 *   10  semi-planar 4:2:2: C x R luma, then R rows of C bytes holding pairs U, V.
 *       C x R x 2 bytes.
 *   11  planar 4:2:0: C x R luma, then a U plane and a V plane, each R / 2 rows of C / 2 bytes:
 *       the V plane starts (R / 2) x (C / 2) bytes after the U plane.
 *   12  packed Y0 U Y1 V, 2 C bytes a row, R rows: 2 C x R bytes, with no chroma of its own.
 *   13  packed U Y0 V Y1, as 12.
 *   15  semi-planar with the chroma subsampled four times: C x R luma, then R / 4 rows of C bytes,
 *       each starting with cols / 4 pairs V, U (pair k of row q for the 4 x 4 pixels from column
 *       4 k and row 4 q); the rest of each row is not read (the buffer is sized as NV21).
 *   16  4:2:0 with the chroma in a second buffer: the luma as 8, the chroma as that of 9.
 * Other codes, including 14 and 17 to 19, are refused by the initialisers.
 *
 * With the frame functions that take one buffer, the chroma starts C x R bytes after the frame's
 * start.
 *
 * Output layout
 * -------------
 * The output has the layout of the input, except that 1, 9, 10, 15 and 16 come out as NV21.
 * Let W x H be the output size (ZRLumenstack_GetOuputWidth, ZRLumenstack_GetOuputHeight) and
 * S x T the strides (outputRowStride x outputColStride, both W x H when either was -1).
 *   NV21 (most inputs): the luma in rows of S bytes, T rows (W x H pixels used), then the chroma:
 *       T / 2 rows of S bytes, each with W / 2 pairs V, U, at output + S x T or in the chroma
 *       buffer of ZRLumenstack_AddOutputBufferPlanes. Buffer: S x T luma bytes and S x T / 2
 *       chroma bytes. The chroma covers the picture's even part, W / 2 pairs in each of H / 2
 *       rows (both rounded down): with an odd W the last column, and with an odd H the last row,
 *       has no chroma of its own, and no chroma row is written for that last row; a reader
 *       takes the pair or the row before it, as ZRLumenstack_ConvertNV21_To_JPEG does.
 *   planar (input 11): the buffers of NV21, S x T luma bytes and S x T / 2 chroma bytes (the
 *       engine works in the whole chroma area); the result holds the U plane and then the V
 *       plane at the start of the chroma, each (S / 2) x (T / 2) bytes, rows S / 2 bytes apart.
 *   packed (inputs 12, 13): 2 x S x T bytes of packed pixels, rows 2 S bytes apart, in the luma
 *       buffer; the chroma buffer is not used. Pixels are packed in pairs, so in a picture of
 *       odd width the last pixel of each row is no part of the picture: its two bytes are bytes
 *       outside the picture (below).
 * After a rotation by 90 or 270 degrees the picture is H wide and W high, rows T bytes apart and S
 * rows of them. The picture always starts at the top left.
 *
 * Bytes outside the picture: phase 2 builds the picture unturned, as NV21 of W x H, and only then
 * mirrors, turns or converts it. Besides the picture's own bytes it writes
 *   - the first W x H bytes of the luma buffer (the luma is laid out densely there first),
 *   - the first W bytes of each of the first H luma rows (rows S bytes apart),
 *   - the first H / 2 chroma rows, S bytes each, where the chroma goes (for the packed layouts at
 *     output + S x T in the luma buffer), and
 *   - in an NV21 picture of odd width, the byte after the last pair of each chroma row.
 * Of these, the bytes after the pairs of the first H / 2 chroma rows are 128 (neutral) in an NV21
 * output not turned by 90 or 270 degrees; the others outside the picture hold no defined value.
 * Every other byte of the buffers keeps what the host wrote there.
 *
 * Colours
 * -------
 * Frames are taken to be full-range YCbCr with the BT.601 matrix, as JPEG (JFIF) files hold them:
 * luma 0 is black and 255 white, chroma 128 is neutral; the tone boosts turn them into RGB with
 * those coefficients, some of them rounded a few per cent lower. The output is in the same range
 * and matrix, and ZRLumenstack_ConvertNV21_To_JPEG writes its bytes unchanged into a JFIF file.
 * Nothing converts limited-range frames (luma 16 to 235, as video often is): they come out grey and
 * washed, so expand them to full range before adding them.
 *
 * Buffers and their owners
 * ------------------------
 * The frame buffers and the output buffers belong to the host. The engine keeps the output
 * pointers and writes the output during processing (phase 2). After a phase 2 or a
 * ZRLumenstack_Process that fails (a cancel too), the output buffers may hold part of a picture:
 * a host that keeps showing its last picture keeps it in a buffer of its own. ZRLumenstack_AddFrame
 * and ZRLumenstack_AddFramePlanar keep the frame in the host's buffers, rewritten during the call
 * as the planes of the part of the frame that is processed (the whole frame on the plain engine):
 * from the luma's first byte, that part's luma, rows of its width without gaps; where the chroma
 * began, its U plane and right after it its V plane, each of half its width and height (a quarter
 * for layout 15; layout 10's from its even chroma rows), rows without gaps. On the plain engine a
 * planar frame's V plane stays where V began instead, (R / 2) x (C / 2) bytes after U, its rows
 * closed up as U's are. A packed frame (12, 13) is first rewritten over its first cols x rows x
 * 3 / 2 bytes as an NV21 frame of cols x rows without gaps, the chroma of each two rows taken from
 * the second of them; its planes then go over that as above, the chroma's place being C x R bytes
 * from the start, and the NV21 frame's bytes that they do not cover stay. Every other byte keeps
 * its value, and processing never writes a frame's buffers. So once the call returns the buffers
 * no longer hold the host's frame: the host leaves them alone until processing of the burst has
 * ended, and to add the frame again (to retry after a failed or cancelled burst) fills them with
 * it again first.
 * ZRLumenstack_AddFrame, ZRLumenstack_AddFramePlanar and ZRLumenstack_AddFrameAndAllocate refuse,
 * with one error line, a frame whose bytes (the luma's C x R, 2 C x R when packed, and the
 * chroma's, as its layout above lays them out) overlap the planes that a frame of the burst under
 * way keeps in place; they then store nothing and write nothing.
 * ZRLumenstack_AddFrameAndAllocate copies the frame into buffers of the engine and writes none of
 * the host's bytes, except a packed frame's on the normal engine: its first cols x rows x 3 / 2
 * bytes become its NV21 frame as above, so a host fills the buffer again before it adds that
 * frame again. ZRLumenstack_AddMultiplaneYUV420Frame copies and never writes the host's planes.
 * Engine buffers live until ZRReleaseLumenstack.
 */

/*
 * Initialisers
 * ------------
 * Arguments shared by all three, in order:
 *   frameCount      frames per burst, 1 to 64 (slots of the frame store). Each slot takes memory
 *                   from initialisation on (a weight map of a quarter or a sixteenth of the
 *                   processing area), so ask for the frames the burst holds.
 *   inputType       layout of the frames (above).
 *   cols, rows      input picture size, even. The normal engine needs a zoom area of at least
 *                   4 x 4: the input cut to the output's aspect ratio (below), divided by the zoom
 *                   and rounded to the nearest pixel, then down to a multiple of 4. So its
 *                   smallest input is 4 x 4 (at no zoom, with an output of the input's shape), in
 *                   every layout. The plain engine (variantFlag 1) takes 2 x 2, but in layout 15,
 *                   whose chroma holds one pair for each 4 x 4 pixels, its smallest is 4 x 4: it
 *                   refuses a side below 4 there.
 *   extraPadRows    rows in each buffer below the picture, before the chroma; 0 or more.
 *   extraPadCols    bytes after each picture row; 0 or more.
 *   zoom            digital zoom; 1.0 or less (and not-a-number) mean none.
 *   outputCols, outputRows  output size, 1 or more. The input is first cut to the output's
 *                   aspect ratio at its top left (the window). The part of each frame that is
 *                   processed is, at zoom 1, the window with its sides rounded down to multiples
 *                   of 4; with a zoom above 1, the zoom area with margins around it that add 5 %
 *                   of the window's width and height, half on each side (more above a zoom of 5,
 *                   so that the part is at least a quarter of the window's width and height; less
 *                   where the zoom area lies near the window's edge); the margins absorb the
 *                   motion of the burst. The output shows the part of the zoom area that every
 *                   frame aligned to the base covers (one left out later, for ghosts or a poor
 *                   fit, still counts), scaled up evenly to the output size from that part's top
 *                   left corner (what is left over at the right or the bottom is cut). The motion
 *                   of the burst cuts at most 2.5 % of the processed part's width or height, and
 *                   a pixel, from each side (a frame that would cut more is left out of the
 *                   merge), and at zoom 1 at least 3 columns and rows from the right and the
 *                   bottom; when zoomed, the margins take that cut first. Nothing is cut when two
 *                   or more frames are merged and they barely moved (their median motion is below
 *                   a pixel). So the picture is enlarged by up to about 5 %.
 *   zoomCenterX, zoomCenterY  centre of the zoom area, in pixels of the window (which starts
 *                   at the input's top left); the zoom area is moved as little as it takes to lie
 *                   within the window. A centre with a coordinate below 1, or at or beyond the
 *                   window's width or height, means the window's centre.
 *   regionX0, regionY0, regionX1, regionY1  a region of interest with inclusive corners that
 *                   replaces zoom and centre; in use when regionX1 > 128, regionY1 > 128,
 *                   regionX0 >= 0 and regionY0 >= 0. The bound keeps what hosts give for no
 *                   region (all -1, or all 0) from being taken for one; so a region whose right
 *                   edge lies in the first 129 columns, or whose bottom edge lies in the first 129
 *                   rows, cannot be named: give a zoom and a centre for it instead. The region's
 *                   right and bottom edges are cut to the input's last column and row, and then
 *                   regionX1 must be above regionX0 and regionY1 above regionY0. The zoom
 *                   becomes the smaller of cols / (regionX1 - regionX0) and
 *                   rows / (regionY1 - regionY0), of the input's size, not the window's, and the
 *                   centre (regionX0 + (regionX1 - regionX0) / 2,
 *                   regionY0 + (regionY1 - regionY0) / 2) is taken as a zoom centre is: a region
 *                   whose centre lies outside the window, even one wholly outside it, is shown at
 *                   the window's centre.
 *   outputRowStride bytes between output luma rows; -1 for outputCols.
 *   outputColStride output luma rows before the chroma; -1 for outputRows. The engine applies
 *                   three rules in turn. First, a stride other than -1 that is below its output
 *                   size replaces that size when the size differs from the input's (outputCols
 *                   from cols, outputRows from rows), and a size so made below 1 is refused. Then
 *                   either stride being -1 sets both to the output size. Otherwise a stride below
 *                   its output size is refused. So with a 200 x 150 input and a 100 x 75 output,
 *                   strides (50, -1) give a 50 x 75 output with strides 50 x 75, and (0, -1) or
 *                   (-2, -1) are refused; with a 200 x 150 output, (0, -1) are taken as (-1, -1)
 *                   and (100, 150) are refused. A refusal's line names the strides and the output
 *                   size given.
 * engine: the address of the host's handle, which receives the new engine, or null on failure.
 * A call given an address writes null there before it checks anything else: never give the
 * address of a handle that holds a live engine, since that engine is then lost to the host (and
 * its memory with it) whatever the result. Release the old engine first, or initialise into
 * another handle. Failure (1): a null handle address, a size or frame count below 1, a frame count
 * above 64, an odd input size, negative pads or cores, a layout that is not accepted, a side
 * below 4 in layout 15 on the plain engine, sizes whose buffers do not fit 32 bits, a region whose
 * cut edges are not above its first ones, an empty zoom area, strides that do not hold the output,
 * or no memory. Nothing stays allocated after a failure.
 * Each initialiser first logs the library's version string and the base library's as information
 * lines, whatever it refuses after them (a null handle address too);
 * ZRLumenstack_InitializeWithSpecificCores logs the two once more before that, the first with the
 * cores that run (8 for 0, 32 for more), or with no count for a negative one, which it refuses.
 * So off Android (see Logging) a process's first engine never prints them, and a later one does
 * only when the last frame function or phase to read the setting, on any engine, found it on.
 */

/* 8 cores. reserved is not read. */
LUMENSTACK_API int ZRInitializeLumenstack(int frameCount, int inputType, int cols, int rows,
                                          int extraPadRows, int extraPadCols, float zoom,
                                          int outputCols, int outputRows, int zoomCenterX,
                                          int zoomCenterY, int regionX0, int regionY0, int regionX1,
                                          int regionY1, int outputRowStride, int outputColStride,
                                          int reserved, ZRLumenstackEngine** engine);

/* cores: the threads that process a burst, the calling thread included (see Threads); 0 means 8,
 * and more than 32 run as 32. reserved is not read. */
LUMENSTACK_API int ZRInitializeLumenstackWithCores(
    int frameCount, int inputType, int cols, int rows, int extraPadRows, int extraPadCols,
    float zoom, int outputCols, int outputRows, int zoomCenterX, int zoomCenterY, int regionX0,
    int regionY0, int regionX1, int regionY1, int outputRowStride, int outputColStride, int cores,
    int reserved, ZRLumenstackEngine** engine);

/*
 * As ZRInitializeLumenstackWithCores, and:
 *   affinityMask  -1 for none. Any other value is a set of CPUs, bit n for CPU n (so CPUs 0 to
 *                 31; a negative value other than -1 includes CPU 31). Each phase 1 that has
 *                 frames pins the thread that calls it to those CPUs, and the thread stays
 *                 pinned after the burst: a host that gave that thread CPUs of its own gets it
 *                 back pinned, and sets its CPUs again if it wants them. Pool threads take the
 *                 CPUs of the thread that starts them, and a phase 1 starts the pool before it
 *                 pins: in the first burst on a thread the pool runs on the thread's former
 *                 CPUs, in later ones on the mask's. CPUs that the thread may not use (those the
 *                 machine lacks, for one) are passed over; a mask that names none it may use
 *                 (such as 0) logs an error line, leaves the thread's CPUs as they were, and the
 *                 burst goes on.
 *   variantFlag   1 makes the plain engine. It ignores zoom, centre, region, output size and
 *                 strides. Of these it refuses only an output size below 1, and an output size
 *                 or strides whose buffers do not fit 32 bits; it refuses no zoom, centre or
 *                 region, and takes any other strides (-2 x -2 and strides below the output
 *                 among them). Its output is cols x rows, with strides of cols x rows. It
 *                 frames the picture as the normal engine does at zoom 1 with an output of the
 *                 input's size, showing the part that every merged frame covers scaled up to
 *                 cols x rows (see outputCols), so a burst that moved, and a frame merged alone,
 *                 lose a few pixels at the edges. It adds no sharpening of its own (see the
 *                 processing parameters) and runs a simpler filter chain. Any other value makes
 *                 the normal engine.
 */
LUMENSTACK_API int ZRLumenstack_InitializeWithSpecificCores(
    int frameCount, int inputType, int cols, int rows, int extraPadRows, int extraPadCols,
    float zoom, int outputCols, int outputRows, int zoomCenterX, int zoomCenterY, int regionX0,
    int regionY0, int regionX1, int regionY1, int outputRowStride, int outputColStride, int cores,
    int affinityMask, int variantFlag, ZRLumenstackEngine** engine);

/* Frees everything the engine owns (never a host buffer) and nulls *engine. 1 for a null address
 * or a null engine. */
LUMENSTACK_API int ZRReleaseLumenstack(ZRLumenstackEngine** engine);

/* "ZRLumenstackAPI v2.5.1 (<platform>, <build date> <time>, <source revision>)", static. */
LUMENSTACK_API const char* ZRLumenstack_GetVersion(void);

/*
 * Asks the burst under way to stop at its next check. A burst is under way from the moment its
 * first frame is stored (by the time that frame function returns 0) until it ends: when phase 2
 * returns, when phase 1 fails and drops it, or when ZRLumenstack_Process returns after running
 * its phases.
 * So a request made while frames are being added, during either phase or between them stops
 * that burst; frames added after the request are still taken. The phase that finds the request
 * fails (phase 1 returns -1, phase 2 and Process 1) with one error line saying that the burst was
 * cancelled, and the burst ends: its frames are dropped and the engine is ready for a new burst
 * (frames added in place are added again from buffers filled with them again: see Buffers above).
 * A request made while no burst is under way (before the first frame, or once a burst has ended)
 * is forgotten, and so is one that comes after the burst's last check, too late to stop it: that
 * burst succeeds. Either way the next burst is not touched.
 * Returns 0, or 1 for a null engine: the one failure that is not logged.
 */
LUMENSTACK_API int ZRLumenstack_CancelRequest(ZRLumenstackEngine* engine);

/*
 * Frame functions. Each adds the next frame of the burst; 1 for a null engine or buffer, a burst
 * that already holds frameCount frames, or a failed allocation, and then nothing is stored and
 * the host's buffers are left as they were.
 * Between a successful ZRLumenstack_Process_phase1 and its phase 2 the burst's frames are
 * selected and aligned: every frame function then returns 1 with one error line saying that a
 * burst is under way, stores nothing and leaves the host's buffers as they were; the burst goes
 * on unharmed, and frames are taken again once phase 2 has ended it.
 */

/* The frame stays in the host's buffer, which the engine rewrites as the frame's planes: once the
 * call returns the buffer no longer holds the frame (see Buffers above). */
LUMENSTACK_API int ZRLumenstack_AddFrame(uint8_t* frame, ZRLumenstackEngine* engine);

/* As ZRLumenstack_AddFrame with the chroma in its own buffer (null: after the luma, as there).
 * Grey and packed frames have no separate chroma: the second buffer is then not used. A chroma
 * whose bytes overlap the luma's C x R (equal to it, starting inside it, or running into it from
 * before) is refused with one error line; nothing is stored or written. `unused` is not read. */
LUMENSTACK_API int ZRLumenstack_AddFramePlanar(uint8_t* luma, uint8_t* chroma, int unused,
                                               ZRLumenstackEngine* engine);

/* As ZRLumenstack_AddFrame, but the engine copies the frame into buffers of its own and leaves the
 * host's buffer as it was, but a packed frame's on the normal engine (see Buffers above). */
LUMENSTACK_API int ZRLumenstack_AddFrameAndAllocate(uint8_t* frame, ZRLumenstackEngine* engine);

/*
 * A 4:2:0 frame of cols x rows pixels as three planes: luma rows yRowStride bytes apart; U and V
 * samples uPixelStride and vPixelStride bytes apart in rows uRowStride and vRowStride apart (U and
 * V may interleave in one buffer, in either order). The engine copies the frame and writes none
 * of the host's planes. `unused` is not read. Engines of every layout accept it; the
 * output has the engine's layout.
 */
LUMENSTACK_API int ZRLumenstack_AddMultiplaneYUV420Frame(uint8_t* y, uint8_t* u, uint8_t* v,
                                                         int unused, int yRowStride,
                                                         int uPixelStride, int uRowStride,
                                                         int vPixelStride, int vRowStride,
                                                         ZRLumenstackEngine* engine);

/* The output buffer: luma, then the chroma at output + S x T (see Output layout), S x T x 3 / 2
 * bytes in all (2 x S x T for the packed layouts). A null output takes the buffer away: phase 2,
 * and so ZRLumenstack_Process, then fails and writes nothing. 0, or 1 for a null engine. */
LUMENSTACK_API int ZRLumenstack_AddOutputBuffer(uint8_t* output, ZRLumenstackEngine* engine);

/* The output as a luma buffer y and a chroma buffer uv. A null uv puts the chroma after the luma,
 * at y + S x T, as ZRLumenstack_AddOutputBuffer does: y then needs all of the output's bytes, not
 * only the luma's. A null y takes the buffer away as a null output does above, and uv is not
 * written. 0, or 1 for a null engine. */
LUMENSTACK_API int ZRLumenstack_AddOutputBufferPlanes(uint8_t* y, uint8_t* uv,
                                                      ZRLumenstackEngine* engine);

/* The output size fixed at initialisation (not swapped by a rotation); -1 for a null engine. */
LUMENSTACK_API int ZRLumenstack_GetOuputWidth(ZRLumenstackEngine* engine);
LUMENSTACK_API int ZRLumenstack_GetOuputHeight(ZRLumenstackEngine* engine);

/*
 * Processing parameters, in this order, and what values outside their range fall back to:
 *   noiseReduction       0 to 10; otherwise 3. A known ISO adds to it (see iso), and when one
 *                        frame alone is merged of four or more added it is at least 2 (the plain
 *                        engine adds 4, or 5 from five added). When two or three frames are
 *                        merged of four or more, a strength above 0 (the ISO's share counted) is
 *                        raised by the noise that the engine measures between them, in mid-tones
 *                        about the standard deviation of a frame's noise in levels: with two
 *                        merged by 1 above 2 and by 2 above 5, with three merged by 1 above 5 and
 *                        by 2 above 9 (the sum at most 10), on both engines. So 9 there gives the
 *                        picture of 10 from a noise above 2 with two merged, above 5 with three.
 *                        So 0 leaves the luma unfiltered only up to ISO 100 or at an unknown ISO,
 *                        and not for a lone frame of four or more; where frames were left out for
 *                        moving objects, the merged picture is smoothed whatever the strength.
 *   colorNoiseReduction  0 to 10; otherwise 5. A known ISO adds to it (see iso), and when one or
 *                        two frames are merged of four or more added it is raised by 2, to at
 *                        least 2. When three are merged of four or more, a strength above 0 is
 *                        raised by the noise measured as for noiseReduction in the U and the V
 *                        planes: by 3 when either is above 2, by 4 when either is above 5 (the sum
 *                        at most 10), on both engines. So 0 leaves the chroma unfiltered only up
 *                        to ISO 800 or at an unknown ISO, and not for one or two frames merged of
 *                        four or more.
 *   sharpening           0 or more (negative: 0). The normal engine adds 0.33 times the zoom, at
 *                        most 5, to it (the sum at most 15) before the ISO scales it (see iso),
 *                        and its first pass adds at least a quarter of the difference from a 3 x 3
 *                        binomial blur: there 0, the least a host can ask for, still sharpens, and
 *                        at zoom 1 the picture of a burst of two or more frames comes out sharper
 *                        than the frames, even when one frame alone is merged. With frameCount 1
 *                        the picture is scaled up with bilinear sampling (see outputCols), and the
 *                        sharpening mostly makes up for the blur of the scaling: the picture comes
 *                        out about as sharp as the frame in a bright, clean scene, sharper in a
 *                        dark one and softer where the frame is noisy. The plain engine adds
 *                        nothing and has no such pass: there 0 does not sharpen, and a frame
 *                        merged alone, with frameCount 1 or of several, comes out softer than the
 *                        frame.
 *   contrastStretching   0 to 10; negative gives 0, above 10 gives 5. It changes nothing on a
 *                        picture of 40 or fewer pixels at every 16th column of every 16th row
 *                        (128 x 80 or 96 x 96, say), too few to stretch by; the picture is the
 *                        output, or the larger size at which some zoomed or enlarged bursts merge.
 *   iso                  1 to 16000; otherwise unknown. A known ISO tunes three strengths by the
 *                        first of ISO 100, 200, 400, 800, 1200 and 1600 at or above it, or else
 *                        by the last column: sharpening times 1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4;
 *                        noiseReduction plus 0, 1, 1, 2, 2, 2, 3; colorNoiseReduction plus 0, 0,
 *                        0, 0, 1, 2, 3 (each sum at most 10).
 *   gain                 the capture's gain, 0 < gain <= 100; it is logged and has no effect.
 *   dynamicRangeBoost    0 to 10; otherwise 5.
 *   lowIntensityBoost    0 to 10; otherwise 5. It changes no pixel on either engine: it shapes only
 *                        a gamma that neither applies.
 *   colorBoost           0 to 10; otherwise 5.
 *   deghosting           0 to 100 (strength of the removal of moving objects); otherwise 60.
 *                        Phase 1 uses it (ZRLumenstack_Process hands its own to phase 1); the
 *                        value given to ZRLumenstack_Process_phase2 is only logged.
 */

/*
 * Processes the burst added so far into the output buffer: phase 1, then phase 2, with flip and
 * rotation 0. 0 on success; 1 for a null engine, a missing output buffer, no frames, a cancel or
 * a failure. The frame count starts again from 0 afterwards, also after a failure.
 * The one exception: between a successful ZRLumenstack_Process_phase1 and its phase 2 it runs
 * neither phase. It returns 1 with one error line saying that a burst is under way, and leaves
 * that burst, its frames and a cancel request as they were, for ZRLumenstack_Process_phase2 to
 * finish.
 */
LUMENSTACK_API int ZRLumenstack_Process(int noiseReduction, int colorNoiseReduction, int sharpening,
                                        int contrastStretching, int iso, float gain,
                                        int dynamicRangeBoost, int lowIntensityBoost,
                                        int colorBoost, int deghosting, ZRLumenstackEngine* engine);

/*
 * The first half: selects the base frame and the frames to merge (by sharpness and brightness),
 * and aligns them. deghosting as above. regionWeights: null, or 16 weights of
 * a 4 x 4 grid of the picture (four columns, rows of a third of the height) for the sharpness
 * measure; weight i is that of column i % 4 and row i / 4. The measure samples every 8th row from
 * the top, and the grid's fourth row holds only the one or two rows below three thirds, so weights
 * 12 to 15 count only on the plain engine, at a height 2 more than a multiple of 24 (26, 50, ...);
 * never on the normal engine, whose processed part is a multiple of 4 high. sharpnessRatio:
 * frames less sharp than this fraction of the sharpest are left out
 * (ZRLumenstack_Process uses 0.85). weightRects: null, or weightRectCount rectangles {x, y,
 * width, height} in which rectWeight is added to the sharpness weight; read only with
 * regionWeights. A sample at (sx, sy) is in one when x <= sx <= x + width and
 * y <= sy <= y + height, taken exactly for any values, so {0, 0, INT_MAX, INT_MAX} holds the
 * whole picture. The grid and the rectangles lie on the part of each frame that is processed (the
 * zoom area with its margins), counted from that part's top left.
 * A null weightRects or a weightRectCount below 1 means no rectangles (no line is logged).
 * Returns the number of frames that will be merged (1 or more: the base and the frames kept with
 * it), or -1 for a null engine, no frames, a cancel or a failure; after -1 the burst is dropped and
 * frames may be added again, with one exception: called again before the phase 2 of a successful
 * phase 1, it selects nothing, returns -1 with one error line saying that a burst is under way, and
 * leaves that burst, its frames, its base frame index and a cancel request as they were, for
 * ZRLumenstack_Process_phase2 to finish. Fewer frames are merged than were added when frames are
 * left out: for the brightness rule (a mean brightness more than 1 % from the base frame's, 5 %
 * when zoomed), for sharpness (below sharpnessRatio times the sharpest frame's; with a named base,
 * outside sharpnessRatio to 2 - sharpnessRatio times the base's), beyond five frames without a
 * named base, when alignment finds too little detail to fit a frame's motion (dark or flat frames
 * give too few corners) or fits it clearly worse than the others', when a frame moved so far that
 * the output would lose more than 2.5 % of a side to it (see outputCols above), for small motion
 * (when most frames moved less than a pixel, the ones that moved more), and for ghosts (a frame
 * whose moving objects cover too much of it; the higher deghosting, the sooner). The README's
 * section "Why frames are left out" says what a host can do about each.
 */
LUMENSTACK_API int ZRLumenstack_Process_phase1(int deghosting, const float* regionWeights,
                                               float sharpnessRatio, const int32_t* weightRects,
                                               int weightRectCount, float rectWeight,
                                               ZRLumenstackEngine* engine);

/*
 * The second half, after a successful phase 1: merges, filters and writes the output.
 * flip: non-zero mirrors the picture left to right. rotation: 0, 90, 180 or 270 degrees
 * clockwise (other values mean 0); the mirror comes first. 0 on success; 1 for a null engine, no
 * successful phase 1 before it, no output buffer, a cancel or a failure. Success or failure, it
 * ends the burst: after a failure its frames are dropped, and the host adds them again to retry
 * (frames added in place from buffers filled with them again: see Buffers above).
 */
LUMENSTACK_API int ZRLumenstack_Process_phase2(int noiseReduction, int colorNoiseReduction,
                                               int sharpening, int contrastStretching, int iso,
                                               float gain, int dynamicRangeBoost,
                                               int lowIntensityBoost, int colorBoost,
                                               int deghosting, int flip, int rotation,
                                               ZRLumenstackEngine* engine);

/* Names the base frame (index from 0, in the order of adding) for this and later bursts; -1 or any
 * index outside the burst means that the engine picks it. With a named base more than five frames
 * may be merged (at most 50). 0, or 1 for a null engine. */
LUMENSTACK_API int ZRLumenstack_SetBaseFrameIndex(int index, ZRLumenstackEngine* engine);

/* The index (from 0, in the order of adding) of the base frame that the last phase 1 chose; -1
 * before any chose one, and -1 for a null engine. Read it after a phase 1 that succeeded: one that
 * fails may do so after choosing a base (a cancel, or a failed alignment), and the index is then
 * that of a burst that merges nothing; one that fails before (no frames added) leaves the index
 * of the burst before. */
LUMENSTACK_API int ZRLumenstack_GetBaseFrameIndex(ZRLumenstackEngine* engine);

/*
 * A darkness class from 0 (bright) to 10 (very dark). The mean m of every 32nd luma sample of
 * every 32nd row (rows width bytes apart), rounded down, is taken against referenceLevel, the
 * mean luma that the host counts as fully lit: the class is 0 when m / referenceLevel is above
 * 1, 1 above 0.8, 2 above 0.5, 3 above 0.3, 4 above 0.17, 5 above 0.1, 6 above 0.065, 7 above
 * 0.04, 8 above 0.02, 9 above 0.01, and 10 otherwise. So with referenceLevel 100 a mean of 101
 * gives 0, 100 gives 1 and 50 gives 3. A referenceLevel of 0 gives 0 for any mean above 0 (and
 * 10 for a black image); a negative one gives 10. 0, with a log line, for a null or empty image.
 */
LUMENSTACK_API int ZRLumenstack_GetLowLightSceneValue(int referenceLevel, const uint8_t* luma,
                                                      int width, int height);

/*
 * Encodes an NV21 image of width x height pixels, each 1 to 65500 (the encoder's limit), as
 * JPEG of the given quality, 1 to 100: a quality below 1 encodes as 1 and one above 100 as 100.
 * The image is contiguous, as the engine's output with strides equal to its size (copy a picture
 * with wider strides out first): width x height luma bytes, then height / 2 chroma rows of width
 * bytes, each with width / 2 pairs V, U (both rounded down). With an odd width the last byte of
 * each chroma row is not read and the last column takes the pair before it; with an odd height
 * the last row takes the chroma row before it; an image 1 pixel wide or high gets neutral chroma.
 * At most width x height + width x (height / 2) bytes are read. Returns the stream, which the host
 * releases with free(), and writes its length to *outSize; null, with a log line and *outSize 0
 * (unless outSize is the null pointer), for a null pointer, a size outside 1 to 65500, an image of
 * more than 2 GB on a 32-bit system (65500 x 65500 is one), or a failure.
 */
LUMENSTACK_API uint8_t* ZRLumenstack_ConvertNV21_To_JPEG(int quality, int32_t* outSize,
                                                         const uint8_t* nv21, int width,
                                                         int height);

#ifdef __cplusplus
}
#endif

#endif /* LUMENSTACK_H */
