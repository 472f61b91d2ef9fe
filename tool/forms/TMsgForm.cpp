/*
 * Builds the message box on demand and reports how it was closed. The free functions meet in
 * ShowBox, which creates an ownerless TMsgForm, has LayOut fit it to the text, sets a title if one
 * was given and runs it modally. The button handlers only set the modal result, and that is the
 * value the caller gets back. LayOut must run before the box is shown, since the constructor
 * leaves the label without its text and both buttons visible.
 */
#include "tool/forms/TMsgForm.h"

#include <QFontMetrics>
#include <QStringList>
#include <memory>

#include "platform/core/CodePage.h"
#include "tool/MsgForm.h"
#include "tool/forms/FormText.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {
constexpr int kDesignClientWidth = 270;
constexpr int kDesignClientHeight = 124;
constexpr int kNarrowClientWidth = 275;
constexpr int kTextMargin = 38;
constexpr int kButtonBottom = 16;
constexpr int kButtonGap = 10;
}  // namespace

TMsgForm::TMsgForm(TComponent* AOwner) : TForm(AOwner) {
  SetName("MsgForm");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetPosition(poScreenCenter);
  Font()->SetName(QString::fromUtf8("新細明體"));
  Font()->SetHeight(-13);
  Font()->SetCharset(CHINESEBIG5_CHARSET);

  MsgLabel = new TLabel(this);
  MsgLabel->SetName("MsgLabel");
  MsgLabel->SetParent(this);
  MsgLabel->SetBounds(19, 32, 32, 13);

  OKButton = new TButton(this);
  OKButton->SetName("OKButton");
  OKButton->SetParent(this);
  OKButton->SetCaption(QString::fromUtf8("確定"));
  OKButton->SetBounds(98, 83, 75, 25);
  OKButton->OnClick = [this](TObject* s) { OKButtonClick(s); };

  CancelButton = new TButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetParent(this);
  CancelButton->SetCaption(QString::fromUtf8("取消"));
  CancelButton->SetBounds(180, 83, 75, 25);
  CancelButton->OnClick = [this](TObject* s) { CancelButtonClick(s); };

  RoundFormEx = new TRoundFormEx(this);
  RoundFormEx->BeginLoading();
  SkinArt::Apply(*RoundFormEx, SkinArt::TSkinKind::Dialog);
  RoundFormEx->EndLoading();
  SetCaption(QString::fromUtf8("警示訊息"));
  RecalcNonClient();
  SetClientSize(kDesignClientWidth, kDesignClientHeight);
  SetMinimumSize(276, 0);
}

void TMsgForm::OKButtonClick(TObject*) { SetModalResult(mrOk); }

void TMsgForm::CancelButtonClick(TObject*) { SetModalResult(mrCancel); }

// Measures with the form's own font, so the font has to be set first. Lines are split at '\n' and
// the widest one counts; an empty text gives 0. The const_cast is there because Font() is called
// on a non-const form.
int TMsgForm::TextWidth(const QString& text) const {
  const QFontMetrics metrics(const_cast<TMsgForm*>(this)->Font()->ToQFont());
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

void TMsgForm::LayOut(const QString& text, bool query) {
  const int w = TextWidth(text) + kTextMargin;
  // With a client width of 270, a text 300 wide gives 338 and the box grows to it; a text 200 wide
  // gives 238 and the box becomes 275. The height is kept.
  SetClientSize(w > ClientWidth() ? w : kNarrowClientWidth, ClientHeight());
  const int top = ClientHeight() - OKButton->Height() - kButtonBottom;
  if (query) {
    // Centres the two buttons and their gap as one block: at width 275 the block is 75 + 75 + 10 =
    // 160, so OK starts at 57 and Cancel at 142.
    const int left = (ClientWidth() - (OKButton->Width() + CancelButton->Width() + kButtonGap)) / 2;
    OKButton->SetBounds(left, top, OKButton->Width(), OKButton->Height());
    CancelButton->SetBounds(left + OKButton->Width() + kButtonGap, top, CancelButton->Width(),
                            CancelButton->Height());
  } else {
    CancelButton->SetVisible(false);
    OKButton->SetBounds((ClientWidth() - OKButton->Width()) / 2, top, OKButton->Width(), OKButton->Height());
  }
  MsgLabel->SetCaption(text);
}

namespace {
int ShowBox(const QString* title, const QString& text, bool query) {
  auto box = std::make_unique<TMsgForm>(nullptr);
  box->LayOut(text, query);
  // A null title keeps the caption set by the constructor.
  if (title) box->SetCaption(*title);
  return box->ShowModal();
}
}  // namespace

void ShowMessageForm(const QString& text) { ShowBox(nullptr, text, false); }

void ShowTitledMessageForm(const QString& title, const QString& text) { ShowBox(&title, text, false); }

int ShowQueryForm(const QString& title, const QString& text) {
  // Folds every result other than mrOk into mrCancel, so callers have just two answers to handle.
  return ShowBox(&title, text, true) == mrOk ? mrOk : mrCancel;
}

// The protected file's boxes (texts in the code page).
void ShowTitledMessageForm(const UFC::AnsiString& title, const UFC::AnsiString& text) {
  ShowTitledMessageForm(FromAnsi(title), FromAnsi(text));
}

void ShowTitledMessageFormUtf8(const UFC::AnsiString& title, const std::string& utf8Text) {
  // The two arguments differ in encoding: the title is in the code page, the text in UTF-8.
  ShowTitledMessageForm(FromAnsi(title), QString::fromStdString(utf8Text));
}
