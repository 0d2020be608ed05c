#pragma once

// Folders and their files as the selection sees them, through Qt's file
// system calls; paths are the shell's narrow strings in the file-name
// encoding (QFile::encodeName).

#include "app/file_selection.h"

class QtSelectionFolders final : public SelectionFolders {
 public:
  bool IsFolder(const std::string& path) override;
  bool ListFiles(const std::string& folder, std::vector<std::string>* names) override;
};
