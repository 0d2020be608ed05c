/*
 * Collects whichever of the three PNG resources exist into one icon, so an absent size is simply
 * skipped.
 */
#include "app/qt/window_icon.h"

#include <QFile>
#include <QString>

QIcon QuorvelWindowIcon() {
  QIcon icon;
  for (const char* name :
       {":/icons/quorvel-16.png", ":/icons/quorvel-32.png", ":/icons/quorvel-48.png"}) {
    const QString path = QString::fromLatin1(name);
    if (QFile::exists(path)) icon.addFile(path);
  }
  return icon;
}
