/*
 * Builds PNG files, single chunks, zlib streams and hand-written deflate bits for tests. Raw image
 * bytes become a zlib stream, the stream is cut into IDAT chunks, and PngBuilder appends the
 * chunks in call order without checking them, so malformed files can be made as easily as valid
 * ones. DeflateBitWriter produces deflate bodies bit by bit, which ZlibWrap turns into full
 * streams. With QUORVEL_TEST_HAVE_ZLIB at 0, the checksums are computed here, compression falls
 * back to stored blocks and ZlibInflate returns false.
 */
#include "tests/support/png_builder.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#if QUORVEL_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

namespace quorvel::test {

// Lets a test ask at run time whether real compression is there; without it the level and strategy
// arguments have no effect. The macro must expand to a number, as it stands in an expression here.
bool TestHaveZlib() {
  return QUORVEL_TEST_HAVE_ZLIB != 0;
}

// Both branches give the same value, and 0 for empty input.
uint32_t TestCrc32(std::span<const uint8_t> bytes) {
#if QUORVEL_TEST_HAVE_ZLIB
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
#else
  // Reflected CRC-32, polynomial 0xEDB88320, as PNG and zlib use it.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
#endif
}

// The single byte 0x61 gives a = 98 and b = 98, so 0x00620062; empty input gives 1.
uint32_t TestAdler32(std::span<const uint8_t> bytes) {
#if QUORVEL_TEST_HAVE_ZLIB
  return static_cast<uint32_t>(adler32(1L, bytes.data(), static_cast<uInt>(bytes.size())));
#else
  uint32_t a = 1, b = 0;
  for (uint8_t byte : bytes) {
    // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
    // result.
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
#endif
}

// PNG lengths, sizes and CRCs and the zlib Adler-32 are stored high byte first: 13 becomes 00 00
// 00 0D.
void AppendBigEndian32(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

namespace {

Bytes TypeAndData(std::string_view type, std::span<const uint8_t> data) {
  // Sized up front: GCC 12 at -O3 misreads a push_back followed by an
  // insert into a short vector as an overflow.
  Bytes body(4 + data.size());
  // A type shorter than four characters is padded with spaces and a longer one is cut, so the data
  // starts at offset 4 in either case.
  for (size_t i = 0; i < 4; ++i) body[i] = i < type.size() ? static_cast<uint8_t>(type[i]) : ' ';
  std::copy(data.begin(), data.end(), body.begin() + 4);
  return body;
}

}  // namespace

// Writes the given CRC unchecked, so a test can store a wrong one. The length field counts the
// data alone: a chunk without data has length 0 and takes 12 bytes.
Bytes PngChunkWithCrc(std::string_view type, std::span<const uint8_t> data, uint32_t crc) {
  Bytes chunk;
  AppendBigEndian32(chunk, static_cast<uint32_t>(data.size()));
  Bytes body = TypeAndData(type, data);
  chunk.insert(chunk.end(), body.begin(), body.end());
  AppendBigEndian32(chunk, crc);
  return chunk;
}

// The CRC covers type and data but not the length, and is taken over the same padded type that
// gets written.
Bytes PngChunk(std::string_view type, std::span<const uint8_t> data) {
  return PngChunkWithCrc(type, data, TestCrc32(TypeAndData(type, data)));
}

// Two 4-byte sizes and five single bytes make the 13 bytes of IHDR. Values are not validated, so a
// test can pass illegal ones.
Bytes PngIhdrData(const PngHeaderFields& fields) {
  Bytes data;
  AppendBigEndian32(data, fields.width);
  AppendBigEndian32(data, fields.height);
  data.push_back(fields.bitDepth);
  data.push_back(fields.colorType);
  data.push_back(fields.compression);
  data.push_back(fields.filter);
  data.push_back(fields.interlace);
  return data;
}

// One row of 8-bit greyscale is a filter byte plus one byte per pixel, so 10 raw bytes need a
// width of 9. rawSize should be at least 2: 1 gives a width of 0, and 0 wraps round.
PngHeaderFields PngHeaderForRawSize(uint32_t rawSize) {
  return PngHeaderFields{.width = rawSize - 1, .height = 1, .bitDepth = 8, .colorType = 0};
}

PngBuilder::PngBuilder(bool withSignature) {
  if (withSignature) bytes_.assign(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
}

PngBuilder& PngBuilder::Chunk(std::string_view type, std::span<const uint8_t> data) {
  return Raw(PngChunk(type, data));
}

PngBuilder& PngBuilder::ChunkWithCrc(std::string_view type, std::span<const uint8_t> data,
                                     uint32_t crc) {
  return Raw(PngChunkWithCrc(type, data, crc));
}

PngBuilder& PngBuilder::Ihdr(const PngHeaderFields& fields) {
  return Chunk("IHDR", PngIhdrData(fields));
}

PngBuilder& PngBuilder::Plte(std::span<const uint8_t> rgb) {
  return Chunk("PLTE", rgb);
}

PngBuilder& PngBuilder::Idat(std::span<const uint8_t> data) {
  return Chunk("IDAT", data);
}

// Offsets are positions in the stream, and n of them give n + 1 chunks. Clamping turns a repeated,
// backward or too large offset into an empty IDAT: 10 bytes split at 3, 3 and 20 give chunks of 3,
// 0, 7 and 0 bytes.
PngBuilder& PngBuilder::IdatSplit(std::span<const uint8_t> stream,
                                  std::span<const size_t> offsets) {
  size_t start = 0;
  for (size_t offset : offsets) {
    size_t end = std::clamp(offset, start, stream.size());
    Idat(stream.subspan(start, end - start));
    start = end;
  }
  return Idat(stream.subspan(start));
}

PngBuilder& PngBuilder::IdatEvery(std::span<const uint8_t> stream, size_t chunkSize) {
  // A step of 0 would keep the loop below from advancing.
  if (chunkSize == 0) chunkSize = 1;
  // The loop would write no chunk for an empty stream; this keeps one empty IDAT in the file.
  if (stream.empty()) return Idat(stream);
  for (size_t start = 0; start < stream.size(); start += chunkSize) {
    Idat(stream.subspan(start, std::min(chunkSize, stream.size() - start)));
  }
  return *this;
}

PngBuilder& PngBuilder::Iend() {
  return Chunk("IEND", {});
}

PngBuilder& PngBuilder::Raw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// raw must already hold the filter byte of each row and fit the header fields; neither is added or
// checked here. No palette is written.
Bytes PngFile(const PngHeaderFields& fields, std::span<const uint8_t> raw, int level,
              size_t idatSize) {
  return PngBuilder().Ihdr(fields).IdatEvery(ZlibCompress(raw, level), idatSize).Iend().Build();
}

// The standard fixes the output of mt19937, so a seed gives the same bytes with every library. A
// distribution object would not promise that.
Bytes TestRandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Few words repeated often give the compressor matches to find, and the occasional number breaks
// them up.
Bytes TestProse(size_t n, uint32_t seed) {
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "texture ", "sprite "};
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < n) {
    std::string w = words[random() % 6];
    if (random() % 5 == 0) w += std::to_string(random() % 100000);
    out.insert(out.end(), w.begin(), w.end());
  }
  // The last word may overshoot, so the text is cut to exactly n bytes.
  out.resize(n);
  return out;
}

Bytes ZlibCompress(std::span<const uint8_t> raw, int level) {
#if QUORVEL_TEST_HAVE_ZLIB
  // compress2 takes the buffer size in capacity and puts the stream's length there, hence the
  // resize afterwards. An empty result means failure, as a zlib stream has at least its header.
  uLongf capacity = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(capacity);
  if (compress2(out.data(), &capacity, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
    return {};
  }
  out.resize(capacity);
  return out;
#else
  (void)level;
  return ZlibStored(raw);
#endif
}

Bytes ZlibCompressWith(std::span<const uint8_t> raw, int level, ZlibStrategy strategy) {
#if QUORVEL_TEST_HAVE_ZLIB
  int zStrategy = Z_DEFAULT_STRATEGY;
  switch (strategy) {
    case ZlibStrategy::Default:
      zStrategy = Z_DEFAULT_STRATEGY;
      break;
    case ZlibStrategy::Filtered:
      zStrategy = Z_FILTERED;
      break;
    case ZlibStrategy::HuffmanOnly:
      zStrategy = Z_HUFFMAN_ONLY;
      break;
    case ZlibStrategy::Rle:
      zStrategy = Z_RLE;
      break;
    case ZlibStrategy::Fixed:
      zStrategy = Z_FIXED;
      break;
  }
  z_stream z{};
  // 15 window bits select the 32 KiB window with a zlib header and trailer, and 8 is zlib's
  // default memory level.
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, zStrategy) != Z_OK) return {};
  // deflateBound leaves room for the worst case, so one deflate call with Z_FINISH can complete
  // the stream.
  Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())));
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  // Checked only after deflateEnd, so the stream's memory is released on failure too.
  if (status != Z_STREAM_END) return {};
  return out;
