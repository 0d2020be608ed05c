// A whole file down the road: loaded from bytes, decoded, made a bitmap,
// imported, resized by both filters (every path against the reference) and
// written as both TGA types, each output checked against what went in. The decode and the rows,
// which run the fast paths, are checked against the reference paths as well,
// and the rows put straight into a pixel grid against the imported bitmap.
//
// The declared image size is capped before decoding, so that the fuzzer
// spends its time on the logic rather than on inflating gigabytes; the
// hostile-file unit tests cover the sizes beyond the cap.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_tga_reader.h"
#include "image/image_resize.h"
#include "image/pixel_image.h"
#include "image/pixel_image_owner.h"
#include "image/resize/resize_kernels.h"
#include "platform/platform_bitmap.h"
#include "platform/platform_heap.h"
#include "platform/platform_message.h"
#include "png/png_bitmap_layout.h"
#include "png/png_decode_with.h"
#include "png/png_decoder_owner.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "png/png_rows32.h"
#include "png/rows/png_row_walk.h"
#include "tga/tga_encode.h"
#include "tga/tga_writer.h"

namespace {

// 2048 x 2048, the largest size the resamplers are asked for: big enough for
// every code path, small enough for hundreds of runs a second.
constexpr uint64_t FUZZ_MAX_PIXELS = uint64_t{1} << 22;
// The resamplers are held against one another at every kernel, which for a
// tall or wide image and a large target takes seconds under the sanitizers:
// only pictures up to this many pixels are resized, so that no unit is slow.
constexpr uint64_t FUZZ_MAX_RESIZED_PIXELS = uint64_t{1} << 16;

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "fuzz_png_road: %s\n", what);
  abort();
}

void Silence(void*, PlatformWindow, const char*, const char*, PlatformMessageIcon) {}

class BitmapOwner {
 public:
  explicit BitmapOwner(PlatformBitmap bitmap) : bitmap_(bitmap) {}
  ~BitmapOwner() { PlatformDeleteBitmap(bitmap_); }
  PlatformBitmap get() const { return bitmap_; }
  BitmapOwner(const BitmapOwner&) = delete;
  BitmapOwner& operator=(const BitmapOwner&) = delete;

 private:
  PlatformBitmap bitmap_;
};

// The file WriteTga writes into: a memory file, emptied for every write.
int MemoryFile() {
  static const int fd = memfd_create("fuzz_png_road", 0);
  if (fd < 0) Fault("no memory file");
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) Fault("memory file not emptied");
  return fd;
}

std::vector<uint8_t> MemoryFileBytes(int fd) {
  const off_t size = lseek(fd, 0, SEEK_END);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (pread(fd, bytes.data(), bytes.size(), 0) != size) Fault("memory file not read back");
  return bytes;
}

void CheckHeader(const uint8_t* header, uint8_t type, const PixelImage& image) {
  uint8_t expected[TGA_HEADER_SIZE] = {};
  expected[2] = type;
  expected[12] = static_cast<uint8_t>(image.width);
  expected[13] = static_cast<uint8_t>(image.width >> 8);
  expected[14] = static_cast<uint8_t>(image.height);
  expected[15] = static_cast<uint8_t>(image.height >> 8);
  expected[16] = 32;
  if (std::memcmp(header, expected, TGA_HEADER_SIZE) != 0) Fault("TGA header differs");
}

// Both TGA types of the image, through WriteTga into a file, read back and
// compared with the image's pixels.
void CheckTgaOutputs(const PixelImage& image) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const auto* pixelBytes = reinterpret_cast<const uint8_t*>(image.pixels);

  int fd = MemoryFile();
  if (WriteTga(0, fd, image.width, image.height, image.pixels) != TGA_OK) Fault("type 2 failed");
  std::vector<uint8_t> file = MemoryFileBytes(fd);
  if (file.size() != TGA_HEADER_SIZE + 4 * count) Fault("type 2 size");
  CheckHeader(file.data(), 2, image);
  if (std::memcmp(file.data() + TGA_HEADER_SIZE, pixelBytes, 4 * count) != 0) {
    Fault("type 2 pixels differ");
  }

  fd = MemoryFile();
  if (WriteTga(1, fd, image.width, image.height, image.pixels) != TGA_OK) Fault("type 10 failed");
  file = MemoryFileBytes(fd);
  if (file.size() < TGA_HEADER_SIZE) Fault("type 10 size");
  CheckHeader(file.data(), 10, image);
  std::vector<uint32_t> decoded;
  if (!FuzzReadTgaPackets(file.data() + TGA_HEADER_SIZE, file.size() - TGA_HEADER_SIZE, image.width,
                          image.height, &decoded) ||
      std::memcmp(decoded.data(), image.pixels, 4 * count) != 0) {
    Fault("type 10 does not read back to the pixels");
  }
}

