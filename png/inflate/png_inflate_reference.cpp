// The reference inflate: the zlib stream (RFC 1950) and its DEFLATE blocks
// (RFC 1951), one bit at a time, straight into the output. All working
// storage lives on this call's stack; the tables are rebuilt for every block
// that needs them.

#include <cstring>

#include "png/inflate/png_deflate_tables.h"
#include "png/inflate/png_huffman.h"
#include "png/inflate/png_inflate.h"
#include "png/inflate/png_inflate_bits.h"
#include "png/inflate/png_inflate_kernels.h"

namespace {

static_assert(PngHuffmanTableUnits(PNG_HUFFMAN_FIXED_MAX_BITS, PNG_DEFLATE_FIXED_LITLEN_SYMBOLS) <=
              PNG_HUFFMAN_LITLEN_UNITS);
static_assert(PngHuffmanTableUnits(PNG_DEFLATE_FIXED_DISTANCE_BITS,
                                   PNG_DEFLATE_FIXED_DISTANCE_SYMBOLS) <=
              PNG_HUFFMAN_DISTANCE_UNITS);

struct InflateOutput {
  uint8_t* start;     // the first byte: matches never reach before it
  uint8_t* position;  // next byte to write
  uint8_t* end;       // one past the last byte: nothing is written here or beyond
};

// The working storage of one inflate call.
struct InflateTables {
  // Literal/length lengths followed by distance lengths; the code-length
  // code's 19 lengths use the front.
  uint8_t lengths[PNG_HUFFMAN_MAX_LITLEN_SYMBOLS + PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS];
  uint16_t counts[PNG_HUFFMAN_MAX_BITS + 1];
  uint16_t litLen[PNG_HUFFMAN_LITLEN_UNITS];
  uint16_t distance[PNG_HUFFMAN_DISTANCE_UNITS];
  uint16_t codeLength[PNG_HUFFMAN_CODE_LENGTH_UNITS];
  uint32_t litLenBits;
  uint32_t distanceBits;
};

// Builds `table` from the lengths, their counts into t->counts.
void BuildTable(InflateTables* t, uint16_t* table, const uint8_t* lengths, uint32_t symbolCount,
                uint32_t maxBits) {
  PngBuildHuffmanTable(table, t->counts, lengths, symbolCount, maxBits);
}

bool CopyStoredBlock(PngBitReader* bits, PngInflateOutput* output, InflateOutput* out) {
  PngAlignToByte(bits);
  uint32_t length = PngReadBits(bits, 16);
  uint32_t inverse = PngReadBits(bits, 16);
  if (!PngDeflateStoredLengthsAgree(length, inverse)) return false;
  if (!PngInflateRoomFor(length, output, out)) return false;
  // On a byte boundary after LEN and NLEN the bit reader holds no bits, so
  // the block's bytes come straight from the source.
  uint8_t* to = out->position;
  for (uint32_t i = 0; i < length; ++i) to[i] = PngInflateNextByte(&bits->source);
  out->position = to + length;
  return true;
}

void BuildFixedTables(InflateTables* t) {
  memcpy(t->lengths, PNG_DEFLATE_FIXED_LITLEN_LENGTHS.data(), PNG_DEFLATE_FIXED_LITLEN_SYMBOLS);
  BuildTable(t, t->litLen, t->lengths, PNG_DEFLATE_FIXED_LITLEN_SYMBOLS,
             PNG_HUFFMAN_FIXED_MAX_BITS);
  t->litLenBits = PNG_HUFFMAN_FIXED_MAX_BITS;
  // Fixed distances are sent most significant bit first, like a Huffman
  // code: the canonical code of each symbol of a complete code of 32
  // symbols of length 5 is the symbol itself.
  uint8_t* distanceLengths = t->lengths + PNG_DEFLATE_FIXED_LITLEN_SYMBOLS;
  for (uint32_t d = 0; d < PNG_DEFLATE_FIXED_DISTANCE_SYMBOLS; ++d) {
    distanceLengths[d] = PNG_DEFLATE_FIXED_DISTANCE_BITS;
  }
  BuildTable(t, t->distance, distanceLengths, PNG_DEFLATE_FIXED_DISTANCE_SYMBOLS,
             PNG_DEFLATE_FIXED_DISTANCE_BITS);
  t->distanceBits = PNG_DEFLATE_FIXED_DISTANCE_BITS;
}

// A dynamic block's header: HLIT, HDIST, HCLEN, the code-length code, then
// the literal/length and distance code lengths coded with it.
bool ReadDynamicTables(PngBitReader* bits, InflateTables* t) {
  uint32_t litLenCount = PngReadBits(bits, 5) + PNG_DEFLATE_HLIT_BASE;     // up to 288
  uint32_t distanceCount = PngReadBits(bits, 5) + PNG_DEFLATE_HDIST_BASE;  // up to 32
  uint32_t codeLengthCount = PngReadBits(bits, 4) + PNG_DEFLATE_HCLEN_BASE;

  for (uint32_t i = 0; i < PNG_HUFFMAN_CODE_LENGTH_SYMBOLS; ++i) t->lengths[i] = 0;
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    t->lengths[PNG_DEFLATE_CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(PngReadBits(bits, 3));
  }
  BuildTable(t, t->codeLength, t->lengths, PNG_HUFFMAN_CODE_LENGTH_SYMBOLS,
             PNG_HUFFMAN_CODE_LENGTH_MAX_BITS);

  // The code-length table is built, so its 19 lengths at the front may now
  // be overwritten by the lengths it decodes. A repeat may run past the
  // total; its surplus is dropped.
  const uint32_t total = litLenCount + distanceCount;
  uint32_t position = 0;
  while (position < total) {
    int symbol = PngDecodeSymbol(t->codeLength, PNG_HUFFMAN_CODE_LENGTH_MAX_BITS, bits);
    if (symbol == PNG_HUFFMAN_NO_SYMBOL) return false;
    uint8_t value = static_cast<uint8_t>(symbol);
    uint32_t repeat = 1;
    if (symbol >= static_cast<int>(PNG_DEFLATE_FIRST_REPEAT_SYMBOL)) {
      const PngDeflateRepeat rule =
          PNG_DEFLATE_REPEATS[static_cast<uint32_t>(symbol) - PNG_DEFLATE_FIRST_REPEAT_SYMBOL];
      const bool previous = symbol == static_cast<int>(PNG_DEFLATE_FIRST_REPEAT_SYMBOL);
      value = previous && position > 0 ? t->lengths[position - 1] : 0;
      repeat = rule.base + PngReadBits(bits, rule.extraBits);
    }
    if (repeat > total - position) repeat = total - position;
    for (uint32_t i = 0; i < repeat; ++i) t->lengths[position + i] = value;
    position += repeat;
  }

  BuildTable(t, t->litLen, t->lengths, litLenCount, PNG_HUFFMAN_MAX_BITS);
  BuildTable(t, t->distance, t->lengths + litLenCount, distanceCount, PNG_HUFFMAN_MAX_BITS);
  t->litLenBits = PNG_HUFFMAN_MAX_BITS;
  t->distanceBits = PNG_HUFFMAN_MAX_BITS;
  return true;
}

// The symbols of one fixed or dynamic block, up to its end-of-block symbol.
// Fails on a code that resolves nowhere, on symbols 286 and 287 and distance
// codes 30 and 31 (the format gives them no meaning), on a match reaching
// before the first byte, and on output past the end.
bool InflateCodes(PngBitReader* bits, const InflateTables* t, PngInflateOutput* output,
                  InflateOutput* out) {
  uint8_t* to = out->position;
  // Where the next symbol's bytes do not fit, the drain may make room.
  auto fits = [&](size_t length) {
    out->position = to;
    const bool room = PngInflateRoomFor(length, output, out);
    to = out->position;
    return room;
  };
  for (;;) {
    if (PngBitReaderOnlyZeros(bits)) {
      // Past the stream's end the code of all-zero bits repeats for ever.
      // An end of block ends the block; a literal or a match, repeated,
      // would run past the end (or reach before the first byte at once), so
      // the stream fails now, as it would there, without the walk up to it.
      out->position = to;
      return PngDecodeSymbol(t->litLen, t->litLenBits, bits) ==
             static_cast<int>(PNG_DEFLATE_END_OF_BLOCK);
    }
    int symbol = PngDecodeSymbol(t->litLen, t->litLenBits, bits);
    if (symbol < static_cast<int>(PNG_DEFLATE_END_OF_BLOCK)) {
      if (symbol == PNG_HUFFMAN_NO_SYMBOL || (to == out->end && !fits(1))) break;
      *to++ = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == static_cast<int>(PNG_DEFLATE_END_OF_BLOCK)) {
      out->position = to;
      return true;
    }
    if (symbol > static_cast<int>(PNG_DEFLATE_LAST_LENGTH_SYMBOL)) break;

    uint32_t s = static_cast<uint32_t>(symbol);
    uint32_t length = PNG_DEFLATE_LENGTH_BASE[s - PNG_DEFLATE_FIRST_LENGTH_SYMBOL] +
                      PngReadBits(bits, PngDeflateLengthExtraBits(s));

    int code = PngDecodeSymbol(t->distance, t->distanceBits, bits);
    if (code == PNG_HUFFMAN_NO_SYMBOL || code > static_cast<int>(PNG_DEFLATE_LAST_DISTANCE_CODE))
      break;
    uint32_t d = static_cast<uint32_t>(code);
    uint32_t distance =
        PNG_DEFLATE_DISTANCE_BASE[d] + PngReadBits(bits, PngDeflateDistanceExtraBits(d));

    if (distance > static_cast<size_t>(to - out->start)) break;
    if (length > static_cast<size_t>(out->end - to) && !fits(length)) break;
    // Byte by byte and forwards: a distance shorter than the length repeats
    // the bytes this very copy has just written.
    const uint8_t* from = to - distance;
    for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    to += length;
  }
  out->position = to;
  return false;
}

}  // namespace