#else
  (void)level;
  (void)strategy;
  return ZlibStored(raw);
#endif
}

// The checksum is taken over raw, the uncompressed bytes, and nothing compares them with the body.
// Passing a raw that does not match gives a stream with a wrong Adler-32.
Bytes ZlibWrap(std::span<const uint8_t> deflateBody, std::span<const uint8_t> raw) {
  // CMF 0x78: CM 8, CINFO 7. FLG 0x01: FLEVEL 0, no dictionary, and
  // 0x7801 = 30721 = 31 * 991, so FCHECK holds.
  Bytes out(2 + deflateBody.size());
  out[0] = 0x78;
  out[1] = 0x01;
  std::copy(deflateBody.begin(), deflateBody.end(), out.begin() + 2);
  AppendBigEndian32(out, TestAdler32(raw));
  return out;
}

// Each block costs 5 bytes on top of its data: 5 bytes in blocks of 2 become blocks of 2, 2 and 1,
// a body of 20 bytes and a stream of 26.
Bytes ZlibStored(std::span<const uint8_t> raw, size_t blockSize) {
  // LEN has 16 bits, which caps a block at 65535 bytes, and a block size of 0 would not advance.
  blockSize = std::clamp<size_t>(blockSize, 1, 65535);
  Bytes body;
  size_t start = 0;
  // The body runs once even for empty input, because a deflate stream needs a final block.
  do {
    size_t length = std::min(blockSize, raw.size() - start);
    bool final = start + length == raw.size();
    // BFINAL, BTYPE 00, then padding to the byte boundary: one whole byte.
    body.push_back(final ? 1 : 0);
    // LEN and then its complement NLEN, low byte first, unlike the PNG fields: length 5 is 05 00
    // FA FF.
    body.push_back(static_cast<uint8_t>(length));
    body.push_back(static_cast<uint8_t>(length >> 8));
    body.push_back(static_cast<uint8_t>(~length));
    body.push_back(static_cast<uint8_t>(~length >> 8));
    body.insert(body.end(), raw.begin() + static_cast<ptrdiff_t>(start),
                raw.begin() + static_cast<ptrdiff_t>(start + length));
    start += length;
  } while (start < raw.size());
  return ZlibWrap(body, raw);
}

