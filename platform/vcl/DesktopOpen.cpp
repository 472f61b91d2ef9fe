/*
 * Turns a path's raw bytes into a file URL for the desktop to open.
 */
#include "platform/vcl/DesktopOpen.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace Vcl {

bool OpenDocument(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace Vcl
