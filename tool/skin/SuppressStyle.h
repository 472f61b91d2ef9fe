#pragma once
#include <cstdint>

#include "platform/vcl/TForm.h"

// Clears style bits of a form's window for its own lifetime and puts back
// the style it found. On a frameless Qt window no system caption waits to
// be drawn, so this keeps the form's style honest rather than hiding paint.
class TSuppressStyle {
 public:
  TSuppressStyle(Vcl::TForm* form, uint32_t bits)
      : FBits(bits), FStyle(form ? form->GetWindowStyle() : 0), FForm(form) {
    if (FForm && (FStyle & FBits)) FForm->SetWindowStyle(FStyle & ~FBits);
  }
  ~TSuppressStyle() {
    if (FForm && (FStyle & FBits)) FForm->SetWindowStyle(FStyle);
  }
  TSuppressStyle(const TSuppressStyle&) = delete;
  TSuppressStyle& operator=(const TSuppressStyle&) = delete;

 private:
  uint32_t FBits;
  uint32_t FStyle;
  Vcl::TForm* FForm;
};
