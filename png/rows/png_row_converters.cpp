// The row converters. PNG stores 16-bit samples most significant byte
// first; every reduction to 8 bits keeps that byte (truncation, no rounding).
// Nothing is scaled and alpha is never premultiplied.

#include <cstring>

#include "png/png_pixel_format.h"

uint32_t RowCopy(const uint8_t* source, uint32_t count, uint8_t* destination) {
  memcpy(destination, source, count);
  return count;
}

// Four 2-bit pixels p0..p3 (most significant first) become the two bytes
// p0 << 4 | p1 and p2 << 4 | p3. Padding pixels become padding nibbles.
uint32_t RowExpand2To4(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t i = 0;
  if (count & 1) {
    uint8_t s = source[0];
    destination[0] = static_cast<uint8_t>((s & 0xC0) >> 2 | (s & 0x30) >> 4);
    destination[1] = static_cast<uint8_t>((s & 0x0C) << 2 | (s & 0x03));
    i = 1;
  }
  for (; i < count; i += 2) {
    uint8_t s0 = source[i];
    uint8_t s1 = source[i + 1];
    uint8_t* d = destination + 2 * i;
    d[0] = static_cast<uint8_t>((s0 & 0xC0) >> 2 | (s0 & 0x30) >> 4);
    d[1] = static_cast<uint8_t>((s0 & 0x0C) << 2 | (s0 & 0x03));
    d[2] = static_cast<uint8_t>((s1 & 0xC0) >> 2 | (s1 & 0x30) >> 4);
    d[3] = static_cast<uint8_t>((s1 & 0x0C) << 2 | (s1 & 0x03));
  }
  return 2 * count;
}

uint32_t RowFirstOfTwo(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t n = count / 2;
  for (uint32_t i = 0; i < n; ++i) destination[i] = source[2 * i];
  return n;
}

uint32_t RowFirstOfFour(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t n = count / 4;
  for (uint32_t i = 0; i < n; ++i) destination[i] = source[4 * i];
  return n;
}

uint32_t RowRgbToBgr(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t n = count / 3 * 3;
  for (uint32_t i = 0; i < n; i += 3) {
    destination[i] = source[i + 2];
    destination[i + 1] = source[i + 1];
    destination[i + 2] = source[i];
  }
  return n;
}

// Source pixel: R hi, R lo, G hi, G lo, B hi, B lo.
uint32_t RowRgb16ToBgr(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t pixels = count / 6;
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint8_t* s = source + 6 * i;
    uint8_t* d = destination + 3 * i;
    d[0] = s[4];
    d[1] = s[2];
    d[2] = s[0];
  }
  return pixels * 3;
}

uint32_t RowRgbaToBgra(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t n = count / 4 * 4;
  for (uint32_t i = 0; i < n; i += 4) {
    destination[i] = source[i + 2];
    destination[i + 1] = source[i + 1];
    destination[i + 2] = source[i];
    destination[i + 3] = source[i + 3];
  }
  return n;
}

// Source pixel: R hi, R lo, G hi, G lo, B hi, B lo, A hi, A lo. Two pixels a
// step; an odd first pixel goes alone so the pairs cover the rest exactly.
uint32_t RowRgba16ToBgra(const uint8_t* source, uint32_t count, uint8_t* destination) {
  uint32_t pixels = count / 8;
  uint32_t i = 0;
  if (pixels & 1) {
    destination[0] = source[4];
    destination[1] = source[2];
    destination[2] = source[0];
    destination[3] = source[6];
    i = 1;
  }
  for (; i < pixels; i += 2) {
    const uint8_t* s = source + 8 * i;
    uint8_t* d = destination + 4 * i;
    d[0] = s[4];
    d[1] = s[2];
    d[2] = s[0];
    d[3] = s[6];
    d[4] = s[12];
    d[5] = s[10];
    d[6] = s[8];
    d[7] = s[14];
  }
  return pixels * 4;
}
