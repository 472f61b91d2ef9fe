/*
 * Keeps the font, colours and shadow offset of a caption together and tells a single listener when
 * a setter or the font itself changes something.
 */
#pragma once
#include "platform/vcl/TColor.h"
#include "platform/vcl/TFont.h"
#include "platform/vcl/TPersistent.h"

// The order matters: TGraphButton casts the value to int and uses it as the offset in pixels, so
// soTwoPixels must stay 2.
enum TShadowOffset { soNone, soOnePixel, soTwoPixels, soThreePixels, soFourPixels, soFivePixels };

// Caption colours, font and shadow of a picture button.
class TFontAttrib : public Vcl::TPersistent {
 public:
  TFontAttrib();
  void Assign(const Vcl::TPersistent* Source) override;

  Vcl::TColor HighlightFontColor() const { return FHighlightFontColor; }
  Vcl::TColor HighlightShadowColor() const { return FHighlightShadowColor; }
  Vcl::TColor FontShadowColor() const { return FFontShadowColor; }
  Vcl::TColor FontColor() const { return FFontColor; }
  // A colour set through this pointer changes the font but not FontColor(); SetFontColor and
  // SetFont update both.
  Vcl::TFont* CaptionFont() { return &FCaptionFont; }
  const Vcl::TFont* CaptionFont() const { return &FCaptionFont; }
  TShadowOffset ShadowOffsetPixels() const { return FShadowOffsetPixels; }

  void SetFontColor(Vcl::TColor c);
  void SetFont(const Vcl::TFont* font);
  void SetFontShadowColor(Vcl::TColor c);
  void SetFontHighlightColor(Vcl::TColor c);
  void SetFontHighlightShadowColor(Vcl::TColor c);
  void SetShadowOffset(TShadowOffset o);

  Vcl::TNotifyEvent OnChange;

 private:
  void FontChanged(Vcl::TObject* Sender);
  void Changed();

  Vcl::TColor FHighlightFontColor = Vcl::clBlack;
  Vcl::TColor FHighlightShadowColor = Vcl::clBlack;
  Vcl::TColor FFontShadowColor = Vcl::clBlack;
  Vcl::TColor FFontColor = Vcl::clBlack;
  // Its OnChange is bound to this object in the constructor, which is how direct edits of the font
  // reach the listener.
  Vcl::TFont FCaptionFont;
  TShadowOffset FShadowOffsetPixels = soNone;
};
