/*
 * Converts between the wide paths Windows hands out and the narrow code-page strings the shell
 * keeps. Dropped files, command-line arguments and folder entries all pass through AppendNarrow,
 * which leaves out a name the code page cannot spell. The folder queries go the other way,
 * widening a narrow path before asking the file system.
 */
#include "app/win32/win32_paths.h"

#include <shellapi.h>

namespace {

// The reverse conversion; false when the text is not valid in the code page.
bool WidePath(const std::string& narrow, std::wstring* wide) {
  // A source length of -1 makes the count include the terminating null: "C:\a" gives 5, and the
  // final resize cuts the string back to 4.
  const int length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, nullptr, 0);
  if (length <= 0) return false;
  wide->assign(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, wide->data(), length);
  wide->resize(static_cast<size_t>(length - 1));
  return true;
}

void AppendNarrow(const wchar_t* wide, std::vector<std::string>* paths) {
  std::string narrow;
  if (Win32NarrowPath(wide, &narrow) && !narrow.empty()) paths->push_back(std::move(narrow));
}

}  // namespace

bool Win32NarrowPath(const wchar_t* wide, std::string* narrow) {
  // UTF-8 as the system code page spells every name and takes no flags.
  const bool utf8 = GetACP() == CP_UTF8;
  // Without this flag a character could turn into a similar-looking one, and the result would name
  // a different file.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  // For UTF-8 the call fails if it is given this pointer, so null is passed and lossy stays false.
  BOOL* lossyOut = utf8 ? nullptr : &lossy;
  const int length = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, lossyOut);
  if (length <= 0 || lossy) return false;
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide, -1, text.data(), length, nullptr, lossyOut);
  if (lossy) return false;
  text.resize(static_cast<size_t>(length - 1));
  *narrow = std::move(text);
  return true;
}

// The handle stays open here; the caller releases it with DragFinish.
std::vector<std::string> Win32DroppedPaths(HDROP drop) {
  std::vector<std::string> paths;
  // Index 0xFFFFFFFF asks for the number of files.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  paths.reserve(count);
  std::wstring wide;
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    // The length reported leaves out the terminating null, which the buffer must hold too.
    wide.assign(length + 1, L'\0');
    if (DragQueryFileW(drop, i, wide.data(), length + 1) == 0) continue;
    AppendNarrow(wide.c_str(), &paths);
  }
  return paths;
}

std::vector<std::string> Win32CommandLinePaths() {
  std::vector<std::string> paths;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return paths;
  std::wstring full;
  // Argument 0 is the program itself.
  for (int i = 1; i < count; ++i) {
    const DWORD needed = GetFullPathNameW(arguments[i], 0, nullptr, nullptr);
    if (needed == 0) continue;
    full.assign(needed, L'\0');
    const DWORD written = GetFullPathNameW(arguments[i], needed, full.data(), nullptr);
    // On success the length comes back without the null, so it is below needed; anything else
    // means the path did not fit.
    if (written == 0 || written >= needed) continue;
    AppendNarrow(full.c_str(), &paths);
  }
  LocalFree(arguments);
  return paths;
}

bool Win32SelectionFolders::IsFolder(const std::string& path) {
  std::wstring wide;
  if (!WidePath(path, &wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32SelectionFolders::ListFiles(const std::string& folder, std::vector<std::string>* names) {
  std::wstring pattern;
  if (!WidePath(folder, &pattern)) return false;
  // "C:\pics" becomes "C:\pics\*", while "C:\" gets no second backslash.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  // What the open-file dialog does not show is not picked up either.
  constexpr DWORD SKIPPED =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    // Adds bare names without the folder.
    if ((entry.dwFileAttributes & SKIPPED) == 0) AppendNarrow(entry.cFileName, names);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}