int PngInflate(PngInflateSource* source, PngInflateOutput* output) {
  PngBitReader bits;
  PngBitReaderInit(&bits, *source);
  InflateOutput out{output->bytes, output->bytes, output->bytes + output->size};

  uint32_t cmf = PngReadBits(&bits, 8);
  uint32_t flg = PngReadBits(&bits, 8);
  if (!PngZlibHeaderAccepted(cmf, flg)) return 0;

  InflateTables tables;
  uint32_t final = 0;
  do {
    final = PngReadBit(&bits);
    uint32_t type = PngReadBits(&bits, 2);
    bool ok = false;
    if (type == PNG_DEFLATE_BTYPE_STORED) {
      ok = CopyStoredBlock(&bits, output, &out);
    } else if (type == PNG_DEFLATE_BTYPE_FIXED) {
      BuildFixedTables(&tables);
      ok = InflateCodes(&bits, &tables, output, &out);
    } else if (type == PNG_DEFLATE_BTYPE_DYNAMIC) {
      ok = ReadDynamicTables(&bits, &tables) && InflateCodes(&bits, &tables, output, &out);
    }
    if (!ok) return 0;
    if (!final) PngInflateDrain(output, &out);
  } while (!final);

  // The Adler-32 trailer is read past and not compared.
  PngAlignToByte(&bits);
  PngReadBits(&bits, 16);
  PngReadBits(&bits, 16);

  // A stream that ended early leaves zeros, not what the block held before,
  // in the rest of the output.
  output->produced = static_cast<size_t>(out.position - out.start);
  const size_t rest = output->size - output->produced;
  if (rest != 0) memset(out.position, 0, rest);
  return 1;
}