// True only if the whole stream, checksum included, decodes into at most capacity bytes. On a
// decoding failure out keeps what was produced; bytes after the end of the stream do not matter.
bool ZlibInflate(std::span<const uint8_t> stream, size_t capacity, Bytes* out) {
  out->clear();
#if QUORVEL_TEST_HAVE_ZLIB
  out->resize(capacity);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(capacity);
  int status = inflate(&z, Z_FINISH);
  out->resize(capacity - z.avail_out);
  inflateEnd(&z);
  return status == Z_STREAM_END;
#else
  (void)stream;
  (void)capacity;
  return false;
#endif
}

// Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111. Lengths run from 0 to 15, and the codes are
// in the bit order that Code() expects.
std::vector<uint32_t> DeflateCanonicalCodes(std::span<const uint8_t> lengths) {
  // bl_count, next_code, then codes handed out in symbol order.
  uint32_t count[17] = {};
  for (uint8_t length : lengths) ++count[length & 0x0F];
  // Symbols of length 0 take no code; counting them would shift the codes of all the others.
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  // An unused symbol keeps code 0, which is also a real code, so tell them apart by the length.
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s] & 0x0F]++;
  }
  return codes;
}

// Writes the block header only; the caller follows with symbols coded by DeflateCanonicalCodes of
// the same lengths. The 5-bit counts need 257 to 288 literal/length entries and 1 to 32 distance
// entries, each of at most 15.
DeflateBitWriter& DeflateBitWriter::DynamicHeader(bool final,
                                                  std::span<const uint8_t> litLenLengths,
                                                  std::span<const uint8_t> distanceLengths) {
  Bits(final ? 1 : 0, 1);                                      // BFINAL
  Bits(2, 2);                                                  // BTYPE 2: dynamic codes
  Bits(static_cast<uint32_t>(litLenLengths.size() - 257), 5);  // HLIT
  Bits(static_cast<uint32_t>(distanceLengths.size() - 1), 5);  // HDIST
  Bits(19 - 4, 4);                                             // HCLEN: all 19 lengths
  // In the order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14,
  // 1, 15: the three repeat codes unused, the sixteen lengths 4 bits each,
  // a complete code whose code for length L is L itself.
  Bits(0, 3).Bits(0, 3).Bits(0, 3);
  for (int i = 3; i < 19; ++i) Bits(4, 3);
  for (uint8_t length : litLenLengths) Code(length, 4);
  for (uint8_t length : distanceLengths) Code(length, 4);
  return *this;
}