void CheckResized(const PixelImage& image, int16_t width, int16_t height) {
  // With memory to spare a resize always reaches its target size.
  if (image.width != width || image.height != height || !image.pixels) Fault("resize size");
  CheckTgaOutputs(image);
}

// A copy of image's pixels in a grid of its own.
void CopyInto(PixelImageOwner* copy, const PixelImage& image) {
  if (!PixelImageAllocate(copy->get(), image.width, image.height)) Fault("no copy");
  std::memcpy(copy->get()->pixels, image.pixels,
              static_cast<size_t>(image.width) * image.height * 4);
}

// Every kernel the processor runs gives the resized bytes of the reference.
void CheckResizeKernels(const PixelImage& source, const PixelImage& resized,
                        ResizeKernels (*kernelsFor)(CpuFeatures)) {
  const size_t resizedBytes = static_cast<size_t>(resized.width) * resized.height * 4;
  // The probed set's table holds every kernel this machine runs, the
  // reference last; the first, the best, made `resized` itself.
  const ResizeKernels kernels = kernelsFor(CpuFeaturesProbed());
  for (const auto* entry = kernels.begin() + 1; entry < kernels.end(); ++entry) {
    PixelImageOwner copy;
    CopyInto(&copy, source);
    ResizeWithKernel(copy.get(), resized.width, resized.height, entry->kernel);
    if (copy.get()->width != resized.width || copy.get()->height != resized.height ||
        std::memcmp(copy.get()->pixels, resized.pixels, resizedBytes) != 0) {
      Fault("a resize kernel differs from the best one");
    }
  }
}

// The road from the bitmap on. Bitmaps of other bit counts are refused by
// the import, with its message.
void ConvertBitmap(PlatformBitmap bitmap, const PngDecoder& decoder, int16_t targetWidth,
                   int16_t targetHeight) {
  PixelImageOwner image;
  const int imported = ImportBitmap(image.get(), bitmap);
  const bool rgba = decoder.colorType == 6;
  if (!rgba) {
    if (imported != IMPORT_ERROR_BIT_COUNT) Fault("a bitmap that is not 32-bit was imported");
    return;
  }
  if (decoder.width > 32767 || decoder.height > 32767) {
    if (imported != IMPORT_ERROR_OUT_OF_MEMORY) Fault("an oversized bitmap was imported");
    return;
  }
  if (imported != IMPORT_OK) Fault("import failed");
  if (static_cast<uint32_t>(image.get()->width) != decoder.width ||
      static_cast<uint32_t>(image.get()->height) != decoder.height) {
    Fault("imported size differs");
  }
  CheckTgaOutputs(*image.get());
  if (uint64_t{decoder.width} * decoder.height > FUZZ_MAX_RESIZED_PIXELS) return;

  PixelImageOwner copy;
  CopyInto(&copy, *image.get());
  ResizeBilinear(copy.get(), targetWidth, targetHeight);
  CheckResized(*copy.get(), targetWidth, targetHeight);
  CheckResizeKernels(*image.get(), *copy.get(), ResizeBilinearKernelsFor);
  PixelImageOwner averaged;
  CopyInto(&averaged, *image.get());
  ResizeAreaAverage(averaged.get(), targetWidth, targetHeight);
  CheckResized(*averaged.get(), targetWidth, targetHeight);
  CheckResizeKernels(*image.get(), *averaged.get(), ResizeAreaAverageKernelsFor);
}

