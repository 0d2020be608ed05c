#include "app/file_selection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/file_names.h"

namespace {

// Length of the zero-terminated string at offset, or -1 when no zero byte
// comes before size: the string was cut off by the end of the buffer.
int64_t TerminatedLength(const char* buffer, size_t size, size_t offset) {
  if (offset >= size) return -1;
  const void* zero = std::memchr(buffer + offset, 0, size - offset);
  if (zero == nullptr) return -1;
  return static_cast<const char*>(zero) - (buffer + offset);
}

// File managers list names without regard to case; ties fall back to the
// bytes so that the order never depends on the listing's.
bool NameBefore(const std::string& a, const std::string& b) {
  const auto lowerLess = [](char x, char y) { return AsciiLower(x) < AsciiLower(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess)) return false;
  return a < b;
}

void AppendPngFilesOf(const std::string& folder, char separator, SelectionFolders* folders,
                      SelectedFileList* chosen) {
  std::vector<std::string> names;
  if (!folders->ListFiles(folder, &names)) return;
  std::erase_if(names, [](const std::string& name) { return !HasPngExtension(name); });
  std::sort(names.begin(), names.end(), NameBefore);
  const bool endsInSeparator = !folder.empty() && folder.back() == separator;
  for (const std::string& name : names) {
    std::string path = folder;
    if (!endsInSeparator) path += separator;
    chosen->push_back(path.append(name));
  }
}

}  // namespace

int SelectFilesParseBuffer(const char* buffer, size_t size, uint32_t fileOffset,
                           SelectedFileList* paths) {
  return SelectFilesParseAnswer(buffer, std::min(size, SELECT_FILES_BUFFER_SIZE), fileOffset,
                                paths);
}

int SelectFilesParseAnswer(const char* buffer, size_t size, uint32_t fileOffset,
                           SelectedFileList* paths) {
  if (buffer == nullptr || paths == nullptr) return SELECT_FILES_CANCELLED;

  const int64_t firstLength = TerminatedLength(buffer, size, 0);
  if (firstLength < 0) return SELECT_FILES_CANCELLED;

  SelectedFileList parsed;
  if (fileOffset < firstLength) {
    // One file: the first string is its full path.
    parsed.emplace_back(buffer, static_cast<size_t>(firstLength));
  } else {
    // Several files: the directory, then one name after another. A name that
    // ends exactly at the end of the buffer is complete; the missing empty
    // string behind it is taken as the end of the list.
    const std::string directory(buffer, static_cast<size_t>(firstLength));
    size_t offset = static_cast<size_t>(firstLength) + 1;
    while (offset < size) {
      const int64_t nameLength = TerminatedLength(buffer, size, offset);
      if (nameLength < 0) return SELECT_FILES_CANCELLED;
      if (nameLength == 0) break;
      std::string path;
      path.reserve(directory.size() + 1 + static_cast<size_t>(nameLength));
      path.append(directory).append(1, '\\').append(buffer + offset,
                                                    static_cast<size_t>(nameLength));
      parsed.push_back(std::move(path));
      offset += static_cast<size_t>(nameLength) + 1;
    }
  }
  *paths = std::move(parsed);
  return SELECT_FILES_OK;
}

int SelectFilesReplace(SelectedFileList* files, int dialogResult, SelectedFileList* chosen) {
  if (dialogResult != SELECT_FILES_OK || files == nullptr || chosen == nullptr) return dialogResult;
  *files = std::move(*chosen);
  chosen->clear();
  return dialogResult;
}

int SelectFilesFromPaths(std::span<const std::string> paths, char separator,
                         SelectionFolders* folders, SelectedFileList* chosen) {
  if (folders == nullptr || chosen == nullptr) return SELECT_FILES_CANCELLED;
  SelectedFileList found;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    if (folders->IsFolder(path)) {
      AppendPngFilesOf(path, separator, folders, &found);
    } else {
      found.push_back(path);
    }
  }
  if (found.empty()) return SELECT_FILES_CANCELLED;
  *chosen = std::move(found);
  return SELECT_FILES_OK;
}
