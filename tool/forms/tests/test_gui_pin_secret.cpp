// The PIN passes through the PIN dialog without leaving a copy behind in
// any block given back while a test watches.
#include <gtest/gtest.h>

#include <string>

#include "testing/secretwatch/SecretWatch.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/tests/TempSetup.h"

namespace {

// Long enough that its UTF-16 form outgrows a string's inline buffer.
constexpr char kPin[] = "73915284";
constexpr char16_t kPin16[] = u"73915284";

struct Watch : secretwatch::Watch {
  Watch() : secretwatch::Watch(kPin, kPin16) {}
};

TEST(PinSecret, TheWatchSeesACopyLeftBehind) {
  Watch watch;
  { std::u16string copy(kPin16); }
  EXPECT_EQ(watch.Found(), 1);
}

// The right PIN: no box, so OK runs through to the verify and back.
TEST(PinSecret, OkLeavesNoCopyOfThePinBehind) {
  TempSetup temp;
  SigvaneSim::SetPin(kPin);
  TPasswordForm dialog(nullptr, true);
  dialog.PasswordLabeledEdit->SetText(QString::fromUtf8(kPin));
  {
    Watch watch;
    dialog.OkButtonClick(nullptr);
    EXPECT_EQ(watch.Found(), 0);
  }
  EXPECT_EQ(dialog.ModalResult(), Vcl::mrOk);
}

}  // namespace
