// The decoder record's lifecycle and the loading of a file into it.

#include <cstring>

#include "platform/platform_file.h"
#include "platform/platform_heap.h"
#include "png/png_chunks.h"
#include "png/png_load_memory.h"
#include "png/png_work_memory.h"

namespace {

// Closes the file exactly once, on whatever path the load leaves by.
class FileCloser {
 public:
  explicit FileCloser(PlatformFile file) : file_(file) {}
  ~FileCloser() { PlatformCloseFile(file_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  PlatformFile file_;
};

int Fail(PngDecoder* decoder, uint32_t error) {
  decoder->error = error;
  return 0;
}

bool RecordIsEmpty(const PngDecoder* decoder) {
  return decoder->state == PNG_STATE_EMPTY && decoder->fileLoaded == 0;
}

// The record takes `buffer` (fileSize bytes, already filled) and walks its
// chunks. A rejected file is freed again and the record stays empty.
int AdoptFile(PngDecoder* decoder, uint8_t* buffer) {
  decoder->fileData = buffer;
  decoder->cursor = buffer;
  decoder->fileLoaded = 1;
  if (!PngParseChunks(decoder)) {
    decoder->fileLoaded = 0;
    PngFree(buffer);
    return 0;
  }
  decoder->state = PNG_STATE_LOADED;
  return 1;
}

}  // namespace

void* PngAlloc(size_t bytes) {
  return PlatformHeapAlloc(bytes);
}

void PngFree(void* block) {
  PlatformHeapFree(block);
}

void PngZeroFill(void* start, size_t count) {
  // The bytes of words then a tail, at the library's speed: the rest of a
  // short stream's rawData may be gigabytes.
  if (count != 0) std::memset(start, 0, count);
}

void PngGiveBackFile(PngDecoder* decoder) {
  if (decoder->fileLoaded == 1) PngFree(decoder->fileData);
  decoder->fileData = nullptr;
  decoder->fileLoaded = 0;
  PngForgetChunks(decoder);
}

int PngInit(PngDecoder* decoder) {
  PngZeroFill(decoder, sizeof(PngDecoder));
  return 1;
}

int PngRelease(PngDecoder* decoder) {
  if (decoder->fileLoaded == 1 && decoder->fileData) PngFree(decoder->fileData);
  if (decoder->state == PNG_STATE_DECODED && decoder->rawData) PngFree(decoder->rawData);
  PngZeroFill(decoder, sizeof(PngDecoder));
  return 1;
}

int PngLoadFile(PngDecoder* decoder, const char* path) {
  if (!RecordIsEmpty(decoder)) return Fail(decoder, PNG_ERROR_ALREADY_LOADED);
  decoder->error = 0;

  PlatformFile file = PlatformOpenFileForRead(path);
  if (file == PLATFORM_INVALID_FILE) return Fail(decoder, PNG_ERROR_FILE_IO);
  FileCloser closer(file);

  uint32_t size = 0;
  if (!PlatformGetFileSize(file, &size)) return Fail(decoder, PNG_ERROR_FILE_IO);
  decoder->fileSize = size;

  auto* buffer = static_cast<uint8_t*>(PngAlloc(size));
  if (!buffer) return Fail(decoder, PNG_ERROR_OUT_OF_MEMORY);

  // A read that delivers fewer bytes than the size promised (the file shrank
  // between the two calls) would leave the end of the buffer uninitialised,
  // so it fails like a refused read.
  uint32_t bytesRead = 0;
  if (!PlatformReadFile(file, buffer, size, &bytesRead) || bytesRead != size) {
    PngFree(buffer);
    return Fail(decoder, PNG_ERROR_FILE_IO);
  }
  return AdoptFile(decoder, buffer);
}

int PngLoadMemory(PngDecoder* decoder, const uint8_t* data, uint32_t size) {
  if (!RecordIsEmpty(decoder)) return Fail(decoder, PNG_ERROR_ALREADY_LOADED);
  decoder->error = 0;
  decoder->fileSize = size;

  auto* buffer = static_cast<uint8_t*>(PngAlloc(size));
  if (!buffer) return Fail(decoder, PNG_ERROR_OUT_OF_MEMORY);
  if (size != 0) std::memcpy(buffer, data, size);
  return AdoptFile(decoder, buffer);
}
