/*
 * Derives a loaded image's sizes from its header fields through the decoder's own format and
 * geometry functions, so nothing is inflated.
 */
#include "png/png_image_facts.h"

#include "png/png_bitmap_layout.h"
#include "png/png_geometry.h"
#include "png/png_pixel_format.h"

int PngDescribeLoaded(const PngDecoder* decoder, PngImageFacts* facts) {
  if (decoder->state != PNG_STATE_LOADED) return 0;
  const uint32_t bits =
      PngOutputBitsPerPixel(PngDefaultFormat(decoder->colorType, decoder->bitDepth));
  facts->width = decoder->width;
  facts->height = decoder->height;
  facts->bitmapBitsPerPixel = bits;
  facts->rawBytes = PngRawSize64(decoder);
  // The stride is 64-bit, so the multiplication is too.
  facts->bitmapBytes = PngBitmapStride(decoder->width, bits) * decoder->height;
  return 1;
}
