#pragma once
#include <QFont>
#include <QString>
#include <cstdint>

#include "platform/vcl/TColor.h"
#include "platform/vcl/TPersistent.h"

namespace Vcl {

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
using TFontCharset = uint8_t;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset CHINESEBIG5_CHARSET = 136;

// A font description. A negative Height is the character height in pixels,
// a positive one the cell height. Names the machine lacks ("Tahoma",
// "細明體") fall back through Qt's substitution table to installed fonts.
class TFont : public TPersistent {
 public:
  TFont();
  void Assign(const TPersistent* Source) override;

  QString Name() const { return FName; }
  void SetName(const QString& v);
  int Height() const { return FHeight; }
  void SetHeight(int v);
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles v);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset v);

  QFont ToQFont() const;
  TNotifyEvent OnChange;

 private:
  void Changed();
  QString FName = QStringLiteral("Tahoma");
  int FHeight = -11;
  TColor FColor = clBlack;
  TFontStyles FStyle = 0;
  TFontCharset FCharset = DEFAULT_CHARSET;
};

}  // namespace Vcl
