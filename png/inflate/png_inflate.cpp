// The zlib stream (RFC 1950) of the IDAT chunks and its DEFLATE blocks (RFC
// 1951), inflated straight into rawData. All working storage lives on this
// call's stack; the tables are rebuilt for every block that needs them.

#include "png/png_inflate.h"
#include "png/png_huffman.h"
#include "png/png_idat_stream.h"
#include "png/png_work_memory.h"

namespace {

// RFC 1951, 3.2.7: the order in which code-length code lengths are sent.
constexpr uint8_t CODE_LENGTH_ORDER[PNG_HUFFMAN_CODE_LENGTH_SYMBOLS] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// RFC 1951, 3.2.5: base match lengths of symbols 257..285 and base
// distances of codes 0..29.
constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint16_t DISTANCE_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

constexpr uint32_t END_OF_BLOCK = 256;
constexpr uint32_t LAST_LENGTH_SYMBOL = 285;
constexpr uint32_t LAST_DISTANCE_CODE = 29;

constexpr uint32_t BTYPE_STORED = 0;
constexpr uint32_t BTYPE_FIXED = 1;
constexpr uint32_t BTYPE_DYNAMIC = 2;

constexpr uint32_t ZLIB_CM_DEFLATE = 8;
constexpr uint32_t ZLIB_CINFO_MAX = 7;  // a window of 2^(7 + 8) = 32K
constexpr uint32_t ZLIB_FDICT = 0x20;

// Fixed codes, RFC 1951, 3.2.6.
constexpr uint32_t FIXED_LITLEN_SYMBOLS = 288;
constexpr uint32_t FIXED_DISTANCE_SYMBOLS = 32;
constexpr uint32_t FIXED_DISTANCE_BITS = 5;

constexpr uint32_t LITLEN_UNITS =
    PngHuffmanTableUnits(PNG_HUFFMAN_MAX_BITS, PNG_HUFFMAN_MAX_LITLEN_SYMBOLS);
constexpr uint32_t DISTANCE_UNITS =
    PngHuffmanTableUnits(PNG_HUFFMAN_MAX_BITS, PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS);
constexpr uint32_t CODE_LENGTH_UNITS =
    PngHuffmanTableUnits(PNG_HUFFMAN_CODE_LENGTH_MAX_BITS, PNG_HUFFMAN_CODE_LENGTH_SYMBOLS);
static_assert(PngHuffmanTableUnits(PNG_HUFFMAN_FIXED_MAX_BITS, FIXED_LITLEN_SYMBOLS) <=
              LITLEN_UNITS);
static_assert(PngHuffmanTableUnits(FIXED_DISTANCE_BITS, FIXED_DISTANCE_SYMBOLS) <= DISTANCE_UNITS);

struct InflateOutput {
  uint8_t* start;     // rawData: matches never reach before it
  uint8_t* position;  // next byte to write
  uint8_t* end;       // rawData + rawSize: nothing is written here or beyond
};

// The working storage of one inflate call.
struct InflateTables {
  // Literal/length lengths followed by distance lengths; the code-length
  // code's 19 lengths use the front.
  uint8_t lengths[PNG_HUFFMAN_MAX_LITLEN_SYMBOLS + PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS];
  uint16_t counts[PNG_HUFFMAN_MAX_BITS + 1];
  uint16_t litLen[LITLEN_UNITS];
  uint16_t distance[DISTANCE_UNITS];
  uint16_t codeLength[CODE_LENGTH_UNITS];
  uint32_t litLenBits;
  uint32_t distanceBits;
};

void CountLengths(InflateTables* t, const uint8_t* lengths, uint32_t symbolCount,
                  uint32_t maxBits) {
  for (uint32_t i = 0; i <= maxBits; ++i) t->counts[i] = 0;
  for (uint32_t i = 0; i < symbolCount; ++i) ++t->counts[lengths[i]];
  t->counts[0] = 0;
}

bool CopyStoredBlock(PngBitReader* bits, InflateOutput* out) {
  PngAlignToByte(bits);
  uint32_t length = PngReadBits(bits, 16);
  uint32_t inverse = PngReadBits(bits, 16);
  if ((length ^ 0xFFFFu) != inverse) return false;
  if (length > static_cast<size_t>(out->end - out->position)) return false;
  // On a byte boundary after LEN and NLEN the bit reader holds no bits, so
  // the block's bytes come straight from the byte stream.
  uint8_t* to = out->position;
  for (uint32_t i = 0; i < length; ++i) to[i] = PngNextIdatByte(&bits->stream);
  out->position = to + length;
  return true;
}

void BuildFixedTables(InflateTables* t) {
  // 0-143: 8 bits, 144-255: 9 bits, 256-279: 7 bits, 280-287: 8 bits.
  for (uint32_t s = 0; s < 144; ++s) t->lengths[s] = 8;
  for (uint32_t s = 144; s < 256; ++s) t->lengths[s] = 9;
  for (uint32_t s = 256; s < 280; ++s) t->lengths[s] = 7;
  for (uint32_t s = 280; s < FIXED_LITLEN_SYMBOLS; ++s) t->lengths[s] = 8;
  CountLengths(t, t->lengths, FIXED_LITLEN_SYMBOLS, PNG_HUFFMAN_FIXED_MAX_BITS);
  PngBuildHuffmanTable(t->litLen, t->lengths, t->counts, FIXED_LITLEN_SYMBOLS,
                       PNG_HUFFMAN_FIXED_MAX_BITS);
  t->litLenBits = PNG_HUFFMAN_FIXED_MAX_BITS;
  // Fixed distances are plain 5-bit numbers sent most significant bit
  // first: a complete code of 32 symbols of length 5, whose canonical code
  // of each symbol is the symbol itself.
  uint8_t* distanceLengths = t->lengths + FIXED_LITLEN_SYMBOLS;
  for (uint32_t d = 0; d < FIXED_DISTANCE_SYMBOLS; ++d) distanceLengths[d] = FIXED_DISTANCE_BITS;
  CountLengths(t, distanceLengths, FIXED_DISTANCE_SYMBOLS, FIXED_DISTANCE_BITS);
  PngBuildHuffmanTable(t->distance, distanceLengths, t->counts, FIXED_DISTANCE_SYMBOLS,
                       FIXED_DISTANCE_BITS);
  t->distanceBits = FIXED_DISTANCE_BITS;
}

// A dynamic block's header: HLIT, HDIST, HCLEN, the code-length code, then
// the literal/length and distance code lengths coded with it.
bool ReadDynamicTables(PngBitReader* bits, InflateTables* t) {
  uint32_t litLenCount = PngReadBits(bits, 5) + 257;  // up to 288
  uint32_t distanceCount = PngReadBits(bits, 5) + 1;  // up to 32
  uint32_t codeLengthCount = PngReadBits(bits, 4) + 4;

  for (uint32_t i = 0; i < PNG_HUFFMAN_CODE_LENGTH_SYMBOLS; ++i) t->lengths[i] = 0;
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    t->lengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(PngReadBits(bits, 3));
  }
  CountLengths(t, t->lengths, PNG_HUFFMAN_CODE_LENGTH_SYMBOLS, PNG_HUFFMAN_CODE_LENGTH_MAX_BITS);
  PngBuildHuffmanTable(t->codeLength, t->lengths, t->counts, PNG_HUFFMAN_CODE_LENGTH_SYMBOLS,
                       PNG_HUFFMAN_CODE_LENGTH_MAX_BITS);

