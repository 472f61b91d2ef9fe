#pragma once
// The standard controls over Qt's own widgets.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/vcl/FormTypes.h"
#include "platform/vcl/TNativeControl.h"

namespace Vcl {

enum TBorderStyle { bsNoBorder, bsSingleBorder };

// A one-line edit (QLineEdit). Its text is the widget's.
class TEdit : public TNativeControl {
 public:
  explicit TEdit(TComponent* AOwner);
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(Widget()); }
  QString Text() const;
  void SetText(const QString& text);
  int MaxLength() const { return FMaxLength; }
  // 0 for no limit.
  void SetMaxLength(int v);
  QChar PasswordChar() const { return FPasswordChar; }
  // Any character but 0 hides what is typed.
  void SetPasswordChar(QChar c);
  void SetBorderStyle(TBorderStyle v);
  void Clear() { SetText(QString()); }
  TNotifyEvent OnChange;

 private:
  int FMaxLength = 0;
  QChar FPasswordChar;
};

// A text, sizing itself to it when AutoSize is on (QLabel).
class TLabel : public TNativeControl {
 public:
  explicit TLabel(TComponent* AOwner);
  QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
  void SetAutoSize(bool v) override;

 protected:
  void ApplyCaption(const QString& text) override;

 private:
  void FitText();
};

// A text in a window of its own, vertically centred (QLabel).
class TStaticText : public TNativeControl {
 public:
  explicit TStaticText(TComponent* AOwner);

 protected:
  void ApplyCaption(const QString& text) override;
};

// An edit with its label beside it, on its left.
class TLabeledEdit : public TEdit {
 public:
  explicit TLabeledEdit(TComponent* AOwner);
  TLabel* EditLabel() const { return FLabel; }
  int LabelSpacing = 3;
  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

 private:
  void PlaceLabel();
  TLabel* FLabel;
};

// A push button (QPushButton). A button with a modal result sets it on its
// form when clicked, after OnClick.
class TButton : public TNativeControl {
 public:
  explicit TButton(TComponent* AOwner);
  QPushButton* Button() const { return static_cast<QPushButton*>(Widget()); }
  TModalResult ModalResult = mrNone;
  // Clicks the button as the user would.
  void PerformClick() { Button()->click(); }

 protected:
  void Click() override;
  void ApplyCaption(const QString& text) override;
};

// A check box (QCheckBox).
class TCheckBox : public TNativeControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  QCheckBox* Box() const { return static_cast<QCheckBox*>(Widget()); }
  bool Checked() const { return Box()->isChecked(); }
  void SetChecked(bool v) { Box()->setChecked(v); }

 protected:
  void ApplyCaption(const QString& text) override;
};

}  // namespace Vcl
