// The fast inflate kernel: the same zlib and DEFLATE reading as
// png_inflate_reference.cpp, to the same bytes and the same failures, over
// the steps of png_inflate_fast_steps.h. The zlib header, the blocks'
// headers, their tables and the stored blocks are read here for every fast
// form; the steps of the coded blocks are built here for any processor and
// in png_inflate_bmi2.cpp for one with BMI2, and the tables' literal pairs
// are made by png_huffman_fast.cpp or, with AVX2, png_huffman_pairs_avx2.cpp.

#include <cstring>

#include "png/inflate/png_deflate_tables.h"
#include "png/inflate/png_huffman.h"
#include "png/inflate/png_huffman_fast.h"
#include "png/inflate/png_inflate.h"
#include "png/inflate/png_inflate_fast_steps.h"
#include "png/inflate/png_inflate_kernels.h"

namespace png_inflate_fast {
namespace {

struct Output {
  uint8_t* start;
  uint8_t* position;
  uint8_t* end;
};

// What a kernel of this file is made of: its steps, and how it pairs the
// literal entries of a table.
struct Form {
  FastSteps steps;
  PngFastPairRoutine pairLiterals;
};

// How wide a code's lookup table is made.
enum class Width {
  Widest,  // the width asked for: the literal pairs need its room
  Fitted,  // no wider than the longest code, so that short codes (a small
           // file's, a block with few distances) fill a small table
};

// Bounds and lookup table for one code, from its lengths.
void BuildCode(Tables* t, PngFastTable* table, uint16_t* bounds, uint32_t* entries,
               const uint8_t* lengths, uint32_t symbolCount, uint32_t maxBits, uint32_t widest,
               PngFastMeaning meaning, Width width) {
  PngBuildHuffmanTable(bounds, t->counts, lengths, symbolCount, maxBits);
  table->bounds = bounds;
  table->maxBits = maxBits;
  table->meaning = meaning;
  table->entries = entries;
  uint32_t bits = widest;
  if (width == Width::Fitted) {
    const uint32_t longest = PngHuffmanLongest(t->counts, maxBits);
    if (longest < bits) bits = longest > 0 ? longest : 1;
  }
  PngBuildFastTable(table, t->counts, symbolCount, bits);
}

// Pairing the literal entries walks the whole table (2^11 entries for most
// dynamic blocks), which pays only over many pairs of literals. Where the
// stream has less than this still to make, no block can make enough of them.
constexpr size_t PAIRING_MIN_ROOM = size_t{64} << 10;

// The code's lengths tell the share of symbols the encoder expected to be
// literals, f, and the bytes a symbol makes, E: what is left of the image
// then holds about room / E symbols and f^2 of them literal pairs. Blocks
// of long matches (16-bit images repeating the row above) have few.
constexpr uint64_t PAIRING_MIN_PAIRS = 4096;

// The share of the code space a code of `length` bits takes, out of
// 2^PNG_HUFFMAN_MAX_BITS (a complete code's shares sum to that); none for a
// symbol without a code.
constexpr uint64_t CodeSpace(uint8_t length) {
  return length ? (uint64_t{1} << PNG_HUFFMAN_MAX_BITS) >> length : 0;
}

bool LiteralPairsPay(const uint8_t* litLenLengths, uint32_t litLenCount, size_t room) {
  uint64_t literals = 0;
  for (uint32_t s = 0; s < 256; ++s) literals += CodeSpace(litLenLengths[s]);
  // Each length symbol counts its base length and half its extra span, in
  // halves of a byte.
  uint64_t halfBytes = 2 * literals;
  for (uint32_t s = PNG_DEFLATE_FIRST_LENGTH_SYMBOL;
       s < litLenCount && s <= PNG_DEFLATE_LAST_LENGTH_SYMBOL; ++s) {
    const uint32_t k = s - PNG_DEFLATE_FIRST_LENGTH_SYMBOL;
    const uint64_t meanTwice =
        2 * PNG_DEFLATE_LENGTH_BASE[k] + ((uint32_t{1} << PngDeflateLengthExtraBits(s)) - 1);
    halfBytes += CodeSpace(litLenLengths[s]) * meanTwice;
  }
  if (halfBytes == 0) return false;
  // pairs = (room / E) f^2, with S = 2^PNG_HUFFMAN_MAX_BITS, E = halfBytes /
  // (2 S) and f = literals / S.
  const uint64_t r = room < (size_t{1} << 31) ? room : (size_t{1} << 31);
  return (r * 2 * literals >> PNG_HUFFMAN_MAX_BITS) * literals >= PAIRING_MIN_PAIRS * halfBytes;
}

// What the stream is still expected to make: the room left, and beyond it
// what a drain will give room for.
size_t RoomAhead(const PngInflateOutput* output, const Output& out) {
  return static_cast<size_t>(out.end - out.position) + output->ahead;
}

// The literal/length code's table, its literal entries paired where that
// pays, at the full width the pairs need; fitted to the code where not.
void BuildLitLen(Tables* t, size_t room, const uint8_t* lengths, uint32_t litLenCount,
                 uint32_t maxBits, const Form& form) {
  const bool pairs = room >= PAIRING_MIN_ROOM && LiteralPairsPay(lengths, litLenCount, room);
  BuildCode(t, &t->litLen, t->litLenBounds, t->litLenEntries, lengths, litLenCount, maxBits,
            PNG_FAST_LITLEN_BITS, PngFastMeaning::LitLen, pairs ? Width::Widest : Width::Fitted);
  if (pairs) form.pairLiterals(&t->litLen);
}

void BuildFixed(Tables* t, size_t room, const Form& form) {
  uint8_t* l = t->lengths;
  memcpy(l, PNG_DEFLATE_FIXED_LITLEN_LENGTHS.data(), PNG_DEFLATE_FIXED_LITLEN_SYMBOLS);
  BuildLitLen(t, room, l, PNG_DEFLATE_FIXED_LITLEN_SYMBOLS, PNG_HUFFMAN_FIXED_MAX_BITS, form);
  uint8_t* d = t->lengths + PNG_DEFLATE_FIXED_LITLEN_SYMBOLS;
  for (uint32_t s = 0; s < PNG_DEFLATE_FIXED_DISTANCE_SYMBOLS; ++s)
    d[s] = PNG_DEFLATE_FIXED_DISTANCE_BITS;
  BuildCode(t, &t->distance, t->distanceBounds, t->distanceEntries, d,
            PNG_DEFLATE_FIXED_DISTANCE_SYMBOLS, PNG_DEFLATE_FIXED_DISTANCE_BITS,
            PNG_FAST_DISTANCE_BITS, PngFastMeaning::Distance, Width::Fitted);
  t->fixedReady = true;
}

constexpr uint32_t CODE_LENGTHS_PER_REFILL =
    REFILLED_BITS / (PNG_HUFFMAN_CODE_LENGTH_MAX_BITS + PNG_DEFLATE_REPEATS[2].extraBits);
static_assert(CODE_LENGTHS_PER_REFILL == 4);

bool ReadDynamic(FastBits* b, Tables* t, size_t room, const Form& form) {
  Refill(b);
  const uint32_t litLenCount = Take(b, 5) + PNG_DEFLATE_HLIT_BASE;
  const uint32_t distanceCount = Take(b, 5) + PNG_DEFLATE_HDIST_BASE;
  const uint32_t codeLengthCount = Take(b, 4) + PNG_DEFLATE_HCLEN_BASE;

  for (uint32_t i = 0; i < PNG_HUFFMAN_CODE_LENGTH_SYMBOLS; ++i) t->lengths[i] = 0;
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    Refill(b);
    t->lengths[PNG_DEFLATE_CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(Take(b, 3));
  }
  BuildCode(t, &t->codeLength, t->codeLengthBounds, t->codeLengthEntries, t->lengths,
            PNG_HUFFMAN_CODE_LENGTH_SYMBOLS, PNG_HUFFMAN_CODE_LENGTH_MAX_BITS,
            PNG_FAST_CODE_LENGTH_BITS, PngFastMeaning::Plain, Width::Fitted);

  const uint32_t total = litLenCount + distanceCount;
  uint32_t position = 0;
  while (position < total) {
    Refill(b);
    // A code-length code takes at most 7 bits and a repeat's count 7 more,
    // so four of them fit in the bits of one refill.
    for (uint32_t k = 0; k < CODE_LENGTHS_PER_REFILL && position < total; ++k) {
      const uint32_t e = PngFastLookup(&t->codeLength, b->buffer);
      if (PngFastEntryKind(e) == PNG_FAST_KIND_INVALID) return false;
      Drop(b, PngFastEntryBits(e));
      const uint32_t symbol = PngFastEntryValue(e);
      // Most symbols are one length each: stored without the call a run takes.
      if (symbol < PNG_DEFLATE_FIRST_REPEAT_SYMBOL) {
        t->lengths[position++] = static_cast<uint8_t>(symbol);
        continue;
      }
      const PngDeflateRepeat rule = PNG_DEFLATE_REPEATS[symbol - PNG_DEFLATE_FIRST_REPEAT_SYMBOL];
      const bool previous = symbol == PNG_DEFLATE_FIRST_REPEAT_SYMBOL;
      const uint8_t value = previous && position > 0 ? t->lengths[position - 1] : 0;
      uint32_t repeat = rule.base + Take(b, rule.extraBits);
      if (repeat > total - position) repeat = total - position;
      memset(t->lengths + position, value, repeat);
      position += repeat;
    }
  }

  BuildLitLen(t, room, t->lengths, litLenCount, PNG_HUFFMAN_MAX_BITS, form);
  BuildCode(t, &t->distance, t->distanceBounds, t->distanceEntries, t->lengths + litLenCount,
            distanceCount, PNG_HUFFMAN_MAX_BITS, PNG_FAST_DISTANCE_BITS, PngFastMeaning::Distance,
            Width::Fitted);
  t->fixedReady = false;
  return true;
}

bool CopyStored(FastBits* b, PngInflateOutput* output, Output* out) {
  // Unread bits of a partly read byte go; LEN and NLEN follow.
  Drop(b, b->count & 7u);
  Refill(b);
  const uint32_t length = Take(b, 16);
  const uint32_t inverse = Take(b, 16);
  if (!PngDeflateStoredLengthsAgree(length, inverse)) return false;
  if (!PngInflateRoomFor(length, output, out)) return false;

  // The whole bytes still in the buffer come first, then the source's bytes
  // as they lie, then its zeros once it is exhausted.
  uint8_t* to = out->position;
  uint32_t left = length;
  while (left > 0 && b->count >= 8) {
    *to++ = static_cast<uint8_t>(b->buffer);
    Drop(b, 8);
    --left;
  }
  // An empty buffer may still hold the low bits of the byte at `position`;
  // the block's bytes are taken from there, so those bits go.
  if (b->count == 0) b->buffer = 0;
  PngInflateSource* s = &b->stream;
  while (left > 0) {
    if (s->remaining > 0) {
      const uint32_t n = left < s->remaining ? left : s->remaining;
      memcpy(to, s->position, n);
      to += n;
      s->position += n;
      s->remaining -= n;
      left -= n;
    } else if (s->position) {
      // Steps into the next piece, or finds the end of the source.
      *to++ = PngInflateNextByte(s);
      --left;
    } else {
      memset(to, 0, left);
      to += left;
      left = 0;
    }
  }
  out->position = to;
  return true;
}

// The careful steps, apart, so that the fast steps keep their registers to
// themselves.
[[gnu::noinline]] Stop InflateStepsNearEnd(FastBits* home, const Tables* t, uint8_t* start,
                                           uint8_t*& to, uint8_t* end, bool roomMayGrow) {
  return InflateSteps<true>(home, t, start, to, end, roomMayGrow);
}

Stop InflateStepsPortable(FastBits* home, const Tables* t, uint8_t* start, uint8_t*& to,
                          uint8_t* end) {
  return InflateSteps<false>(home, t, start, to, end);
}

// Past the stream's end the code of all-zero bits repeats for ever. An end
// of block ends the block; a literal or a match, repeated, would run past
// the end (or reach before the first byte at once), so the stream fails
// now, as the reference fails it, without the walk up to there.
bool ZeroBitsEndTheBlock(const Tables* t) {
  uint32_t e = t->litLen.entries[0];
  if (PngFastEntryKind(e) == PNG_FAST_KIND_LONG) e = PngFastResolveLong(&t->litLen, e, 0);
  return PngFastEntryKind(e) == PNG_FAST_KIND_END;
}

bool InflateBlock(FastBits* home, const Tables* t, PngInflateOutput* output, Output* out,
                  FastSteps steps) {
  uint8_t* to = out->position;
  Stop stop = Stop::NearEnd;
  // Whether the drain may still make room: once it makes none, the careful
  // steps use what is left to the end.
  bool roomMayGrow = true;
  for (;;) {
    stop = steps(home, t, out->start, to, out->end);
    if (stop != Stop::NearEnd) break;
    // The steps stop between two symbols where the room runs short: the
    // drain may make more, and the steps go on from there.
    if (static_cast<size_t>(out->end - to) < ROOM_FOR_A_STEP) {
      out->position = to;
      roomMayGrow = PngInflateRoomFor(ROOM_FOR_A_STEP, output, out);
      to = out->position;
      if (roomMayGrow) continue;
    }
    // A piece's last bytes, the room at the end of the output and the
    // stream's end are the careful steps'.
    stop = InflateStepsNearEnd(home, t, out->start, to, out->end, roomMayGrow);
    if (stop != Stop::Resume) break;
  }
  out->position = to;
  if (stop == Stop::OnlyZeros) return ZeroBitsEndTheBlock(t);
  return stop == Stop::End;
}

int InflateWith(PngInflateSource* source, PngInflateOutput* output, const Form& form) {
  FastBits b;
  b.stream = *source;
  b.buffer = 0;
  b.count = 0;
  Output out{output->bytes, output->bytes, output->bytes + output->size};

  Refill(&b);
  const uint32_t cmf = Take(&b, 8);
  const uint32_t flg = Take(&b, 8);
  if (!PngZlibHeaderAccepted(cmf, flg)) return 0;

  Tables tables;
  tables.fixedReady = false;
  uint32_t final = 0;
  do {
    Refill(&b);
    final = Take(&b, 1);
    const uint32_t type = Take(&b, 2);
    bool ok = false;
    if (type == PNG_DEFLATE_BTYPE_STORED) {
      ok = CopyStored(&b, output, &out);
    } else if (type == PNG_DEFLATE_BTYPE_FIXED) {
      if (!tables.fixedReady) BuildFixed(&tables, RoomAhead(output, out), form);
      ok = InflateBlock(&b, &tables, output, &out, form.steps);
    } else if (type == PNG_DEFLATE_BTYPE_DYNAMIC) {
      ok = ReadDynamic(&b, &tables, RoomAhead(output, out), form) &&
           InflateBlock(&b, &tables, output, &out, form.steps);
    }
    if (!ok) return 0;
    if (!final) PngInflateDrain(output, &out);
  } while (!final);

  // The Adler-32 trailer would be read and dropped; nothing depends on it.
  // The zero fill also clears what the block copies wrote past the end.
  output->produced = static_cast<size_t>(out.position - out.start);
  const size_t rest = output->size - output->produced;
  if (rest != 0) memset(out.position, 0, rest);
  return 1;
}

}  // namespace
}  // namespace png_inflate_fast

int PngInflateKernelFast(PngInflateSource* source, PngInflateOutput* output) {
  return png_inflate_fast::InflateWith(
      source, output, {png_inflate_fast::InflateStepsPortable, PngFastPairLiterals});
}

#if defined(QUORVEL_PNG_INFLATE_BMI2)
int PngInflateKernelBmi2(PngInflateSource* source, PngInflateOutput* output) {
  return png_inflate_fast::InflateWith(source, output,
                                       {png_inflate_fast::InflateStepsBmi2, PngFastPairLiterals});
}
#endif

#if defined(QUORVEL_PNG_INFLATE_BMI2) && defined(QUORVEL_PNG_INFLATE_AVX2)
int PngInflateKernelAvx2(PngInflateSource* source, PngInflateOutput* output) {
  return png_inflate_fast::InflateWith(
      source, output, {png_inflate_fast::InflateStepsBmi2, PngFastPairLiteralsAvx2});
}
#endif
