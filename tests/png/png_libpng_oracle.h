#pragma once

// libpng as the oracle: it reads a PNG file into its raw samples (no
// transform but the unpacking of 1-, 2- and 4-bit samples into one byte
// each, values unchanged, and the assembly of Adam7 passes), and each pixel
// of our bitmap is compared with those samples mapped to our layout:
//   grey 1/2/4/8      index = sample, colour = the sample widened to 8 bits
//   grey 16           index = high byte
//   RGB               blue, green, red high bytes
//   palette           index = sample, colour = libpng's PLTE entry (black
//                     past the PLTE)
//   grey+alpha        index = grey high byte; alpha has no place
//   RGBA              blue, green, red, alpha high bytes
// tRNS, gAMA and the other ancillary chunks change no raw sample.
//
// Header-only so that each test program that needs it stays one file.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_bitmap.h"

namespace quorvel::test {

struct LibpngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int channels = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> samples;    // height rows of rowBytes
  std::vector<png_color> palette;  // as libpng reports PLTE
};

namespace libpng_detail {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t position;
};

inline void Read(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (count > source->size - source->position) png_error(png, "read past the end");
  memcpy(out, source->data + source->position, count);
  source->position += count;
}

inline void Quiet(png_structp, png_const_charp) {}

// A handler that returns would let libpng print the message before it
// jumps; this one jumps at once.
[[noreturn]] inline void Refuse(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Kept free of objects with destructors between setjmp and longjmp: all
// that the error path needs lives in `image` and `rows`, owned by the caller.
inline bool ReadInto(const uint8_t* data, size_t size, bool ignoreCrc, LibpngImage* image,
                     std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Refuse, Quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Source source{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, Read);
  if (ignoreCrc) {
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    // Ours reads the Adler-32 trailer past without comparing it.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->bitDepth = png_get_bit_depth(png, info);
  image->colorType = png_get_color_type(png, info);
  if (image->bitDepth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image->channels = png_get_channels(png, info);
  image->rowBytes = png_get_rowbytes(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) == PNG_INFO_PLTE) {
    image->palette.assign(plte, plte + count);
  }
  image->samples.assign(image->rowBytes * image->height, 0);
  rows->resize(image->height);
  for (uint32_t y = 0; y < image->height; ++y) (*rows)[y] = &image->samples[y * image->rowBytes];
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// libpng's own expansion of any image to 8-bit RGBA: palette through PLTE
// and tRNS, grey widened, a tRNS colour key to alpha, 16-bit samples cut to
// their high byte, alpha 255 where the image has none.
inline bool ReadRgbaInto(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                         std::vector<uint8_t>* rgba, std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Refuse, Quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Source source{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, Read);
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{*width} * 4) png_error(png, "not RGBA");
  rgba->assign(size_t{*width} * 4 * *height, 0);
  rows->resize(*height);
  for (uint32_t y = 0; y < *height; ++y) (*rows)[y] = &(*rgba)[size_t{y} * *width * 4];
  png_read_image(png, rows->data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace libpng_detail

// The image as libpng expands it to 8-bit RGBA rows, top row first. False
// when libpng refuses the file.
inline bool LibpngReadRgba(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height,
                           std::vector<uint8_t>* rgba) {
  std::vector<png_bytep> rows;
  return libpng_detail::ReadRgbaInto(file.data(), file.size(), width, height, rgba, &rows);
}

// Empty when the 32-bit BGRA bitmap holds libpng's RGBA pixels; otherwise
// the first difference.
inline std::string CompareWithLibpngRgba(PlatformBitmap bitmap, uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& rgba) {
  PlatformBitmapDescription desc;
  if (!PlatformDescribeBitmap(bitmap, &desc)) return "no bitmap";
  std::ostringstream why;
  if (desc.bmBitsPixel != 32 || static_cast<uint32_t>(desc.bmWidth) != width ||
      static_cast<uint32_t>(desc.bmHeight) != height) {
    why << desc.bmBitsPixel << "-bit " << desc.bmWidth << " x " << desc.bmHeight << ", libpng "
        << width << " x " << height;
    return why.str();
  }
  const auto* bits = static_cast<const uint8_t*>(desc.bmBits);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* ours = bits + static_cast<size_t>(y) * desc.bmWidthBytes + 4 * size_t{x};
      const uint8_t* theirs = &rgba[(size_t{y} * width + x) * 4];
      if (ours[0] != theirs[2] || ours[1] != theirs[1] || ours[2] != theirs[0] ||
          ours[3] != theirs[3]) {
        why << "pixel (" << x << ", " << y << "): ours BGRA " << +ours[0] << ' ' << +ours[1] << ' '
            << +ours[2] << ' ' << +ours[3] << ", libpng RGBA " << +theirs[0] << ' ' << +theirs[1]
            << ' ' << +theirs[2] << ' ' << +theirs[3];
        return why.str();
      }
    }
  }
  return "";
}

// False when libpng refuses the file. With `ignoreCrc` libpng uses chunks
// whose CRC is wrong and streams whose Adler-32 is wrong, as our decoder
// (which computes neither) does.
inline bool LibpngRead(const std::vector<uint8_t>& file, LibpngImage* image,
                       bool ignoreCrc = false) {
  std::vector<png_bytep> rows;
  *image = LibpngImage{};
  return libpng_detail::ReadInto(file.data(), file.size(), ignoreCrc, image, &rows);
}

// The PNG standard widens a sample of `depth` bits to 8 by repeating its
// bits: 1 -> 0xFF, 2-bit 1 -> 0x55, 4-bit 3 -> 0x33.
inline uint8_t WidenSample(uint32_t value, int depth) {
  uint32_t out = 0;
  for (int shift = 8 - depth; shift > -depth; shift -= depth) {
    out |= shift >= 0 ? value << shift : value >> -shift;
  }
  return static_cast<uint8_t>(out);
}

// Empty when every pixel of `bitmap` agrees with `image`; otherwise what the
// first disagreement is.
inline std::string CompareWithLibpng(PlatformBitmap bitmap, const LibpngImage& image) {
  PlatformBitmapDescription desc;
  if (!PlatformDescribeBitmap(bitmap, &desc)) return "no bitmap";
  std::ostringstream why;
  if (static_cast<uint32_t>(desc.bmWidth) != image.width ||
      static_cast<uint32_t>(desc.bmHeight) != image.height) {
    why << "size " << desc.bmWidth << " x " << desc.bmHeight << ", libpng " << image.width << " x "
        << image.height;
    return why.str();
  }
  const PlatformRgbQuad* table = PlatformBitmapColorTable(bitmap);
  const auto* bits = static_cast<const uint8_t*>(desc.bmBits);
  const int depth = image.bitDepth;
  const int sampleBytes = depth == 16 ? 2 : 1;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* ours = bits + static_cast<size_t>(y) * desc.bmWidthBytes;
    const uint8_t* theirs = &image.samples[y * image.rowBytes];
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* s = theirs + static_cast<size_t>(x) * image.channels * sampleBytes;
      // The first byte of sample c: the high byte of a 16-bit sample.
      auto hi = [&](int c) { return s[c * sampleBytes]; };
      std::vector<int> expected;
      std::vector<int> got;
      if (desc.bmBitsPixel <= 8) {
        uint32_t index = 0;
        switch (desc.bmBitsPixel) {
          case 1:
            index = (ours[x / 8] >> (7 - x % 8)) & 1;
            break;
          case 4:
            index = (x % 2 ? ours[x / 2] : ours[x / 2] >> 4) & 0x0F;
            break;
          default:
            index = ours[x];
            break;
        }
        const PlatformRgbQuad& q = table[index];
        got = {static_cast<int>(index), q.rgbBlue, q.rgbGreen, q.rgbRed};
        uint32_t sample = hi(0);
        if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
          png_color c = sample < image.palette.size() && sample < 256 ? image.palette[sample]
                                                                      : png_color{0, 0, 0};
          expected = {static_cast<int>(sample), c.blue, c.green, c.red};
        } else {
          uint8_t grey = depth < 8 ? WidenSample(sample, depth) : static_cast<uint8_t>(sample);
          expected = {static_cast<int>(sample), grey, grey, grey};
        }
      } else if (desc.bmBitsPixel == 24) {
        const uint8_t* p = ours + 3 * static_cast<size_t>(x);
        got = {p[0], p[1], p[2]};
        expected = {hi(2), hi(1), hi(0)};
      } else {
        const uint8_t* p = ours + 4 * static_cast<size_t>(x);
        got = {p[0], p[1], p[2], p[3]};
        expected = {hi(2), hi(1), hi(0), hi(3)};
      }
      if (got != expected) {
        why << "pixel (" << x << ", " << y << "): ours";
        for (int v : got) why << ' ' << v;
        why << ", libpng";
        for (int v : expected) why << ' ' << v;
        return why.str();
      }
    }
  }
  return "";
}

}  // namespace quorvel::test
