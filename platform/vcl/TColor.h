/*
 * Packs colours into integers with red in the lowest byte and converts them to and from Qt's
 * types. The conversions carry just the low 24 bits, so alpha and marker bits above them do not
 * survive a round trip.
 */
#pragma once
#include <QColor>
#include <cstdint>

namespace Vcl {

// 0x00BBGGRR, as the VCL stores colours.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
// The face colour of buttons and forms, fixed here (no system palette).
constexpr TColor clBtnFace = 0xF0F0F0;
// Lies outside the 24-bit range, so it equals no real colour; ToQColor would mask it to white.
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
inline QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline TColor FromQColor(const QColor& q) { return RGB(q.red(), q.green(), q.blue()); }
// Takes Qt's 0xAARRGGBB and drops the alpha: 0xFF112233 becomes 0x332211.
inline TColor FromQRgb(unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace Vcl