  // The code-length table is built, so its 19 lengths at the front may now
  // be overwritten by the lengths it decodes. A repeat may run past the
  // total; its surplus is dropped.
  const uint32_t total = litLenCount + distanceCount;
  uint32_t position = 0;
  while (position < total) {
    int symbol = PngDecodeSymbol(t->codeLength, PNG_HUFFMAN_CODE_LENGTH_MAX_BITS, bits);
    if (symbol == PNG_HUFFMAN_NO_SYMBOL) return false;
    uint8_t value = 0;
    uint32_t repeat = 1;
    if (symbol < 16) {
      value = static_cast<uint8_t>(symbol);
    } else if (symbol == 16) {
      // At position 0 there is no previous length: 0 is repeated.
      value = position == 0 ? 0 : t->lengths[position - 1];
      repeat = 3 + PngReadBits(bits, 2);
    } else if (symbol == 17) {
      repeat = 3 + PngReadBits(bits, 3);
    } else {
      repeat = 11 + PngReadBits(bits, 7);
    }
    if (repeat > total - position) repeat = total - position;
    for (uint32_t i = 0; i < repeat; ++i) t->lengths[position + i] = value;
    position += repeat;
  }

  CountLengths(t, t->lengths, litLenCount, PNG_HUFFMAN_MAX_BITS);
  PngBuildHuffmanTable(t->litLen, t->lengths, t->counts, litLenCount, PNG_HUFFMAN_MAX_BITS);
  const uint8_t* distanceLengths = t->lengths + litLenCount;
  CountLengths(t, distanceLengths, distanceCount, PNG_HUFFMAN_MAX_BITS);
  PngBuildHuffmanTable(t->distance, distanceLengths, t->counts, distanceCount,
                       PNG_HUFFMAN_MAX_BITS);
  t->litLenBits = PNG_HUFFMAN_MAX_BITS;
  t->distanceBits = PNG_HUFFMAN_MAX_BITS;
  return true;
}

