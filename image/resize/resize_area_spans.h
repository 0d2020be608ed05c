#pragma once

// The source cells under an area-average target pixel, along one axis, and
// the part of each that is covered. Both forms of the resampler
// (resize_area_average_reference.cpp and the fast ones) make their spans
// here, so they agree by construction.
//
// Target pixel t of n covers [t * s / n, (t + 1) * s / n) of a source of s
// pixels. In units of 1 / n that is [t * s, (t + 1) * s), and source cell j
// is [j * n, (j + 1) * n): every boundary is an integer, so the covered part
// of each cell is an exact integer count of units. Inner cells count n, the
// first and last what lies inside; the weights of one target pixel add up to
// s, whatever the sizes.

#include <cstdint>

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

struct AreaSpan {
  int32_t start;  // first cell
  int32_t end;    // last cell, >= start
  int32_t first;  // covered units of the first cell (all s when start == end)
  int32_t last;   // covered units of the last cell (0 when start == end)
};

// Bounds: t * s and (t + 1) * s are below 32768 * 32767 < 2^30, in 64 bits
// all the same. The span lies inside the source: the last boundary
// (t + 1) * s is at most n * s, whose cell (n * s - 1) / n is s - 1.
inline AreaSpan AreaSpanOf(int32_t t, int32_t sourceSize, int32_t targetSize) {
  const int64_t n = targetSize;
  const int64_t from = static_cast<int64_t>(t) * sourceSize;
  const int64_t to = from + sourceSize;
  AreaSpan span;
  span.start = static_cast<int32_t>(from / n);
  span.end = static_cast<int32_t>((to - 1) / n);
  if (span.start == span.end) {
    span.first = sourceSize;
    span.last = 0;
  } else {
    span.first = static_cast<int32_t>((span.start + 1) * n - from);
    span.last = static_cast<int32_t>(to - span.end * n);
  }
  return span;
}

// The weight of cell j of the span: first, last, or n between them.
inline int32_t AreaSpanWeight(const AreaSpan& span, int32_t j, int32_t targetSize) {
  if (j == span.start) return span.first;
  if (j == span.end) return span.last;
  return targetSize;
}

}  // namespace
