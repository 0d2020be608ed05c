// Import and resampling throughput, in megapixels per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "image/image_resize.h"
#include "image/pixel_image.h"
#include "image/resize/resize_kernels.h"
#include "platform/platform_bitmap.h"

namespace {

// A picture with smooth areas, edges and noise, so that neither filter meets
// only one kind of content.
void FillPicture(uint32_t* pixels, int width, int height) {
  std::mt19937 random(1);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const uint32_t noise = random() & 0x0F0F0F0Fu;
      const uint32_t base = static_cast<uint32_t>(
          (c * 255 / width) << 16 | (r * 255 / height) << 8 | ((c ^ r) & 0x40) | 0xFF000000u);
      pixels[static_cast<size_t>(r) * width + c] = base ^ noise;
    }
}

// A sprite: an opaque disc of the picture on fully transparent pixels that
// keep a colour, so that about half the target pixels see nothing visible.
void FillSprite(uint32_t* pixels, int width, int height) {
  FillPicture(pixels, width, height);
  const double cx = width / 2.0, cy = height / 2.0,
               radius = 0.4 * (width < height ? width : height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if ((c - cx) * (c - cx) + (r - cy) * (r - cy) > radius * radius)
        pixels[static_cast<size_t>(r) * width + c] &= 0x00FFFFFFu;
}

void SetRate(benchmark::State& state, double pixels, const char* name) {
  state.counters[name] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImportBitmap(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  PlatformBitmapInfo info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  PlatformBitmap bitmap = PlatformCreateDibSection(nullptr, &info, &bits);
  if (!bitmap) {
    state.SkipWithError("no bitmap");
    return;
  }
  FillPicture(static_cast<uint32_t*>(bits), size, size);
  PixelImage image{};
  for (auto _ : state) {
    if (ImportBitmap(&image, bitmap) != IMPORT_OK) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image.pixels);
  }
  SetRate(state, static_cast<double>(size) * size, "MP/s");
  PixelImageRelease(&image);
  PlatformDeleteBitmap(bitmap);
}
BENCHMARK(BM_ImportBitmap)->Arg(2048)->Unit(benchmark::kMillisecond);

template <void (*Resize)(PixelImage*, int16_t, int16_t),
          void (*Fill)(uint32_t*, int, int) = FillPicture>
void BM_Resize(benchmark::State& state) {
  const auto source = static_cast<int16_t>(state.range(0));
  const auto target = static_cast<int16_t>(state.range(1));
  PixelImage original{};
  PixelImageAllocate(&original, source, source);
  Fill(original.pixels, source, source);
  const size_t bytes = static_cast<size_t>(source) * source * 4;
  PixelImage image{};
  for (auto _ : state) {
    state.PauseTiming();
    PixelImageAllocate(&image, source, source);
    memcpy(image.pixels, original.pixels, bytes);
    state.ResumeTiming();
    Resize(&image, target, target);
    benchmark::DoNotOptimize(image.pixels);
  }
  SetRate(state, static_cast<double>(target) * target, "target MP/s");
  SetRate(state, static_cast<double>(source) * source, "source MP/s");
  PixelImageRelease(&image);
  PixelImageRelease(&original);
}

// memcpy of a square image's bytes into a newly allocated image, the
// previous copy freed first: what a resize costs at least, as it frees the
// source and fills a new buffer. The report sets each resize beside the copy
// of its source and of its result.
void BM_CopyImage(benchmark::State& state) {
  const auto size = static_cast<int16_t>(state.range(0));
  PixelImage original{};
  PixelImageAllocate(&original, size, size);
  FillPicture(original.pixels, size, size);
  const size_t bytes = static_cast<size_t>(size) * size * 4;
  PixelImage copy{};
  for (auto _ : state) {
    PixelImageAllocate(&copy, size, size);
    memcpy(copy.pixels, original.pixels, bytes);
    benchmark::DoNotOptimize(copy.pixels);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  PixelImageRelease(&copy);
  PixelImageRelease(&original);
}
BENCHMARK(BM_CopyImage)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

void Sizes(benchmark::internal::Benchmark* b) {
  // 2047 -> 2048 is the largest target with every weight fractional; at the
  // same size both filters give the source itself.
  b->Args({1024, 2048})
      ->Args({2047, 2048})
      ->Args({2048, 2048})
      ->Args({4096, 2048})
      ->Args({4096, 512});
  b->Unit(benchmark::kMillisecond);
}
// The resamplers as the converter runs them (the best kernel this processor
// has), then their reference forms, one target pixel at a time.
BENCHMARK(BM_Resize<ResizeBilinear>)->Name("BM_ResizeBilinear")->Apply(Sizes);
BENCHMARK(BM_Resize<ResizeAreaAverage>)->Name("BM_ResizeAreaAverage")->Apply(Sizes);
BENCHMARK(BM_Resize<ResizeBilinear, FillSprite>)
    ->Name("BM_ResizeBilinearSprite")
    ->Args({1024, 2048})
    ->Args({4096, 512})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize<ResizeAreaAverage, FillSprite>)
    ->Name("BM_ResizeAreaAverageSprite")
    ->Args({1024, 2048})
    ->Args({4096, 512})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize<ResizeBilinearReference>)->Name("BM_ResizeBilinearReference")->Apply(Sizes);
BENCHMARK(BM_Resize<ResizeAreaAverageReference>)
    ->Name("BM_ResizeAreaAverageReference")
    ->Apply(Sizes);

}  // namespace
