#pragma once

// The spans of the area-average resampler: which source cells lie under a
// target column (or row), and with which factors its first and last cell
// count. Both forms of the resampler (resize_area_average_reference.cpp and
// resize_area_average.cpp) make them here, so they agree by construction.

#include <cstdint>

// 0.9999, the double 0x3FEFFF2E48E8A71E. Shrinking the footprint by 0.01 %
// keeps the last target rectangle short of the source's far edge, and it
// stands in for a last fraction that is exactly 0.
inline constexpr double AREA_SHRINK = 0.9999;

// Why no read goes past the last source column (rows alike): the last
// boundary X(nW) is nW rounded additions of sx = (W / nW) * k, whose exact
// value W * k = W - 0.0001 * W is at least 0.0001 below W. Every partial sum
// is below 2^15, so each addition errs by at most 2^-38 and all of them (nW
// below 2^15) by less than 2^-23; sx itself is within a relative 2^-52 of
// its exact value. X(nW) therefore stays below W, ceil(X(nW)) - 1 <= W - 1,
// and the boundaries only grow towards X(nW). Run out over every W from 1 to
// 32767 and nW from 2 to 2048, the smallest gap W - X(nW) is 0.99999999943
// times 0.0001 * W. The clamps below restate the bound where the index is
// made; they never change a result.

// Columns are laid out in batches whose spans are computed once and reused by
// every target row; a batch fits on the stack, so no allocation is needed
// beyond the result, and an image up to 2048 pixels wide is a single batch.
inline constexpr int32_t AREA_SPAN_BATCH = 2048;

// The source cells under one target column (or row) and the factors of its
// first and last cell. A span of one cell has the whole footprint as its
// factor; inner cells count with 1.
struct AreaSpan {
  int32_t start;
  int32_t end;
  double first;
  double last;
};

// floor, ceil and the fractional part of a non-negative boundary below
// 2^31, by truncation: a boundary minus its integer part is exact.
inline AreaSpan AreaSpanOf(double from, double to, double footprint, int32_t cells) {
  const auto fromCell = static_cast<int32_t>(from);
  const auto toFloor = static_cast<int32_t>(to);
  const double toFraction = to - static_cast<double>(toFloor);
  const int32_t toCeil = toFraction > 0.0 ? toFloor + 1 : toFloor;
  AreaSpan span;
  span.start = fromCell;
  span.end = toCeil - 1;
  if (span.end > cells - 1) span.end = cells - 1;
  if (span.start > span.end) span.start = span.end;
  if (span.start == span.end) {
    span.first = footprint;
    span.last = footprint;
  } else {
    span.first = 1.0 - (from - static_cast<double>(fromCell));
    span.last = toFraction == 0.0 ? AREA_SHRINK : toFraction;
  }
  return span;
}

// The spans of `count` target columns from boundary `from` on, each boundary
// the one before plus `footprint` (repeated addition, as every row sees
// them); returns the boundary after the last, where the next batch begins.
inline double AreaSpansOf(AreaSpan* spans, double from, double footprint, int32_t cells,
                          int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    const double to = from + footprint;
    spans[c] = AreaSpanOf(from, to, footprint, cells);
    from = to;
  }
  return from;
}
