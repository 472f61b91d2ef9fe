/*
 * Stores the caption settings and passes changes on through OnChange: colour and shadow setters
 * report directly, font changes by way of the font's own event.
 */
#include "tool/skin/FontAttrib.h"

using namespace Vcl;

TFontAttrib::TFontAttrib() {
  FCaptionFont.OnChange = [this](TObject* s) { FontChanged(s); };
}

void TFontAttrib::Assign(const TPersistent* Source) {
  auto* a = dynamic_cast<const TFontAttrib*>(Source);
  if (!a || a == this) return;
  FHighlightFontColor = a->FHighlightFontColor;
  FHighlightShadowColor = a->FHighlightShadowColor;
  FFontShadowColor = a->FFontShadowColor;
  FFontColor = a->FFontColor;
  FShadowOffsetPixels = a->FShadowOffsetPixels;
  // Copied last, so a listener called by the font already finds the new colours and shadow. A null
  // source, another type or the object itself was turned away above.
  FCaptionFont.Assign(&a->FCaptionFont);
}

void TFontAttrib::FontChanged(TObject*) { Changed(); }

void TFontAttrib::Changed() {
  if (OnChange) OnChange(this);
}

void TFontAttrib::SetFontColor(TColor c) {
  FFontColor = c;
  // The font reports the change, when there is one.
  FCaptionFont.SetColor(c);
}

void TFontAttrib::SetFont(const TFont* font) {
  if (!font) return;
  // Taken over before the font is assigned, so a listener called from there sees the matching
  // colour.
  FFontColor = font->Color();
  FCaptionFont.Assign(font);
}

void TFontAttrib::SetFontShadowColor(TColor c) { FFontShadowColor = c; Changed(); }
void TFontAttrib::SetFontHighlightColor(TColor c) { FHighlightFontColor = c; Changed(); }
void TFontAttrib::SetFontHighlightShadowColor(TColor c) { FHighlightShadowColor = c; Changed(); }
void TFontAttrib::SetShadowOffset(TShadowOffset o) { FShadowOffsetPixels = o; Changed(); }