// Low bit first, filling each byte from its low end: Bits(1, 1) and then Bits(2, 2) on a new
// writer give 0x05.
DeflateBitWriter& DeflateBitWriter::Bits(uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    // A byte is added as zero when its first bit arrives, so unwritten bits at the end read as 0.
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(1u << (bitCount_ % 8));
    ++bitCount_;
  }
  return *this;
}

// Huffman codes go high bit first, the reverse of Bits: Code(6, 3) on a new writer gives 0x03,
// where Bits(6, 3) gives 0x06.
DeflateBitWriter& DeflateBitWriter::Code(uint32_t code, int length) {
  for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
  return *this;
}

DeflateBitWriter& DeflateBitWriter::FixedLiteral(uint32_t symbol) {
  // RFC 1951, 3.2.6: 0-143 are 8 bits from 00110000, 144-255 9 bits from
  // 110010000, 256-279 7 bits from 0000000, 280-287 8 bits from 11000000.
  if (symbol < 144) return Code(0x30 + symbol, 8);
  // Symbol 144 is 0x190 in 9 bits, while 65 above is 0x71 in 8. Symbols must not exceed 287.
  if (symbol < 256) return Code(0x190 + (symbol - 144), 9);
  if (symbol < 280) return Code(symbol - 256, 7);
  return Code(0xC0 + (symbol - 280), 8);
}

// Fixed distance codes are plain 5-bit numbers; any extra distance bits are left to the caller.
DeflateBitWriter& DeflateBitWriter::FixedDistance(uint32_t code) {
  return Code(code, 5);
}

// Adds up to seven zero bits, and none when already on a boundary, so repeated calls do no harm.
DeflateBitWriter& DeflateBitWriter::AlignToByte() {
  while (bitCount_ % 8 != 0) Bits(0, 1);
  return *this;
}

DeflateBitWriter& DeflateBitWriter::RawBytes(std::span<const uint8_t> bytes) {
  AlignToByte();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  // Keeps bitCount_ equal to the bits held in bytes_, since Bits uses it to find its place in the
  // last byte.
  bitCount_ += 8 * bytes.size();
  return *this;
}

}  // namespace quorvel::test
