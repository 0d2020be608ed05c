#pragma once

// The list of selected files: the answer of a multi-select open-file dialog
// turned into full paths, and the rule by which it replaces the list.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/shell_state.h"

inline constexpr int SELECT_FILES_OK = 0;         // the list was refilled
inline constexpr int SELECT_FILES_CANCELLED = 1;  // cancelled or failed; the list is untouched

// The selection buffer handed to the open-file dialog, its initial text, and
// the one filter entry offered ("png files", pattern "*.png").
inline constexpr size_t SELECT_FILES_BUFFER_SIZE = 3260;
inline constexpr const char* SELECT_FILES_INITIAL_NAME = "*.png";
inline constexpr char SELECT_FILES_FILTER_LABEL[] = "png files";
inline constexpr char SELECT_FILES_FILTER_PATTERN[] = "*.png";

// The same entry as the Win32 open-file dialog takes its filter list: label
// and pattern as zero-terminated strings, then the empty string that ends
// the list. The pattern is given: an entry with an empty one lists every
// file, whatever its label says.
inline constexpr auto SELECT_FILES_FILTER = [] {
  std::array<char, sizeof SELECT_FILES_FILTER_LABEL + sizeof SELECT_FILES_FILTER_PATTERN + 1>
      list{};
  auto pattern = std::copy(std::begin(SELECT_FILES_FILTER_LABEL),
                           std::end(SELECT_FILES_FILTER_LABEL), list.begin());
  std::copy(std::begin(SELECT_FILES_FILTER_PATTERN), std::end(SELECT_FILES_FILTER_PATTERN),
            pattern);
  return list;
}();

// Parses an explorer-style multi-select answer of size bytes (at most
// SELECT_FILES_BUFFER_SIZE are looked at). fileOffset is the dialog's offset
// of the first file name (nFileOffset):
//   one file:      "C:\a\b.png\0"            fileOffset inside the string
//   several files: "C:\a\0x.png\0y.png\0\0"  fileOffset past the directory
// For several files each path is directory + "\" + name, the separator
// added whatever the directory ends with; an empty name ends the list, and so
// does the end of the buffer after a complete name. A string that runs into
// the end of the buffer without its zero byte is a cut-off answer: the
// result is SELECT_FILES_CANCELLED and paths is left as it was. On
// SELECT_FILES_OK paths holds exactly the parsed paths.
int SelectFilesParseBuffer(const char* buffer, size_t size, uint32_t fileOffset,
                           SelectedFileList* paths);

// The same answer in a buffer of any size: all size bytes are looked at.
// The Windows program grows its buffer when a selection does not fit.
int SelectFilesParseAnswer(const char* buffer, size_t size, uint32_t fileOffset,
                           SelectedFileList* paths);

// A successful selection replaces files as a whole by chosen (which is left
// empty); any other result keeps files. Returns dialogResult.
int SelectFilesReplace(SelectedFileList* files, int dialogResult, SelectedFileList* chosen);

// What turning dropped or named paths into a selection needs to know of the
// file system. Each front-end answers with its own platform's calls.
class SelectionFolders {
 public:
  virtual ~SelectionFolders() = default;
  // True when path names a folder; false for a file or nothing at all.
  virtual bool IsFolder(const std::string& path) = 0;
  // The names of the visible files directly in folder (no folders, no
  // hidden or system files), in any order. False when it cannot be read.
  virtual bool ListFiles(const std::string& folder, std::vector<std::string>* names) = 0;
};

// Paths dropped on the window or named on the command line, as a selection:
// a path that is not a folder is taken as given, as a name typed into the
// open-file dialog would be; a folder gives the files in it whose names end
// in ".png" (any case), sorted by name, its own folders not entered. Folder
// and name are joined with separator, which is not doubled behind a folder
// that already ends in one. Returns SELECT_FILES_OK with chosen holding the
// paths in order, or SELECT_FILES_CANCELLED, chosen untouched, when nothing
// was found, so that an empty drop keeps the list as a cancel does.
int SelectFilesFromPaths(std::span<const std::string> paths, char separator,
                         SelectionFolders* folders, SelectedFileList* chosen);
