/*
 * Asks for the card PIN, keeps the user's options in the registry and closes with mrOk only when
 * the card accepted the PIN. OkButtonClick, reached by the button or the Return key, takes the
 * text out of the edit, saves the options, converts the PIN to the code page and hands it to
 * VerifyPin. VerifyPin opens the PIN module, verifies and releases it again, showing a message for
 * each way it can fail. FPinOpen, FPinModule and FPinResult carry the module's state between
 * VerifyPin, ReleasePinModule and the destructor.
 */
#include "tool/forms/TPasswordForm.h"

#include "cardmods/Vexfold/Vexfold.h"
#include "platform/core/CodePage.h"
#include "platform/vcl/TRegistry.h"
#include "tool/Sigvane.h"
#include "tool/forms/FormText.h"
#include "tool/forms/TMsgForm.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {
const char* const kInitFailed = "初始化自然人憑證密碼模組失敗!錯誤碼(0x%x)\n";

// Picks the text for a failed verify; each text has one %x place for the answer code. The third
// wrong try and an already locked card share a text, and an answer not listed gets the
// initialisation text. Zero would land there too, so ask only after a failure.
const char* PinMessage(uint32_t answer) {
  switch (answer) {
    case SIGVANE_PIN_LENGTH: return "密碼長度非6~8碼! 錯誤碼(0x%x)\n";
    case SIGVANE_PIN_TOO_LONG: return "密碼長度非超過16碼! 錯誤碼(0x%x)\n";
    case SIGVANE_PIN_WRONG_1: return "密碼第1次錯誤! 錯誤碼(0x%x)\n";
    case SIGVANE_PIN_WRONG_2: return "密碼第2次錯誤! 錯誤碼(0x%x)\n";
    case SIGVANE_PIN_WRONG_3:
    case SIGVANE_PIN_LOCKED: return "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0x%x)\n";
    default: return kInitFailed;
  }
}
}  // namespace

TPasswordForm::TPasswordForm(TComponent* AOwner, bool storeMode) : TForm(AOwner) {
  SetName("PasswordForm");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetPosition(poMainFormCenter);
  Font()->SetName(QString::fromUtf8("細明體"));
  Font()->SetHeight(-13);
  Font()->SetCharset(CHINESEBIG5_CHARSET);

  PasswordLabeledEdit = new TLabeledEdit(this);
  PasswordLabeledEdit->SetName("PasswordLabeledEdit");
  PasswordLabeledEdit->EditLabel()->SetName("PasswordLabel");
  PasswordLabeledEdit->SetParent(this);
  PasswordLabeledEdit->EditLabel()->SetCaption(QString::fromUtf8("自然人憑證密碼"));
  PasswordLabeledEdit->SetBounds(129, 10, 116, 21);
  PasswordLabeledEdit->SetMaxLength(16);
  PasswordLabeledEdit->SetPasswordChar('*');
  PasswordLabeledEdit->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) {
    PasswordLabeledEditKeyDown(s, k, sh);
  };

  DelCheckBox = new TCheckBox(this);
  DelCheckBox->SetName("DelCheckBox");
  DelCheckBox->SetParent(this);
  DelCheckBox->SetBounds(56, 36, 177, 17);
  DelCheckBox->SetCaption(QString::fromUtf8("加密後刪除原始檔案"));

  OpenCheckBox = new TCheckBox(this);
  OpenCheckBox->SetName("OpenCheckBox");
  OpenCheckBox->SetParent(this);
  OpenCheckBox->SetBounds(56, 57, 177, 17);
  OpenCheckBox->SetCaption(QString::fromUtf8("解密成功後開啟檔案"));

  OkButton = new TButton(this);
  OkButton->SetName("OkButton");
  OkButton->SetParent(this);
  OkButton->SetBounds(52, 79, 75, 25);
  OkButton->SetCaption(QString::fromUtf8("確定"));
  OkButton->OnClick = [this](TObject* s) { OkButtonClick(s); };

  CancelButton = new TButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetParent(this);
  CancelButton->SetBounds(133, 79, 75, 25);
  CancelButton->SetCaption(QString::fromUtf8("取消"));
  CancelButton->OnClick = [this](TObject* s) { CancelButtonClick(s); };

  RoundFormEx = new TRoundFormEx(this);
  RoundFormEx->BeginLoading();
  SkinArt::Apply(*RoundFormEx, SkinArt::TSkinKind::Dialog);
  RoundFormEx->EndLoading();
  SetCaption(QString::fromUtf8("輸入密碼"));
  RecalcNonClient();
  SetClientSize(276, 138);

  // The mode's captions and layout do not depend on the registry; only the
  // remembered states do.
  TRegistry registry;
  // When the key cannot be opened, the && below skips the reads and the boxes start unchecked.
  const bool opened = registry.OpenKey(kSettingsKey, true);
  if (storeMode) {
    DelCheckBox->SetCaption(QString::fromUtf8("加密後刪除原始檔案"));
    DelCheckBox->SetChecked(opened && registry.ReadBool("DeleteAfterEncode"));
    // Hiding this box also marks the mode: OkButtonClick looks at its visibility to decide which
    // registry values to write.
    OpenCheckBox->SetVisible(false);
    OpenCheckBox->SetChecked(false);
    // Moves the remaining box from 36 to 46, about midway between the two rows.
    DelCheckBox->SetTop(DelCheckBox->Top() + 10);
  } else {
    DelCheckBox->SetCaption(QString::fromUtf8("解密後刪除加密檔案"));
    DelCheckBox->SetChecked(opened && registry.ReadBool("DeleteAfterDecode"));
    OpenCheckBox->SetChecked(opened && registry.ReadBool("OpenAfterDecode"));
  }
}

