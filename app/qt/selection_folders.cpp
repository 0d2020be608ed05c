#include "app/qt/selection_folders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString DecodedPath(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace

bool QtSelectionFolders::IsFolder(const std::string& path) {
  return QFileInfo(DecodedPath(path)).isDir();
}

bool QtSelectionFolders::ListFiles(const std::string& folder, std::vector<std::string>* names) {
  const QDir dir(DecodedPath(folder));
  if (!dir.exists() || !dir.isReadable()) return false;
  // Files and links to files; hidden files stay out, as the file dialog
  // does not show them either.
  for (const QString& name : dir.entryList(QDir::Files, QDir::NoSort)) {
    names->push_back(QFile::encodeName(name).toStdString());
  }
  return true;
}
