// Differential decoding against libpng: real PNG files (the benchmark corpus
// when QUORVEL_DIFFERENTIAL_CORPUS names its folder, generated images of
// every type otherwise), each decoded whole and then damaged by a mutator
// that keeps every CRC right: bits flipped in IDAT, filter bytes changed,
// the zlib stream cut short, IHDR fields changed. libpng reads each file
// with its CRC and Adler-32 checks off, as ours reads it; wherever both
// decode the whole image the pixels must be equal. The run is bounded by
// QUORVEL_DIFFERENTIAL_SECONDS of CPU time (default 10) and reports its
// case count and CPU time. A file that shows a difference is written to
// QUORVEL_DIFFERENTIAL_FINDINGS (default: the build folder's
// differential-findings/), to be kept in tests/hostile/crashers/.

#include <gtest/gtest.h>

#if __has_include(<png.h>)

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform_bitmap.h"
#include "png/png_decoder.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "tests/png/png_libpng_oracle.h"
#include "tests/support/png_builder.h"

namespace {

namespace fs = std::filesystem;
using quorvel::test::Bytes;

// Images beyond this many inflated bytes are left out: the run is for
// variety, not for size.
constexpr uint64_t DIFFERENTIAL_MAX_RAW = uint64_t{4} << 20;
constexpr int MUTANTS_PER_FILE = 12;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Chunk {
  std::string type;
  Bytes data;
};

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The chunks of a well-formed file, or none.
std::vector<Chunk> Chunks(const Bytes& file) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (file.size() >= 8 && at + 12 <= file.size()) {
    const uint32_t length = Big32(&file[at]);
    if (length > file.size() - at - 12) return {};
    chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                      Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

Bytes Assemble(const std::vector<Chunk>& chunks) {
  quorvel::test::PngBuilder builder;
  for (const Chunk& c : chunks) builder.Chunk(c.type, c.data);
  return builder.Build();
}

Bytes Inflate(const Bytes& stream, uint64_t limit) {
  Bytes out(static_cast<size_t>(limit));
  uLongf size = static_cast<uLongf>(limit);
  if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// The chunks with the IDAT run replaced by one IDAT holding `stream`.
std::vector<Chunk> WithStream(const std::vector<Chunk>& chunks, const Bytes& stream) {
  std::vector<Chunk> out;
  bool placed = false;
  for (const Chunk& c : chunks) {
    if (c.type != "IDAT") {
      out.push_back(c);
    } else if (!placed) {
      out.push_back({"IDAT", stream});
      placed = true;
    }
  }
  return out;
}

Bytes Stream(const std::vector<Chunk>& chunks) {
  Bytes stream;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  return stream;
}

// Where the filter bytes of the image's rows lie in its inflated data.
std::vector<size_t> FilterBytePositions(const PngDecoder& d) {
  std::vector<size_t> positions;
  const uint32_t bits = PngBitsPerPixel(d.colorType, d.bitDepth);
  size_t at = 0;
  const auto rows = [&](uint32_t width, uint32_t height) {
    const uint64_t length = PngRunBytes(width, bits);
    for (uint32_t y = 0; y < height; ++y, at += 1 + length) positions.push_back(at);
  };
  if (d.interlace == 0) {
    rows(d.width, d.height);
  } else {
    const uint32_t set = PngPassSet(d.width, d.height);
    for (int pass = 1; pass <= PNG_ADAM7_PASS_COUNT; ++pass) {
      if (set & (1u << (pass - 1)))
        rows(PngPassWidth(d.width, pass), PngPassHeight(d.height, pass));
    }
  }
  return positions;
}

enum class Mutation { FlipBits, FilterBytes, CutStream, HeaderField, Count };

// One damaged copy of `file`, every CRC right.
Bytes Mutate(const Bytes& file, const PngDecoder& header, Mutation kind, std::mt19937* rng) {
  std::vector<Chunk> chunks = Chunks(file);
  const Bytes stream = Stream(chunks);
  auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>((*rng)() % n); };
  switch (kind) {
    case Mutation::FlipBits: {
      std::vector<Chunk*> idats;
      for (Chunk& c : chunks) {
        if (c.type == "IDAT" && !c.data.empty()) idats.push_back(&c);
      }
      if (idats.empty()) break;
      const int flips = 1 + static_cast<int>(pick(3));
      for (int i = 0; i < flips; ++i) {
        Chunk* c = idats[pick(idats.size())];
        c->data[pick(c->data.size())] ^= static_cast<uint8_t>(1u << pick(8));
      }
      break;
    }
    case Mutation::FilterBytes: {
      Bytes raw = Inflate(stream, PngRawSize64(&header));
      const std::vector<size_t> positions = FilterBytePositions(header);
      if (raw.empty() || positions.empty()) break;
      const int changes = 1 + static_cast<int>(pick(4));
      for (int i = 0; i < changes; ++i) {
        const size_t at = positions[pick(positions.size())];
        // Mostly the five real filters; now and then one that does not exist.
        if (at < raw.size()) raw[at] = static_cast<uint8_t>(pick(6));
      }
      chunks = WithStream(chunks, quorvel::test::ZlibCompress(raw, 6));
      break;
    }
    case Mutation::CutStream: {
      if (stream.size() < 3) break;
      const Bytes cut(stream.begin(), stream.begin() + 2 + pick(stream.size() - 2));
      chunks = WithStream(chunks, cut);
      break;
    }
    default: {
      Chunk& ihdr = chunks.front();
      if (ihdr.type != "IHDR" || ihdr.data.size() != 13) break;
      switch (pick(5)) {
        case 0:
        case 1: {
          uint8_t* side = &ihdr.data[pick(2) * 4];
          const uint32_t old = Big32(side);
          const uint32_t changed = pick(2) ? old + 1 + pick(8) : std::max<uint32_t>(1, old / 2);
          PutBig32(side, changed);
          break;
        }
        case 2:
          ihdr.data[8] = std::array<uint8_t, 5>{1, 2, 4, 8, 16}[pick(5)];
          break;
        case 3:
          ihdr.data[9] = std::array<uint8_t, 5>{0, 2, 3, 4, 6}[pick(5)];
          break;
        default:
          ihdr.data[12] ^= 1;
          break;
      }
      break;
    }
  }
  return Assemble(chunks);
}

struct Tally {
  uint64_t cases = 0;
  uint64_t bothDecoded = 0;
  uint64_t libpngOnly = 0;
  // Of those, by what was damaged: the cases where our stricter rules (a
  // stream longer than the image, say) refuse what libpng takes.
  uint64_t libpngOnlyBy[static_cast<int>(Mutation::Count) + 1] = {};
  uint64_t oursOnly = 0;
  uint64_t neither = 0;
  uint64_t skipped = 0;
  std::vector<std::string> differences;
};

// Decodes one file both ways and compares where both decode it whole.
// `kind` is Mutation::Count for an undamaged file.
void Compare(const Bytes& file, Mutation kind, const std::string& name, const fs::path& findings,
             Tally* tally) {
  PngDecoder d;
  PngInit(&d);
  if (PngLoadMemory(&d, file.data(), static_cast<uint32_t>(file.size())) &&
      PngRawSize64(&d) > DIFFERENTIAL_MAX_RAW) {
    PngRelease(&d);
    ++tally->skipped;
    return;
  }
  ++tally->cases;
  PlatformBitmap bitmap = nullptr;
  if (d.state == PNG_STATE_LOADED && PngDecode(&d)) {
    bitmap = PngCreateBitmap(&d, nullptr, PNG_FORMAT_DEFAULT, 0);
  }
  PngRelease(&d);
  quorvel::test::LibpngImage image;
  const bool theirs = quorvel::test::LibpngRead(file, &image, true);
  if (bitmap != nullptr && theirs) {
    ++tally->bothDecoded;
    const std::string why = quorvel::test::CompareWithLibpng(bitmap, image);
    if (!why.empty()) {
      fs::create_directories(findings);
      const fs::path kept = findings / (name + ".png");
      std::ofstream(kept, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()),
                 static_cast<std::streamsize>(file.size()));
      tally->differences.push_back(kept.string() + ": " + why);
    }
  } else if (theirs) {
    ++tally->libpngOnly;
    ++tally->libpngOnlyBy[static_cast<int>(kind)];
  } else if (bitmap != nullptr) {
    ++tally->oursOnly;
  } else {
    ++tally->neither;
  }
  PlatformDeleteBitmap(bitmap);
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Images of every type, plain and interlaced, odd sizes, mixed filters.
std::vector<Bytes> GeneratedFiles() {
  struct Pair {
    uint8_t colorType, bitDepth;
  };
  constexpr Pair PAIRS[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  constexpr uint32_t SIZES[][2] = {{1, 1}, {7, 5}, {16, 9}, {33, 31}, {64, 3}, {130, 70}};
  std::vector<Bytes> files;
  std::mt19937 rng(13);
  for (const Pair& pair : PAIRS) {
    for (const auto& size : SIZES) {
      for (uint8_t interlace = 0; interlace < 2; ++interlace) {
        PngDecoder d{};
        d.width = size[0];
        d.height = size[1];
        d.colorType = pair.colorType;
        d.bitDepth = pair.bitDepth;
        d.interlace = interlace;
        Bytes raw(static_cast<size_t>(PngRawSize64(&d)));
        for (uint8_t& b : raw) b = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : rng() % 16);
        for (const size_t at : FilterBytePositions(d)) raw[at] = static_cast<uint8_t>(rng() % 5);
        quorvel::test::PngBuilder builder;
        builder.Ihdr({.width = size[0],
                      .height = size[1],
                      .bitDepth = pair.bitDepth,
                      .colorType = pair.colorType,
                      .interlace = interlace});
        if (pair.colorType == 3) {
          Bytes palette(3 * 200);
          for (uint8_t& b : palette) b = static_cast<uint8_t>(rng());
          builder.Plte(palette);
        }
        files.push_back(builder.Idat(quorvel::test::ZlibCompress(raw, 6)).Iend().Build());
      }
    }
  }
  return files;
}

TEST(PngDifferential, DamagedFilesDecodeAsLibpngDecodesThem) {
  const char* corpus = std::getenv("QUORVEL_DIFFERENTIAL_CORPUS");
  const char* secondsText = std::getenv("QUORVEL_DIFFERENTIAL_SECONDS");
  const double budget = secondsText != nullptr ? std::atof(secondsText) : 10.0;
  const char* findingsText = std::getenv("QUORVEL_DIFFERENTIAL_FINDINGS");
  const fs::path findings = findingsText != nullptr ? fs::path(findingsText)
                                                    : fs::current_path() / "differential-findings";

  // The corpus's files in a fixed shuffled order, so that a bounded run
  // still sees every kind of file; or the generated ones.
  std::vector<fs::path> paths;
  std::vector<Bytes> generated;
  if (corpus != nullptr && fs::is_directory(corpus)) {
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
      if (entry.is_regular_file() && entry.path().extension() == ".png")
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
  } else {
    generated = GeneratedFiles();
  }
  const size_t files = corpus != nullptr ? paths.size() : generated.size();
  ASSERT_GT(files, 0u);

  Tally tally;
  std::mt19937 rng(2024);
  const double start = CpuSeconds();
  size_t originals = 0;
  for (size_t i = 0; i < files && CpuSeconds() - start < budget; ++i) {
    const Bytes file = paths.empty() ? generated[i] : ReadFile(paths[i]);
    const std::string stem =
        paths.empty() ? "generated-" + std::to_string(i) : paths[i].stem().string();
    PngDecoder header;
    PngInit(&header);
    const bool loads = PngLoadMemory(&header, file.data(), static_cast<uint32_t>(file.size()));
    if (!loads || PngRawSize64(&header) > DIFFERENTIAL_MAX_RAW || Chunks(file).empty()) {
      PngRelease(&header);
      ++tally.skipped;
      continue;
    }
    ++originals;
    Compare(file, Mutation::Count, stem, findings, &tally);
    for (int m = 0; m < MUTANTS_PER_FILE; ++m) {
      const auto kind = static_cast<Mutation>(m % static_cast<int>(Mutation::Count));
      Compare(Mutate(file, header, kind, &rng), kind, stem + "-m" + std::to_string(m), findings,
              &tally);
    }
    PngRelease(&header);
  }
  const double cpu = CpuSeconds() - start;
  printf(
      "differential: %zu of %zu %s files and their damaged copies: %llu cases in %.1f s CPU; "
      "both decoded %llu, libpng only %llu, ours only %llu, neither %llu; %llu skipped as "
      "too large\n",
      originals, files, paths.empty() ? "generated" : "corpus",
      static_cast<unsigned long long>(tally.cases), cpu,
      static_cast<unsigned long long>(tally.bothDecoded),
      static_cast<unsigned long long>(tally.libpngOnly),
      static_cast<unsigned long long>(tally.oursOnly),
      static_cast<unsigned long long>(tally.neither),
      static_cast<unsigned long long>(tally.skipped));
  printf(
      "differential: libpng only, by damage: bits %llu, filters %llu, cut %llu, header %llu, "
      "none %llu\n",
      static_cast<unsigned long long>(tally.libpngOnlyBy[0]),
      static_cast<unsigned long long>(tally.libpngOnlyBy[1]),
      static_cast<unsigned long long>(tally.libpngOnlyBy[2]),
      static_cast<unsigned long long>(tally.libpngOnlyBy[3]),
      static_cast<unsigned long long>(tally.libpngOnlyBy[4]));
  RecordProperty("cases", static_cast<int>(tally.cases));
  EXPECT_GT(tally.bothDecoded, 0u);
  for (const std::string& difference : tally.differences) ADD_FAILURE() << difference;
}

}  // namespace

#else
TEST(PngDifferential, NeedsLibpng) {
  GTEST_SKIP() << "libpng is not installed";
}
#endif
