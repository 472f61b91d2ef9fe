#pragma once
// The tool's message box: one text, OK, or OK and Cancel for a question.
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFormEx.h"

class TMsgForm : public Vcl::TForm {
 public:
  explicit TMsgForm(Vcl::TComponent* AOwner);

  Vcl::TLabel* MsgLabel;
  Vcl::TButton* OKButton;
  Vcl::TButton* CancelButton;
  TRoundFormEx* RoundFormEx;

  void OKButtonClick(Vcl::TObject* Sender);
  void CancelButtonClick(Vcl::TObject* Sender);

  // Sizes the box to the text and places its buttons: the client width is
  // the text's width plus 38 when that is wider than the design, else 275.
  void LayOut(const QString& text, bool query);
  // The width of a text on the form's canvas (its widest line).
  int TextWidth(const QString& text) const;
};

// Each builds a box without owner, shows it modally and frees it.
void ShowMessageForm(const QString& text);
void ShowTitledMessageForm(const QString& title, const QString& text);
// 1 (OK) or 2 (Cancel, or the box closed).
int ShowQueryForm(const QString& title, const QString& text);