// The symbols of one fixed or dynamic block, up to its end-of-block symbol.
// Fails on a code that resolves nowhere, on symbols 286 and 287 and distance
// codes 30 and 31 (the format gives them no meaning), on a match reaching
// before rawData, and on output past rawSize.
bool InflateCodes(PngBitReader* bits, const InflateTables* t, InflateOutput* out) {
  uint8_t* const start = out->start;
  uint8_t* const end = out->end;
  uint8_t* to = out->position;
  for (;;) {
    if (PngBitReaderOnlyZeros(bits)) {
      // Past the stream's end the code of all-zero bits repeats for ever.
      // An end of block ends the block; a literal or a match, repeated,
      // would run past rawSize (or reach before rawData at once), so the
      // stream fails now, as it would there, without the walk up to it.
      out->position = to;
      return PngDecodeSymbol(t->litLen, t->litLenBits, bits) == static_cast<int>(END_OF_BLOCK);
    }
    int symbol = PngDecodeSymbol(t->litLen, t->litLenBits, bits);
    if (symbol < static_cast<int>(END_OF_BLOCK)) {
      if (symbol == PNG_HUFFMAN_NO_SYMBOL || to == end) break;
      *to++ = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == static_cast<int>(END_OF_BLOCK)) {
      out->position = to;
      return true;
    }
    if (symbol > static_cast<int>(LAST_LENGTH_SYMBOL)) break;

    // Extra bits: none below 265 and for 285, else 1 to 5, one more every
    // four symbols; distances none below 4, else 1 to 13, one more every two
    // codes.
    uint32_t s = static_cast<uint32_t>(symbol);
    uint32_t lengthExtra = (s < 265 || s == LAST_LENGTH_SYMBOL) ? 0 : (s - 265) / 4 + 1;
    uint32_t length = LENGTH_BASE[s - 257] + PngReadBits(bits, lengthExtra);

    int code = PngDecodeSymbol(t->distance, t->distanceBits, bits);
    if (code == PNG_HUFFMAN_NO_SYMBOL || code > static_cast<int>(LAST_DISTANCE_CODE)) break;
    uint32_t d = static_cast<uint32_t>(code);
    uint32_t distanceExtra = d < 4 ? 0 : (d - 2) / 2;
    uint32_t distance = DISTANCE_BASE[d] + PngReadBits(bits, distanceExtra);

    if (distance > static_cast<size_t>(to - start) || length > static_cast<size_t>(end - to)) {
      break;
    }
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

int PngInflate(PngDecoder* decoder) {
  decoder->error = PNG_ERROR_CORRUPT;

  PngBitReader bits;
  PngBitReaderInit(&bits, decoder);
  InflateOutput out{decoder->rawData, decoder->rawData, decoder->rawData + decoder->rawSize};

  uint32_t cmf = PngReadBits(&bits, 8);
  uint32_t flg = PngReadBits(&bits, 8);
  // FCHECK and FLEVEL are not examined.
  if ((cmf & 0x0F) != ZLIB_CM_DEFLATE || (cmf >> 4) > ZLIB_CINFO_MAX || (flg & ZLIB_FDICT)) {
    return 0;
  }

  InflateTables tables;
  uint32_t final = 0;
  do {
    final = PngReadBit(&bits);
    uint32_t type = PngReadBits(&bits, 2);
    bool ok = false;
    if (type == BTYPE_STORED) {
      ok = CopyStoredBlock(&bits, &out);
    } else if (type == BTYPE_FIXED) {
      BuildFixedTables(&tables);
      ok = InflateCodes(&bits, &tables, &out);
    } else if (type == BTYPE_DYNAMIC) {
      ok = ReadDynamicTables(&bits, &tables) && InflateCodes(&bits, &tables, &out);
    }
    if (!ok) return 0;
  } while (!final);

  // The Adler-32 trailer is read past and not compared.
  PngAlignToByte(&bits);
  PngReadBits(&bits, 16);
  PngReadBits(&bits, 16);

  // A stream that ended early leaves zeros, not stale heap contents, in the
  // rest of rawData.
  PngZeroFill(out.position, static_cast<size_t>(out.end - out.position));
  decoder->error = 0;
  return 1;
}