// The resize target from the file's last bytes (the IEND CRC of most files):
// mostly both sides 2..32, so both shrinking and enlarging happen quickly;
// sometimes one side anywhere up to 2048 and the other 2..9, for the large
// ratios at a few thousand pixels.
void TargetSize(const uint8_t* data, size_t size, int16_t* width, int16_t* height) {
  const uint32_t a = data[size - 1];
  const uint32_t b = data[size - 2];
  const uint32_t mode = size >= 4 ? data[size - 3] & 3u : 0;
  const uint32_t wide = size >= 4 ? (a | uint32_t{data[size - 4]} << 8) % 2047 : 0;
  uint32_t w = 2 + a % 31;
  uint32_t h = 2 + b % 31;
  if (mode == 2) {
    w = 2 + wide;
    h = 2 + b % 8;
  } else if (mode == 3) {
    w = 2 + b % 8;
    h = 2 + wide;
  }
  *width = static_cast<int16_t>(w);
  *height = static_cast<int16_t>(h);
}

// PngDecode runs the fast inflate; the reference inflate on a record of its
// own must decide the same and give the same bytes.
void CheckReferenceDecode(const uint8_t* data, size_t size, const PngDecoder& fast, int decoded) {
  PngDecoderOwner record;
  PngDecoder* reference = record.get();
  if (!PngLoadMemory(reference, data, static_cast<uint32_t>(size))) Fault("second load failed");
  const int ok = PngDecodeWith(reference, PngInflate);
  if (ok != decoded || reference->error != fast.error) Fault("the inflates decide otherwise");
  if (ok && (reference->rawSize != fast.rawSize ||
             std::memcmp(reference->rawData, fast.rawData, fast.rawSize) != 0)) {
    Fault("the inflates' bytes differ");
  }
}

// PngCreateBitmap runs the fast row routines; the reference routines into a
// cleared block of the bitmap's size must decide the same and give the same
// bytes.
void CheckReferenceRows(const PngDecoder& decoder, const PlatformBitmapDescription* fast) {
  PlatformBitmapInfo info;
  uint32_t format = 0;
  PngBuildBitmapInfo(&decoder, &info, &format);
  const uint64_t stride = PngBitmapStride(decoder.width, info.bmiHeader.biBitCount);
  const uint64_t bytes = stride * decoder.height;
  if (bytes > 0xFFFFFFFFu) return;  // refused before any row is made
  std::vector<uint8_t> rows(static_cast<size_t>(bytes), 0);
  const int ok = PngUnfilterRowsReference(&decoder, rows.data(), format);
  if (ok != (fast != nullptr)) Fault("the row routines decide otherwise");
  if (ok && std::memcmp(rows.data(), fast->bmBits, rows.size()) != 0) {
    Fault("the row routines' bytes differ");
  }
}

uint8_t* AcquireGrid(void* context, uint32_t width, uint32_t height, ptrdiff_t* pitch) {
  auto* image = static_cast<PixelImage*>(context);
  if (width > 32767 || height > 32767 ||
      !PixelImageAllocate(image, static_cast<int16_t>(width), static_cast<int16_t>(height))) {
    return nullptr;
  }
  *pitch = -static_cast<ptrdiff_t>(width) * 4;
  return reinterpret_cast<uint8_t*>(image->pixels + size_t{height - 1} * width);
}

bool SameGrid(const PixelImage& a, const PixelImage& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.width) * a.height * 4) == 0;
}

// PngDecodeRows32 into a bottom-up grid gives what the bitmap and its import
// give: the default bitmap for RGBA only, PngCreateBitmap32's for every type.
void CheckGridRows(PngDecoder* decoder) {
  for (int allTypes = 0; allTypes <= 1; ++allTypes) {
    PixelImageOwner expected;
    const BitmapOwner bitmap(allTypes ? PngCreateBitmap32(decoder, nullptr)
                                      : PngCreateBitmap(decoder, nullptr, PNG_FORMAT_DEFAULT, 0));
    const bool imported =
        bitmap.get() != nullptr && ImportBitmap(expected.get(), bitmap.get()) == IMPORT_OK;
    PixelImageOwner grid;
    const int ok = PngDecodeRows32(decoder, {AcquireGrid, grid.get()}, allTypes);
    if ((ok != 0) != imported) Fault("the grid rows decide otherwise than the import");
    if (!ok) continue;
    if (!SameGrid(*expected.get(), *grid.get()))
      Fault("the grid rows differ from the imported bitmap");
  }
}

