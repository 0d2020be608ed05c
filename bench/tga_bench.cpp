// TGA writing throughput at 2048 x 2048, in megapixels per second: the type
// 10 packets in memory, the packetizer alone on each of its kernels, the reference
// last (into one buffer allocated once), and both types through
// SaveTga to a file (wall-clock time, the file system included: a RAM disk
// where there is one, as for the road, so that the disk's own costs, such as
// discarding the blocks of the file each save replaces, stay out of it).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tga/rle/tga_rle_packetizer.h"
#include "tga/tga_encode.h"
#include "tga/tga_writer.h"

namespace {

constexpr int BENCH_SIZE = 2048;

// 0: noise (raw packets), 1: one colour (runs), 2: a sprite, flat
// transparent border around a banded interior (both, cut at every row).
std::vector<uint32_t> Picture(int kind) {
  std::vector<uint32_t> pixels(static_cast<size_t>(BENCH_SIZE) * BENCH_SIZE);
  std::mt19937 random(3);
  for (int r = 0; r < BENCH_SIZE; ++r)
    for (int c = 0; c < BENCH_SIZE; ++c) {
      uint32_t& p = pixels[static_cast<size_t>(r) * BENCH_SIZE + c];
      if (kind == 0) p = static_cast<uint32_t>(random());
      if (kind == 1) p = 0xFF336699u;
      if (kind == 2) {
        const bool border = c < 256 || r < 256 || c >= 1792 || r >= 1792;
        p = border ? 0u : 0xFF000000u | static_cast<uint32_t>(c / 7) << 8 | (r & 0xF0);
      }
    }
  return pixels;
}

const char* KindName(int kind) {
  static const char* names[] = {"noise", "flat", "sprite"};
  return names[kind];
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(BENCH_SIZE) * BENCH_SIZE / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TgaEncodeRle(benchmark::State& state) {
  const std::vector<uint32_t> pixels = Picture(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    TgaEncoded encoded{};
    if (TgaEncodeRle(BENCH_SIZE, BENCH_SIZE, pixels.data(), &encoded) != TGA_OK)
      state.SkipWithError("encode failed");
    bytes = encoded.size;
    benchmark::DoNotOptimize(encoded.data);
    TgaEncodedRelease(&encoded);
  }
  state.SetLabel(std::string(KindName(static_cast<int>(state.range(0)))) + ", " +
                 std::to_string(bytes) + " bytes");
  SetRate(state);
}
BENCHMARK(BM_TgaEncodeRle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Kernel k of the probed set's table, best first, the reference last.
void BM_TgaRlePacketizer(benchmark::State& state) {
  const auto kernels = TgaRlePacketizerKernelsFor(CpuFeaturesProbed());
  const size_t k = static_cast<size_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  if (k >= kernels.count) {
    state.SkipWithError("kernel not available");
    return;
  }
  const std::vector<uint32_t> pixels = Picture(kind);
  std::vector<uint8_t> out(TgaRleWorstCaseBytes(BENCH_SIZE, BENCH_SIZE));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes =
        kernels.entries[k].kernel(pixels.data(), BENCH_SIZE, BENCH_SIZE, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (bytes == 0) state.SkipWithError("packetizer refused the worst-case buffer");
  state.SetLabel(std::string(kernels.entries[k].name) + ", " + KindName(kind));
  SetRate(state);
}
BENCHMARK(BM_TgaRlePacketizer)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

std::filesystem::path SaveFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

void BM_SaveTga(benchmark::State& state) {
  const int rle = static_cast<int>(state.range(0));
  std::vector<uint32_t> pixels = Picture(static_cast<int>(state.range(1)));
  PixelImage image{BENCH_SIZE, BENCH_SIZE, pixels.data()};
  const std::string path =
      (SaveFolder() / ("quorvel_tga_bench_" + std::to_string(std::random_device{}()) + ".tga"))
          .string();
  // Timed by hand on the wall clock: Google Benchmark's rates divide by CPU
  // time otherwise, which leaves out the waits of the file system.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (SaveTga(&image, path.c_str(), rle) != TGA_OK) state.SkipWithError("save failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove(path);
  state.SetLabel(std::string(rle ? "type 10, " : "type 2, ") +
                 KindName(static_cast<int>(state.range(1))));
  SetRate(state);
}
BENCHMARK(BM_SaveTga)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
