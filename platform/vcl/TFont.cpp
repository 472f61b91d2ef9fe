/*
 * Describes a font in VCL terms and builds a QFont from it on request. The setters report through
 * OnChange when a value really changes; points and pixels convert at a fixed 96 per inch.
 */
#include "platform/vcl/TFont.h"

#include <cmath>

namespace Vcl {

namespace {
// Screen resolution the point sizes assume.
constexpr int kPixelsPerInch = 96;

void InstallSubstitutionsOnce() {
  // The static initializer runs once, on the first ToQFont.
  static const bool done = [] {
    const QStringList latin = {"DejaVu Sans", "Noto Sans", "Liberation Sans"};
    const QStringList ming = {"Noto Sans CJK TC", "Noto Serif CJK TC", "Noto Sans CJK SC"};
    QFont::insertSubstitutions("Tahoma", latin + ming);
    QFont::insertSubstitutions("MS Sans Serif", latin);
    for (const char* n : {"細明體", "新細明體", "MingLiU", "PMingLiU"})
      QFont::insertSubstitutions(QString::fromUtf8(n), ming);
    return true;
  }();
  (void)done;
}
}  // namespace

TFont::TFont() = default;

// Copies the description but not OnChange, and reports a change even when the values were equal; a
// source of another type is ignored.
void TFont::Assign(const TPersistent* Source) {
  if (auto* f = dynamic_cast<const TFont*>(Source)) {
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    Changed();
  }
}

void TFont::SetName(const QString& v) { if (v != FName) { FName = v; Changed(); } }
void TFont::SetHeight(int v) { if (v != FHeight) { FHeight = v; Changed(); } }
// Size 8 is stored as height -11 (10.67 rounded), and -11 reads back as 8.25, rounded to 8. A
// positive cell height gives a negative size.
int TFont::Size() const { return -static_cast<int>(std::lround(FHeight * 72.0 / kPixelsPerInch)); }
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * double(kPixelsPerInch) / 72.0))); }
void TFont::SetColor(TColor v) { if (v != FColor) { FColor = v; Changed(); } }
void TFont::SetStyle(TFontStyles v) { if (v != FStyle) { FStyle = v; Changed(); } }
void TFont::SetCharset(TFontCharset v) { if (v != FCharset) { FCharset = v; Changed(); } }

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

QFont TFont::ToQFont() const {
  InstallSubstitutionsOnce();
  QFont f(FName);
  // A cell height holds some leading above the characters.
  int px = FHeight < 0 ? -FHeight : std::max(1, static_cast<int>(std::lround(FHeight * 0.8)));
  // Qt takes no pixel size below 1, so height 0 becomes 1; a cell height of 20 gives 16.
  f.setPixelSize(std::max(1, px));
  f.setBold(FStyle & fsBold);
  f.setItalic(FStyle & fsItalic);
  f.setUnderline(FStyle & fsUnderline);
  f.setStrikeOut(FStyle & fsStrikeOut);
  return f;
}

}  // namespace Vcl
