#pragma once

// The steps of the fast inflate kernels, shared by the file of each form:
// png_inflate_fast.cpp builds them for any processor, png_inflate_bmi2.cpp
// for one with BMI2. Codes are resolved through lookup tables, the bits
// come from a 64-bit buffer and matches are copied several bytes at a time.
//
// While the source's current piece holds 8 or more bytes, they are taken 8
// at a time straight from where they lie; every other byte, and the step
// into the next piece, goes through PngInflateNextByte, which also yields
// the zeros past the end.
//
// The functions have internal linkage, so each file's copies are built with
// that file's instruction set and no other file links to them.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "png/inflate/png_huffman.h"
#include "png/inflate/png_huffman_fast.h"
#include "png/inflate/png_inflate_source.h"

namespace png_inflate_fast {

struct FastBits {
  PngInflateSource stream;
  uint64_t buffer;  // unread bits, the next bit lowest; above `count` 0 or the stream's next bits
  // 0..63; inside the fast steps only its low byte holds it (see DropEntry).
  uint32_t count;
};

struct Tables {
  uint8_t lengths[PNG_HUFFMAN_MAX_LITLEN_SYMBOLS + PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS];
  uint16_t counts[PNG_HUFFMAN_MAX_BITS + 1];
  uint16_t litLenBounds[PNG_HUFFMAN_LITLEN_UNITS];
  uint16_t distanceBounds[PNG_HUFFMAN_DISTANCE_UNITS];
  uint16_t codeLengthBounds[PNG_HUFFMAN_CODE_LENGTH_UNITS];
  uint32_t litLenEntries[1u << PNG_FAST_LITLEN_BITS];
  uint32_t distanceEntries[1u << PNG_FAST_DISTANCE_BITS];
  uint32_t codeLengthEntries[1u << PNG_FAST_CODE_LENGTH_BITS];
  PngFastTable litLen;
  PngFastTable distance;
  PngFastTable codeLength;
  bool fixedReady;  // litLen and distance hold the fixed codes
};

enum class Stop {
  NearEnd,    // less than ROOM_FOR_A_STEP left, the piece's last bytes or the stream's end:
              // the careful steps go on
  Resume,     // the careful steps see room and input enough for the fast ones again
  End,        // the end-of-block code was read
  Fault,      // the stream is refused
  OnlyZeros,  // past the stream's end, with no unread bit that is not 0
};

// The steps of a block while more than ROOM_FOR_A_STEP bytes are left.
using FastSteps = Stop (*)(FastBits*, const Tables*, uint8_t*, uint8_t*&, uint8_t*);

// png_inflate_bmi2.cpp: the steps where the processor has BMI2.
Stop InflateStepsBmi2(FastBits* home, const Tables* t, uint8_t* start, uint8_t*& to, uint8_t* end);

namespace {

// After a refill the buffer holds at least 56 bits, enough for the widest
// step of the decoder without another refill: a 15-bit length code, 5 extra
// bits, a 15-bit distance code and 13 extra bits make 48.
constexpr uint32_t REFILLED_BITS = 56;

// A match is copied in blocks only when this much room is left behind it:
// the blocks overshoot the match by less than 16 bytes, into bytes of the
// output that later output or the final zero fill overwrites. Far from the
// end a match's first 32 bytes are written whole, overshooting by less than
// 32.
constexpr size_t COPY_SLACK = 16;
constexpr size_t WIDE_COPY_SLACK = 32;

inline uint64_t Load64(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
#else
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
#endif
}

inline void Store64(uint8_t* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(p, &v, sizeof v);
#else
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
#endif
}

// Both bytes of a literal entry in one store: the first literal low.
inline void Store16(uint8_t* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint16_t w = static_cast<uint16_t>(v);
  memcpy(p, &w, sizeof w);
#else
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
#endif
}

// For a distance of 1 to 7: 8 rounded down to a multiple of it.
constexpr uint8_t WHOLE_PERIODS_IN_8[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// The bytes that are not taken 8 at a time: the last 7 of a piece, the step
// into the next piece, and the zeros past the end.
[[gnu::noinline]] void RefillSlow(FastBits* b) {
  while (b->count < REFILLED_BITS) {
    b->buffer |= uint64_t{PngInflateNextByte(&b->stream)} << b->count;
    b->count += 8;
  }
}

// Brings the buffer to 56 bits or more from 8 bytes at the position, all
// of them the piece's, and returns the whole bytes it took: 0..7 fit,
// without a branch on how many; the bits of the next byte that also land in
// the buffer, above `count`, are that byte's own, so taking it later ORs in
// the same bits again. Whole bytes only, so `count` mod 8 stays the unread
// bits of the byte being read, as in the reference reader. `remaining` is
// the caller's.
//
// The count is read from its low byte alone (63 - count, and the shift by
// its low six bits), and the OR keeps the low byte right, so this serves
// the fast steps too, whose count holds more above it (see DropEntry).
inline uint32_t RefillFromPiece(FastBits* b) {
  const uint32_t take = ((63 ^ b->count) >> 3) & 7;
  b->buffer |= Load64(b->stream.position) << (b->count & 63);
  b->count |= REFILLED_BITS;  // count + 8 * take: 56..63 stay, below 56 go up by whole bytes
  b->stream.position += take;
  return take;
}

// Brings the buffer to 56 bits or more, whatever is left in the piece.
// The hot loop works on a copy of the state that never leaves it (so that
// the compiler may hold it in registers, however the output is written);
// `home` is where the state lives for the slow step.
inline void Refill(FastBits* b, FastBits* home) {
  if (b->stream.remaining >= 8) {
    b->stream.remaining -= RefillFromPiece(b);
    return;
  }
  if (b->count >= REFILLED_BITS) return;
  if (b != home) *home = *b;
  RefillSlow(home);
  if (b != home) *b = *home;
}

inline void Refill(FastBits* b) {
  Refill(b, b);
}

// The fast steps start each step with INPUT_FOR_A_STEP bytes or more left
// in the current piece: a step refills at most twice, each time taking at
// most 7 bytes and reading 8, so its refills stay inside the piece (the
// second reads up to 15 bytes in) and need no test of what is left. The
// piece stays the same while they run, and `remaining` is made good from
// the piece's end when they stop.
constexpr uint32_t INPUT_FOR_A_STEP = 16;

template <bool NEAR_END>
inline void StepRefill(FastBits* b, FastBits* home) {
  if constexpr (NEAR_END) {
    Refill(b, home);
  } else {
    RefillFromPiece(b);
  }
}

inline uint32_t Take(FastBits* b, uint32_t n) {
  const uint32_t v = static_cast<uint32_t>(b->buffer & ((uint64_t{1} << n) - 1));
  b->buffer >>= n;
  b->count -= n;
  return v;
}

inline void Drop(FastBits* b, uint32_t n) {
  b->buffer >>= n;
  b->count -= n;
}

// Copies a match of `length` bytes from `distance` back, with at least
// COPY_SLACK bytes of output behind it, or WIDE_COPY_SLACK when WIDE. Every
// block reads only bytes written before it: with a distance of at least the
// block's size a block ends at most where the block being written starts;
// distances below 8 repeat an 8-byte pattern whose period divides the step.
template <bool WIDE>
inline void CopyMatchFast(uint8_t* to, uint32_t distance, uint32_t length) {
  const uint8_t* from = to - distance;
  uint8_t* const stop = to + length;
  // Far from the end most matches are short: their first 32 bytes or so go
  // without a loop, so that only the longer ones take the branch into it.
  if (distance >= 16) {
    if (WIDE) {
      memcpy(to, from, 16);
      memcpy(to + 16, from + 16, 16);
      if (length <= 32) return;
      to += 32;
      from += 32;
    }
    do {
      memcpy(to, from, 16);
      to += 16;
      from += 16;
    } while (to < stop);
  } else if (distance >= 8) {
    if (distance == 8) {
      // A run of 8-byte pixels (16-bit RGBA): its one period is stored again
      // and again, where copying would load each block from the one just
      // stored and wait for it.
      const uint64_t pattern = Load64(from);
      if (WIDE) {
        Store64(to, pattern);
        Store64(to + 8, pattern);
        Store64(to + 16, pattern);
        Store64(to + 24, pattern);
        if (length <= 32) return;
        to += 32;
      }
      do {
        Store64(to, pattern);
        Store64(to + 8, pattern);
        to += 16;
      } while (to < stop);
      return;
    }
    if (WIDE) {
      memcpy(to, from, 8);
      memcpy(to + 8, from + 8, 8);
      memcpy(to + 16, from + 16, 8);
      memcpy(to + 24, from + 24, 8);
      if (length <= 32) return;
      to += 32;
      from += 32;
    }
    do {
      memcpy(to, from, 8);
      to += 8;
      from += 8;
    } while (to < stop);
  } else {
    // The first `distance` bytes repeated to fill 8: each shift doubles the
    // run (3 bytes become 6, then 12 cut to 8). The load reaches past `to`
    // into bytes not yet written, which the mask drops.
    const uint32_t shiftBits = 8 * distance;
    uint64_t pattern = Load64(from) & ((uint64_t{1} << shiftBits) - 1);
    for (uint32_t s = shiftBits; s < 64; s *= 2) pattern |= pattern << s;
    // Each block ends on whole periods, so the next one starts in phase:
    // the largest multiple of the distance that is at most 8.
    const uint32_t step = WHOLE_PERIODS_IN_8[distance];
    if (WIDE) {
      // Two steps in one 16-byte block: the pattern at 0 and at `step`
      // leaves 2 * step bytes in phase (and at most 2 behind them that the
      // next block overwrites). Two blocks end at most 2 * 8 + 16 bytes in.
      uint8_t twice[16];
      Store64(twice, pattern);
      Store64(twice + 8, 0);
      Store64(twice + step, pattern);
      const uint32_t advance = 2 * step;
      memcpy(to, twice, 16);
      memcpy(to + advance, twice, 16);
      if (length <= 2 * advance) return;
      to += 2 * advance;
      do {
        memcpy(to, twice, 16);
        to += advance;
      } while (to < stop);
      return;
    }
    do {
      Store64(to, pattern);
      to += step;
    } while (to < stop);
  }
}

// One literal entry (one or two bytes) near the end of the output: false
// when the output is full, where the reference fails too. With two bytes of room
// both bytes are stored; a single literal's second byte is overwritten by
// what follows, or by the final zero fill.
inline bool PutLiteralsNearEnd(FastBits* b, uint32_t e, uint8_t*& to, uint8_t* end) {
  const uint32_t value = PngFastEntryValue(e);
  if (end - to >= 2) {
    to[0] = static_cast<uint8_t>(value);
    to[1] = static_cast<uint8_t>(value >> 8);
    to += 1 + PngFastEntryKind(e);
    Drop(b, PngFastEntryBits(e));
    return true;
  }
  if (to == end) return false;
  // Room for the first literal only: a pair gives it alone and the second
  // is looked up again.
  *to++ = static_cast<uint8_t>(value);
  Drop(b, PngFastEntryCodeBits(e));
  return true;
}

// Drops the bits of entry e. The fast steps take the whole entry from the
// count: the entry's low byte is its bits (bits 6 and 7 of an entry are
// clear), so the count's low byte comes out right, and what the borrow
// leaves above it is never read. One subtraction instead of a mask and a
// subtraction.
template <bool NEAR_END>
inline void DropEntry(FastBits* b, uint32_t e) {
  if constexpr (NEAR_END) {
    Drop(b, PngFastEntryBits(e));
  } else {
    b->buffer >>= PngFastEntryBits(e);
    b->count -= e;
  }
}

// The count where only its low byte is kept.
inline uint32_t CountOf(const FastBits* b) {
  return static_cast<uint8_t>(b->count);
}

// The number a match entry stands for, from the bits it was looked up with:
// its extra bits, above its code, added to its base; the buffer then drops
// both at once.
template <bool NEAR_END>
inline uint32_t TakeMatchNumber(FastBits* b, uint32_t e) {
  const uint64_t bits = b->buffer;
  DropEntry<NEAR_END>(b, e);
  const uint64_t taken = bits & ((uint64_t{1} << PngFastEntryBits(e)) - 1);
  return PngFastEntryValue(e) + static_cast<uint32_t>(taken >> PngFastEntryCodeBits(e));
}

// One step writes at most two literal entries of two bytes and a match of
// 258 with its copy's overshoot behind it, or three literal entries. While
// this much room is left, a step needs no room check.
constexpr size_t ROOM_FOR_A_STEP = 2 * 2 + 258 + WIDE_COPY_SLACK;

// The steps of a block, with the room checks (NEAR_END) or without them,
// while more than ROOM_FOR_A_STEP bytes are left.
template <bool NEAR_END>
inline bool PutLiterals(FastBits* b, uint32_t e, uint8_t*& to, uint8_t* end) {
  if constexpr (NEAR_END) return PutLiteralsNearEnd(b, e, to, end);
  Store16(to, PngFastEntryValue(e));
  to += 1 + PngFastEntryKind(e);
  DropEntry<NEAR_END>(b, e);
  return true;
}

// The careful steps (NEAR_END) hand back where the fast ones could go on,
// and, where `roomMayGrow`, where the room runs short, so that the drain
// can make more.
template <bool NEAR_END>
[[gnu::always_inline]] inline Stop InflateSteps(FastBits* home, const Tables* t,
                                                uint8_t* const start, uint8_t*& toInOut,
                                                uint8_t* const end,
                                                [[maybe_unused]] bool roomMayGrow = false) {
  // The hot loop works on a copy of the state that never leaves it (so that
  // the compiler may hold it in registers, however the output is written);
  // `home` is where the state lives for the slow step.
  FastBits state = *home;
  FastBits* const b = &state;
  uint8_t* to = toInOut;
  const uint32_t* const litEntries = t->litLen.entries;
  const uint64_t litMask = (uint64_t{1} << t->litLen.tableBits) - 1;
  const uint32_t* const distEntries = t->distance.entries;
  const uint64_t distMask = (uint64_t{1} << t->distance.tableBits) - 1;
  Stop stop = Stop::Fault;
  // Each step starts with its first entry looked up, after a refill: the
  // lookup for the next step is issued before a match is copied, so that
  // its load does not wait behind the copy.
  Refill(b, home);
  uint32_t e = litEntries[b->buffer & litMask];
  // The fast steps' piece: from its last INPUT_FOR_A_STEP bytes on, or at
  // the stream's end, the careful steps take over, and they see when
  // nothing but zeros is left.
  const uint8_t* pieceEnd = nullptr;
  const uint8_t* lastStepAt = nullptr;
  if constexpr (!NEAR_END) {
    if (b->stream.position == nullptr || b->stream.remaining < INPUT_FOR_A_STEP) {
      *home = state;
      return Stop::NearEnd;
    }
    pieceEnd = b->stream.position + b->stream.remaining;
    lastStepAt = pieceEnd - INPUT_FOR_A_STEP;
  }
  for (;;) {
    if constexpr (!NEAR_END) {
      if (static_cast<size_t>(end - to) < ROOM_FOR_A_STEP || b->stream.position > lastStepAt) {
        stop = Stop::NearEnd;
        break;
      }
    } else {
      if (b->stream.position == nullptr && b->buffer == 0) {
        stop = Stop::OnlyZeros;
        break;
      }
      const bool roomForAStep = static_cast<size_t>(end - to) >= ROOM_FOR_A_STEP;
      if (roomForAStep ? b->stream.remaining >= INPUT_FOR_A_STEP : roomMayGrow) {
        stop = Stop::Resume;
        break;
      }
    }
    if (PngFastIsLiteral(e)) {
      // A literal entry takes at most the table's 11 bits: three of them fit
      // in the 56 bits of a refill, each lookup still seeing 11 real bits.
      if (!PutLiterals<NEAR_END>(b, e, to, end)) break;
      e = litEntries[b->buffer & litMask];
      if (PngFastIsLiteral(e)) {
        if (!PutLiterals<NEAR_END>(b, e, to, end)) break;
        e = litEntries[b->buffer & litMask];
        if (PngFastIsLiteral(e)) {
          if (!PutLiterals<NEAR_END>(b, e, to, end)) break;
          // Three entries take at most 33 of the refill's 56 bits: the next
          // lookup has real bits before the refill too.
          e = litEntries[b->buffer & litMask];
          StepRefill<NEAR_END>(b, home);
          continue;
        }
      }
      // The entry in hand was looked up with real bits; the refill only
      // adds above them what the match after it needs.
      StepRefill<NEAR_END>(b, home);
    }
    // Matches are what is left once the literals are out, all but a few
    // entries: one test finds them, and the rare kinds sort themselves out
    // off the matches' way.
    if (PngFastEntryKind(e) != PNG_FAST_KIND_MATCH) [[unlikely]] {
      if (PngFastEntryKind(e) == PNG_FAST_KIND_LONG) {
        e = PngFastResolveLong(&t->litLen, e, b->buffer);
        if (PngFastEntryKind(e) == PNG_FAST_KIND_SYMBOL) {
          if (NEAR_END && to == end) break;
          *to++ = static_cast<uint8_t>(PngFastEntryValue(e));
          DropEntry<NEAR_END>(b, e);
          StepRefill<NEAR_END>(b, home);
          e = litEntries[b->buffer & litMask];
          continue;
        }
      }
      const uint32_t kind = PngFastEntryKind(e);
      if (kind == PNG_FAST_KIND_END) {
        DropEntry<NEAR_END>(b, e);
        stop = Stop::End;
        break;
      }
      if (kind != PNG_FAST_KIND_MATCH) break;
    }
    const uint32_t length = TakeMatchNumber<NEAR_END>(b, e);

    uint32_t d = distEntries[b->buffer & distMask];
    if (PngFastEntryKind(d) != PNG_FAST_KIND_MATCH) [[unlikely]] {
      if (PngFastEntryKind(d) == PNG_FAST_KIND_LONG) {
        d = PngFastResolveLong(&t->distance, d, b->buffer);
      }
      if (PngFastEntryKind(d) != PNG_FAST_KIND_MATCH) break;
    }
    const uint32_t distance = TakeMatchNumber<NEAR_END>(b, d);
    if (distance > static_cast<size_t>(to - start)) break;

    // The next entry is looked up before the refill where the buffer still
    // counts the table's bits, so that its load does not wait behind the
    // refill; the refill only adds bits above them.
    if (CountOf(b) >= PNG_FAST_LITLEN_BITS) {
      e = litEntries[b->buffer & litMask];
      StepRefill<NEAR_END>(b, home);
    } else {
      StepRefill<NEAR_END>(b, home);
      e = litEntries[b->buffer & litMask];
    }
    if constexpr (NEAR_END) {
      const size_t room = static_cast<size_t>(end - to);
      if (length > room) break;
      if (room - length >= COPY_SLACK) {
        CopyMatchFast<false>(to, distance, length);
      } else {
        const uint8_t* from = to - distance;
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
      }
    } else {
      CopyMatchFast<true>(to, distance, length);
    }
    to += length;
  }
  if constexpr (!NEAR_END) {
    state.stream.remaining = static_cast<uint32_t>(pieceEnd - state.stream.position);
    state.count = CountOf(&state);
  }
  *home = state;
  toInOut = to;
  return stop;
}

}  // namespace

}  // namespace png_inflate_fast
