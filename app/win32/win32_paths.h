#pragma once

// Paths that reach the Windows program from outside its file dialog: files
// dropped on the window, names on the command line, the entries of a dropped
// folder. The system gives them in UTF-16; the shell keeps narrow strings in
// the system code page, so each is converted, and a name that code page
// cannot spell is left out rather than turned into the name of some other
// file by a best-fit guess.

#include <windows.h>

#include <string>
#include <vector>

#include "app/file_selection.h"

// The narrow form of a UTF-16 path; false when the code page cannot hold it.
bool Win32NarrowPath(const wchar_t* wide, std::string* narrow);

// The files of a drop, in the order the drop lists them. Does not release
// the drop handle.
std::vector<std::string> Win32DroppedPaths(HDROP drop);

// The program's arguments after its own name, each made a full path against
// the current folder (the open-file dialog may change that folder later).
std::vector<std::string> Win32CommandLinePaths();

// Folders and their files through the wide file-system calls.
class Win32SelectionFolders final : public SelectionFolders {
 public:
  bool IsFolder(const std::string& path) override;
  bool ListFiles(const std::string& folder, std::vector<std::string>* names) override;
};