// The decode and the grid rows in one step, in bands of a small block and
// of the product's, give what the two steps give, failures included.
void CheckOneStep(const uint8_t* data, size_t size) {
  for (int allTypes = 0; allTypes <= 1; ++allTypes) {
    for (const size_t blockBytes : {size_t{0}, PNG_BAND_BLOCK_BYTES}) {
      PngDecoderOwner two;
      PngDecoderOwner one;
      PngLoadMemory(two.get(), data, static_cast<uint32_t>(size));
      PngLoadMemory(one.get(), data, static_cast<uint32_t>(size));
      PixelImageOwner twoGrid;
      PixelImageOwner oneGrid;
      const int a = PngDecode(two.get()) &&
                    PngDecodeRows32(two.get(), {AcquireGrid, twoGrid.get()}, allTypes);
      const int b = PngDecodeIntoRows32With(one.get(), {AcquireGrid, oneGrid.get()}, allTypes,
                                            PngInflateFast, PngRowPathBest(), blockBytes);
      if (a != b || two.get()->error != one.get()->error || two.get()->state != one.get()->state)
        Fault("the one-step decode ends otherwise than the two steps");
      if (a && !SameGrid(*twoGrid.get(), *oneGrid.get()))
        Fault("the one-step decode's rows differ from the two steps'");
    }
  }
}

void RunRoad(const uint8_t* data, size_t size) {
  PngDecoderOwner record;
  PngDecoder* decoder = record.get();
  if (!PngLoadMemory(decoder, data, static_cast<uint32_t>(size))) {
    if (decoder->error == 0 || decoder->state != PNG_STATE_EMPTY || decoder->fileLoaded != 0) {
      Fault("failed load left the record wrong");
    }
    return;
  }
  if (static_cast<uint64_t>(decoder->width) * decoder->height > FUZZ_MAX_PIXELS) return;
  CheckOneStep(data, size);

  const int decoded = PngDecode(decoder);
  CheckReferenceDecode(data, size, *decoder, decoded);
  if (!decoded) {
    if ((decoder->error != PNG_ERROR_CORRUPT && decoder->error != PNG_ERROR_OUT_OF_MEMORY) ||
        decoder->state != PNG_STATE_LOADED || decoder->rawData != nullptr) {
      Fault("failed decode left the record wrong");
    }
    return;
  }
  if (decoder->state != PNG_STATE_DECODED || decoder->rawSize != PngRawSize(decoder)) {
    Fault("decoded record has the wrong size");
  }

  PlatformBitmap bitmap = PngCreateBitmap(decoder, nullptr, PNG_FORMAT_DEFAULT, 0);
  BitmapOwner owner(bitmap);
  PlatformBitmapDescription description{};
  if (bitmap && (!PlatformDescribeBitmap(bitmap, &description) ||
                 static_cast<uint32_t>(description.bmWidth) != decoder->width ||
                 static_cast<uint32_t>(description.bmHeight) != decoder->height)) {
    Fault("bitmap size differs from the header");
  }
  CheckReferenceRows(*decoder, bitmap ? &description : nullptr);
  if (!bitmap) return;

  int16_t targetWidth = 0;
  int16_t targetHeight = 0;
  TargetSize(data, size, &targetWidth, &targetHeight);
  ConvertBitmap(bitmap, *decoder, targetWidth, targetHeight);
  CheckGridRows(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (PlatformSetMessageBoxHandler(Silence, nullptr), true);
  (void)silenced;
  if (size < 2 || size > 0xFFFFFFFFu) return 0;
  const long live = PlatformHeapLiveBlocks();
  RunRoad(data, size);
  if (PlatformHeapLiveBlocks() != live) Fault("heap blocks left behind");
  return 0;
}
