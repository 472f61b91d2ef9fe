#pragma once
// The PIN dialog of a store or a restore: asks for the card PIN, offers the
// action's options, remembers them, and has the PIN verified on the card.
#include <string>

#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TForm.h"
#include "tool/skin/RoundFormEx.h"

// The tool's settings key under HKEY_CURRENT_USER.
inline constexpr const char* kSettingsKey = "\\Software\\Qunx\\Dorwick\\1.0\\";

class TPasswordForm : public Vcl::TForm {
 public:
  // Store mode when storeMode is true, else restore mode.
  TPasswordForm(Vcl::TComponent* AOwner, bool storeMode);
  ~TPasswordForm() override;

  Vcl::TLabeledEdit* PasswordLabeledEdit;
  Vcl::TCheckBox* DelCheckBox;
  Vcl::TCheckBox* OpenCheckBox;
  Vcl::TButton* OkButton;
  Vcl::TButton* CancelButton;
  TRoundFormEx* RoundFormEx;

  bool GetDeleteChecked() const { return DelCheckBox->Checked(); }
  bool GetOpenChecked() const { return OpenCheckBox->Checked(); }

  void OkButtonClick(Vcl::TObject* Sender);
  void CancelButtonClick(Vcl::TObject* Sender);
  void PasswordLabeledEditKeyDown(Vcl::TObject* Sender, uint16_t& Key, Vcl::TShiftState Shift);

  // The PIN in the code page; every failure is one message box.
  bool VerifyPin(const std::string& pin);
  static bool IsCardInserted();

 private:
  void ReleasePinModule();
  // Null until opened, so closing after a failed open is safe.
  void* FPinModule = nullptr;
  void* FPinResult = nullptr;
  // Opened and not yet released and closed.
  bool FPinOpen = false;
};
