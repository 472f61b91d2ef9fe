#pragma once
#include <QGuiApplication>

namespace Vcl {

// Qt's offscreen and minimal platforms have no pointer to grab and no
// window shapes; what would be asked of them is only kept, not applied.
inline bool IsHeadlessPlatform() {
  static const bool headless = QGuiApplication::platformName() == "offscreen" ||
                               QGuiApplication::platformName() == "minimal";
  return headless;
}

}  // namespace Vcl
