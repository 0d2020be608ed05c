#pragma once

// Test fixtures in the shape of the formats: PNG files built chunk by chunk
// (with correct CRCs unless a test asks for a wrong one), zlib streams made
// by zlib itself or as stored blocks, and a bit writer for DEFLATE streams
// written by hand, one field at a time.
//
//   Bytes file = PngBuilder()
//                    .Ihdr({.width = 2, .height = 1, .bitDepth = 8, .colorType = 6})
//                    .Idat(ZlibCompress(rows, 9))
//                    .Iend()
//                    .Build();
//
// Without zlib (cross builds) CRCs and Adler-32 come from small local
// routines and ZlibCompress falls back to stored blocks; tests that need
// zlib as a control check TestHaveZlib().

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel::test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// True when zlib is linked: ZlibCompress really compresses and ZlibInflate
// works.
bool TestHaveZlib();

uint32_t TestCrc32(std::span<const uint8_t> bytes);
uint32_t TestAdler32(std::span<const uint8_t> bytes);

void AppendBigEndian32(Bytes& out, uint32_t value);

// One chunk: length, the four type bytes as given, data, CRC over type and
// data.
Bytes PngChunk(std::string_view type, std::span<const uint8_t> data);
// The same with a CRC of the caller's choosing.
Bytes PngChunkWithCrc(std::string_view type, std::span<const uint8_t> data, uint32_t crc);

// IHDR's 13 data bytes.
struct PngHeaderFields {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bitDepth = 8;
  uint8_t colorType = 6;
  uint8_t compression = 0;
  uint8_t filter = 0;
  uint8_t interlace = 0;
};
Bytes PngIhdrData(const PngHeaderFields& fields);

// An 8-bit greyscale image of one row whose inflated data (filter byte and
// rawSize - 1 pixels) is exactly `rawSize` (2 or more) bytes: the header to
// use when a test cares about the stream, not the pixels.
PngHeaderFields PngHeaderForRawSize(uint32_t rawSize);

// Builds a PNG file front to back. The signature is written by the
// constructor unless `withSignature` is false.
class PngBuilder {
 public:
  explicit PngBuilder(bool withSignature = true);

  // A chunk of any type (upper or lower case as given) with a correct CRC.
  PngBuilder& Chunk(std::string_view type, std::span<const uint8_t> data);
  PngBuilder& ChunkWithCrc(std::string_view type, std::span<const uint8_t> data, uint32_t crc);
  PngBuilder& Ihdr(const PngHeaderFields& fields);
  // PLTE from red, green, blue triples (any length, also one that is not a
  // multiple of 3).
  PngBuilder& Plte(std::span<const uint8_t> rgb);
  PngBuilder& Idat(std::span<const uint8_t> data);
  // The stream as a run of IDAT chunks cut at the given offsets (ascending,
  // each at most stream.size()). An offset of 0, a repeated offset or an
  // offset equal to the size yields a chunk of length 0 there.
  PngBuilder& IdatSplit(std::span<const uint8_t> stream, std::span<const size_t> offsets);
  // The stream as IDAT chunks of at most `chunkSize` bytes each.
  PngBuilder& IdatEvery(std::span<const uint8_t> stream, size_t chunkSize);
  PngBuilder& Iend();
  // Bytes appended as they are: stray trailing bytes, a truncated chunk.
  PngBuilder& Raw(std::span<const uint8_t> bytes);

  const Bytes& bytes() const { return bytes_; }
  Bytes Build() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A complete PNG: IHDR, the filtered scanlines `raw` compressed at `level`
// in IDAT chunks of at most `idatSize` bytes, IEND.
Bytes PngFile(const PngHeaderFields& fields, std::span<const uint8_t> raw, int level = 6,
              size_t idatSize = 8192);

// Data to compress: `n` bytes of noise from `seed`, and `n` bytes of words
// from a small vocabulary with numbers, whose matches have many lengths and
// distances up to the whole 32K window.
Bytes TestRandomBytes(size_t n, uint32_t seed);
Bytes TestProse(size_t n, uint32_t seed);

// A zlib stream of `raw` made by zlib at `level` (0 to 9); stored blocks
// without zlib.
Bytes ZlibCompress(std::span<const uint8_t> raw, int level);
// zlib's compression strategies, to steer which block types it emits:
// Fixed gives fixed-code blocks only, HuffmanOnly literals only, Rle matches
// at distance 1 only.
enum class ZlibStrategy { Default, Filtered, HuffmanOnly, Rle, Fixed };
// The same with a strategy (stored blocks without zlib).
Bytes ZlibCompressWith(std::span<const uint8_t> raw, int level, ZlibStrategy strategy);

// A zlib stream of stored blocks of at most `blockSize` (1 to 65535) bytes;
// an empty input gives one final stored block of length 0.
Bytes ZlibStored(std::span<const uint8_t> raw, size_t blockSize = 65535);
// The zlib header 0x78 0x01 (deflate, 32K window, a valid FCHECK), the
// DEFLATE body, and the Adler-32 of `raw` big-endian.
Bytes ZlibWrap(std::span<const uint8_t> deflateBody, std::span<const uint8_t> raw);

// The control: inflates a zlib stream with zlib into at most `capacity`
// bytes. Returns false when zlib reports an error or the stream does not end
// within the input (output up to that point is left in `out`).
bool ZlibInflate(std::span<const uint8_t> stream, size_t capacity, Bytes* out);

// The codes RFC 1951 3.2.2 assigns to a list of code lengths (0 for a
// symbol of length 0); send each with DeflateBitWriter::Code and its length.
std::vector<uint32_t> DeflateCanonicalCodes(std::span<const uint8_t> lengths);

// Writes a DEFLATE bit stream the way the format packs it: fields from the
// least significant bit of each byte up, numbers with their bit 0 first,
// Huffman codes with their most significant bit first.
class DeflateBitWriter {
 public:
  // `count` (0 to 32) bits of `value`, bit 0 first: header fields, extra
  // bits, LEN and NLEN.
  DeflateBitWriter& Bits(uint32_t value, int count);
  // A Huffman code of `length` (1 to 16) bits, most significant bit first.
  DeflateBitWriter& Code(uint32_t code, int length);
  // The fixed literal/length code of a symbol 0 to 287.
  DeflateBitWriter& FixedLiteral(uint32_t symbol);
  // The 5-bit fixed distance code 0 to 31.
  DeflateBitWriter& FixedDistance(uint32_t code);
  // Zero bits up to the next byte boundary.
  DeflateBitWriter& AlignToByte();
  // Whole bytes, on a byte boundary (aligns first).
  DeflateBitWriter& RawBytes(std::span<const uint8_t> bytes);

  // A dynamic block's header (BFINAL, BTYPE 2, HLIT, HDIST, HCLEN and the
  // code lengths) for literal/length lengths (257 to 288 of them) and
  // distance lengths (1 to 32), each 0 to 15. Sent plainly: all 19
  // code-length lengths, symbols 0 to 15 with 4 bits each and 16 to 18
  // unused, then one code-length symbol per length. The block's codes are
  // DeflateCanonicalCodes of the same lengths.
  DeflateBitWriter& DynamicHeader(bool final, std::span<const uint8_t> litLenLengths,
                                  std::span<const uint8_t> distanceLengths);

  size_t bitCount() const { return bitCount_; }
  // The bytes written so far, the last one padded with zero bits.
  Bytes Finish() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t bitCount_ = 0;
};

}  // namespace quorvel::test
