/*
 * Wraps Qt widgets as controls: the constructors make the widget, set a default size and, where
 * needed, connect its signals. Handlers started by those signals run inside Guard. Captions reach
 * the widget through ApplyCaption, and a label may then resize itself, which also moves it when it
 * belongs to a labeled edit.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/TForm.h"

namespace Vcl {

TEdit::TEdit(TComponent* AOwner) : TNativeControl(AOwner, new QLineEdit) {
  SetBounds(0, 0, 121, 21);
  // textChanged also fires for SetText, so OnChange runs for changes made by code too.
  QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this] {
    if (OnChange) Guard([this] { OnChange(this); });
  });
}

QString TEdit::Text() const { return Edit()->text(); }

void TEdit::SetText(const QString& text) { Edit()->setText(text); }

void TEdit::SetMaxLength(int v) {
  FMaxLength = v;
  // 32767 is QLineEdit's own default limit.
  Edit()->setMaxLength(v > 0 ? v : 32767);
}

void TEdit::SetPasswordChar(QChar c) {
  // The character itself is only remembered; Qt draws its own mask.
  FPasswordChar = c;
  Edit()->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
  if (!c.isNull()) Edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhLatinOnly);
}

void TEdit::SetBorderStyle(TBorderStyle v) { Edit()->setFrame(v != bsNoBorder); }

TLabel::TLabel(TComponent* AOwner) : TNativeControl(AOwner, new QLabel) {
  // Keeps QLabel from reading a caption that looks like markup as rich text.
  Label()->setTextFormat(Qt::PlainText);
  // Calls the base directly, so nothing is fitted yet and the default size below holds until a
  // caption or SetAutoSize comes.
  TControl::SetAutoSize(true);
  SetBounds(0, 0, 32, 13);
}

void TLabel::SetAutoSize(bool v) {
  TControl::SetAutoSize(v);
  FitText();
}

void TLabel::ApplyCaption(const QString& text) {
  Label()->setText(text);
  FitText();
}

void TLabel::FitText() {
  if (!AutoSize()) return;
  const QSize hint = Label()->sizeHint();
  SetBounds(Left(), Top(), hint.width(), hint.height());
}

TStaticText::TStaticText(TComponent* AOwner) : TNativeControl(AOwner, new QLabel) {
  static_cast<QLabel*>(Widget())->setTextFormat(Qt::PlainText);
  static_cast<QLabel*>(Widget())->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetBounds(0, 0, 65, 17);
}

void TStaticText::ApplyCaption(const QString& text) { static_cast<QLabel*>(Widget())->setText(text); }

TLabeledEdit::TLabeledEdit(TComponent* AOwner) : TEdit(AOwner), FLabel(new TLabel(this)) {
  // The label keeps its place beside the edit as its text sizes it.
  FLabel->OnResize = [this](TObject*) { PlaceLabel(); };
}

void TLabeledEdit::SetParent(TWinControl* AParent) {
  TEdit::SetParent(AParent);
  FLabel->SetParent(AParent);
  PlaceLabel();
}

void TLabeledEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
  if (!FLabel) return;
  // An edit at 100 with a label 40 wide and spacing 3 puts the label at 57; its size is passed
  // back unchanged.
  FLabel->SetBounds(Left() - FLabel->Width() - LabelSpacing, Top() + (Height() - FLabel->Height()) / 2,
                    FLabel->Width(), FLabel->Height());
}

TButton::TButton(TComponent* AOwner) : TNativeControl(AOwner, new QPushButton) {
  SetBounds(0, 0, 75, 25);
  Button()->setAutoDefault(false);
  QObject::connect(Button(), &QPushButton::clicked, Button(), [this] { Guard([this] { Click(); }); });
}

void TButton::Click() {
  TNativeControl::Click();
  // Read after the base Click, so a handler run there can still change it.
  if (ModalResult == mrNone) return;
  // Only the nearest enclosing form gets the result.
  for (TWinControl* p = Parent(); p; p = p->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(p)) {
      form->SetModalResult(ModalResult);
      return;
    }
  }
}

void TButton::ApplyCaption(const QString& text) { Button()->setText(text); }

TCheckBox::TCheckBox(TComponent* AOwner) : TNativeControl(AOwner, new QCheckBox) { SetBounds(0, 0, 97, 17); }

void TCheckBox::ApplyCaption(const QString& text) { Box()->setText(text); }

}  // namespace Vcl