TPasswordForm::~TPasswordForm() {
  // Does nothing after a normal VerifyPin, which has already released the module. It matters when
  // an exception left VerifyPin between opening and releasing.
  ReleasePinModule();
  if (PasswordLabeledEdit) PasswordLabeledEdit->Clear();
}

void TPasswordForm::OkButtonClick(TObject*) {
  QString typed = PasswordLabeledEdit->Text();
  // The edit is emptied before anything else can fail or show a box, so the PIN does not stay in
  // the control.
  PasswordLabeledEdit->Clear();

  // The options are kept whatever the PIN check answers.
  TRegistry registry;
  if (registry.OpenKey(kSettingsKey, true)) {
    // A visible open box means restore mode, which has two options; store mode has one. Each mode
    // writes its own values and leaves the other's alone.
    if (OpenCheckBox->Visible()) {
      registry.WriteBool("DeleteAfterDecode", DelCheckBox->Checked());
      registry.WriteBool("OpenAfterDecode", OpenCheckBox->Checked());
    } else {
      registry.WriteBool("DeleteAfterEncode", DelCheckBox->Checked());
    }
    registry.CloseKey();
  }

  // Copies the text into a buffer of its own that can be overwritten afterwards. The PIN now
  // exists as typed, wide and pin, and each of the three is cleared on its own once it has been
  // used.
  std::u16string wide(reinterpret_cast<const char16_t*>(typed.utf16()), static_cast<size_t>(typed.size()));
  std::string pin = platform::Utf16ToAnsiSecret(wide);
  for (char16_t& c : wide) c = 0;
  Wipe(typed);
  bool verified = false;
  // An exception passes on to the caller, but pin is wiped first. The modal result is then not set
  // here.
  try {
    verified = VerifyPin(pin);
  } catch (...) {
    Wipe(pin);
    throw;
  }
  Wipe(pin);
  // Either way the dialog closes; a refused PIN ends the action.
  SetModalResult(verified ? mrOk : mrCancel);
}

void TPasswordForm::CancelButtonClick(TObject*) { SetModalResult(mrCancel); }

void TPasswordForm::PasswordLabeledEditKeyDown(TObject* Sender, uint16_t& Key, TShiftState) {
  if (Key == VK_RETURN) OkButtonClick(Sender);
}

bool TPasswordForm::IsCardInserted() {
  int length = 0;
  // Asks for the certificate with no buffer and length 0. The answer that a size was returned is
  // taken as proof of a card; the size itself is not used.
  return GetCertificateFromGPKICard(2, nullptr, &length, nullptr) == GPKI_CERT_SIZE_RETURNED;
}

void TPasswordForm::ReleasePinModule() {
  if (!FPinOpen) return;
  // Cleared before the calls, so a second call, such as the destructor's, returns at once. The
  // result is released while its module is still open, and the module is closed last.
  FPinOpen = false;
  // Also when the verify left no result: the library decides what that means.
  PinModuleRelease(FPinModule, FPinResult);
  FPinResult = nullptr;
  PinModuleClose(FPinModule);
  FPinModule = nullptr;
}

bool TPasswordForm::VerifyPin(const std::string& pin) {
  if (!IsCardInserted()) {
    ShowMessageForm(QString::fromUtf8("請確定已插入自然人憑證."));
    return false;
  }
  const uint32_t opened = PinModuleOpen(kPinCardLibrary, 0, &FPinModule);
  if (opened != 0) {
    // FPinOpen is still false here, so ReleasePinModule would skip this module; the failed open
    // has to be closed on the spot.
    PinModuleClose(FPinModule);
    FPinModule = nullptr;
    ShowMessageForm(WithCode(kInitFailed, opened));
    return false;
  }
  FPinOpen = true;
  FPinResult = nullptr;
  // The length passed is the number of bytes in the code page, not of characters.
  const uint32_t answer =
      PinModuleVerify(FPinModule, kPinKindUser, pin.c_str(), static_cast<int>(pin.size()), &FPinResult);
  // The box is modal, so the module stays open until the user has closed it.
  if (answer != 0) ShowMessageForm(WithCode(PinMessage(answer), answer));
  ReleasePinModule();
  return answer == 0;
}
