/* Wuffs's PNG decoder as a bench rival, compiled from the single-file
 * release that the build finds outside the repository (its folder is on the
 * include path). Only decode_bench links it. */

#include "bench/wuffs_peer.h"

#include <stdlib.h>

#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__ADLER32
#define WUFFS_CONFIG__MODULE__CRC32
#define WUFFS_CONFIG__MODULE__DEFLATE
#define WUFFS_CONFIG__MODULE__ZLIB
#define WUFFS_CONFIG__MODULE__PNG
#include "wuffs-v0.4.c"

/* The caller owns the buffers and the codec borrows them, as Wuffs is meant
 * to be used: the work buffer (the inflated rows) and the pixels are kept
 * from file to file and only grown, so a file pays no page faults for them
 * unless it is the largest so far. */
static uint8_t* g_work;
static size_t g_workBytes;
static uint8_t* g_pixels;
static size_t g_pixelBytes;

static uint8_t* Grown(uint8_t** buffer, size_t* capacity, size_t bytes) {
  if (bytes <= *capacity) return *buffer;
  uint8_t* grown = (uint8_t*)realloc(*buffer, bytes);
  if (!grown) return NULL;
  *buffer = grown;
  *capacity = bytes;
  return grown;
}

/* Checksums ignored, like the other rows; RGBA8 (not premultiplied) or, for
 * 24-bit output, RGB8, rows packed. */
int WuffsPeerDecode(const uint8_t* data, size_t size, int rgb, const uint8_t** pixels,
                    uint32_t* width, uint32_t* height) {
  *pixels = NULL;
  wuffs_png__decoder* decoder = (wuffs_png__decoder*)malloc(sizeof__wuffs_png__decoder());
  if (!decoder) return 0;
  int ok = 0;
  wuffs_base__status status = wuffs_png__decoder__initialize(
      decoder, sizeof__wuffs_png__decoder(), WUFFS_VERSION, WUFFS_INITIALIZE__DEFAULT_OPTIONS);
  if (!wuffs_base__status__is_ok(&status)) goto done;
  wuffs_png__decoder__set_quirk(decoder, WUFFS_BASE__QUIRK_IGNORE_CHECKSUM, 1);
  wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)data, size, true);
  wuffs_base__image_config config;
  status = wuffs_png__decoder__decode_image_config(decoder, &config, &source);
  if (!wuffs_base__status__is_ok(&status)) goto done;
  const uint32_t w = wuffs_base__pixel_config__width(&config.pixcfg);
  const uint32_t h = wuffs_base__pixel_config__height(&config.pixcfg);
  const uint64_t bytes = (uint64_t)w * h * (rgb ? 3 : 4);
  if (bytes == 0 || bytes > SIZE_MAX) goto done;
  wuffs_base__pixel_config__set(
      &config.pixcfg,
      rgb ? WUFFS_BASE__PIXEL_FORMAT__RGB : WUFFS_BASE__PIXEL_FORMAT__RGBA_NONPREMUL,
      WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
  const uint64_t workBytes = wuffs_png__decoder__workbuf_len(decoder).max_incl;
  if (workBytes > SIZE_MAX) goto done;
  uint8_t* out = Grown(&g_pixels, &g_pixelBytes, (size_t)bytes);
  uint8_t* work = Grown(&g_work, &g_workBytes, workBytes ? (size_t)workBytes : 1);
  if (!out || !work) goto done;
  wuffs_base__pixel_buffer buffer;
  status = wuffs_base__pixel_buffer__set_from_slice(&buffer, &config.pixcfg,
                                                    wuffs_base__make_slice_u8(out, (size_t)bytes));
  if (!wuffs_base__status__is_ok(&status)) goto done;
  status =
      wuffs_png__decoder__decode_frame(decoder, &buffer, &source, WUFFS_BASE__PIXEL_BLEND__SRC,
                                       wuffs_base__make_slice_u8(work, (size_t)workBytes), NULL);
  if (!wuffs_base__status__is_ok(&status)) goto done;
  *pixels = out;
  *width = w;
  *height = h;
  ok = 1;
done:
  free(decoder);
  return ok;
}
