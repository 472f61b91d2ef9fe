// The PIN dialog: its two modes, the remembered options, the PIN check
// through the simulated PIN library and every answer's message.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "platform/vcl/TRegistry.h"
#include "tool/Sigvane.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/tests/FormDriver.h"
#include "tool/forms/tests/TempSetup.h"

using namespace Vcl;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class PasswordFormTest : public ::testing::Test {
 protected:
  // The assertion ends just this helper: a failed open is recorded as a failure, but the calling
  // test goes on.
  void SetBool(const char* name, bool v) {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kSettingsKey, true));
    r.WriteBool(name, v);
  }
  bool Exists(const char* name) {
    TRegistry r;
    return r.OpenKey(kSettingsKey, true) && r.ValueExists(name);
  }
  // False can mean an unchecked value, a missing one or a key that did not open. Tests that must
  // tell these apart ask Exists too or store true beforehand.
  bool ReadBool(const char* name) {
    TRegistry r;
    return r.OpenKey(kSettingsKey, true) && r.ReadBool(name);
  }
  // Keeps just the call names, in log order, so a test can compare the whole sequence with a plain
  // list.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const auto& c : SigvaneSim::CallLog()) out.push_back(c.call);
    return out;
  }
  TempSetup temp;
  FormDriver driver;
};

TEST_F(PasswordFormTest, StoreModeHidesTheOpenBoxAndLowersTheDeleteBox) {
  // Stored before the dialog is built, because the constructor already reads it: the box is
  // checked below without the dialog being shown.
  SetBool("DeleteAfterEncode", true);
  TPasswordForm dialog(nullptr, true);
  EXPECT_EQ(dialog.DelCheckBox->Caption(), U("加密後刪除原始檔案"));
  EXPECT_TRUE(dialog.GetDeleteChecked());
  EXPECT_FALSE(dialog.OpenCheckBox->Visible());
  EXPECT_FALSE(dialog.GetOpenChecked());
  // Ten lower than the 36 of restore mode, where the open box is shown as well.
  EXPECT_EQ(dialog.DelCheckBox->Top(), 46);
  EXPECT_EQ(dialog.Caption(), U("輸入密碼"));
  EXPECT_EQ(dialog.ClientWidth(), 276);
  EXPECT_EQ(dialog.ClientHeight(), 138);
  EXPECT_EQ(dialog.PasswordLabeledEdit->MaxLength(), 16);
  EXPECT_EQ(dialog.PasswordLabeledEdit->Edit()->echoMode(), QLineEdit::Password);
}

TEST_F(PasswordFormTest, RestoreModeReadsBothBoxesAndOkWritesThemEvenForARefusedPin) {
  SetBool("DeleteAfterDecode", true);
  TPasswordForm dialog(nullptr, false);
  EXPECT_EQ(dialog.DelCheckBox->Caption(), U("解密後刪除加密檔案"));
  EXPECT_TRUE(dialog.GetDeleteChecked());
  EXPECT_TRUE(dialog.OpenCheckBox->Visible());
  EXPECT_FALSE(dialog.GetOpenChecked()) << "a missing value reads as unchecked";
  EXPECT_EQ(dialog.DelCheckBox->Top(), 36);

  // The refusal is scripted, so it does not depend on the PIN typed below.
  SigvaneSim::ScriptVerifyAnswers({SIGVANE_PIN_WRONG_1});
  // The first step works in the dialog: it clears the delete box, ticks the open box and confirms.
  // The second dismisses the error box that the refusal brings up.
  driver.Then(FormDriver::SetChecks(false, true, FormDriver::TypePinAndOk("000000")))
      .Then(FormDriver::Click("OKButton"));
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_TRUE(Exists("OpenAfterDecode"));
  // This value was stored as true above, so reading false proves that OK wrote it and that it is
  // not simply missing.
  EXPECT_FALSE(ReadBool("DeleteAfterDecode"));
  EXPECT_TRUE(ReadBool("OpenAfterDecode"));
  // Each mode has its own delete value, so restore mode must leave the one of store mode alone.
  EXPECT_FALSE(Exists("DeleteAfterEncode"));
}

TEST_F(PasswordFormTest, EveryPinAnswerHasItsMessageAndTheCallsComeInOrder) {
  // The code appears in the text as lower case hex without padding, so 0xA2 ends as 0xa2. The
  // third and fourth wrong try share the lock text, and an answer with no text of its own, here
  // 0x1234, gets the general start-up failure message.
  struct Case {
    uint32_t answer;
    const char* message;  // null: no box, the dialog answers OK
  } cases[] = {
      {0, nullptr},
      {0xA2, "密碼長度非6~8碼! 錯誤碼(0xa2)\n"},
      {0xDB010001, "密碼長度非超過16碼! 錯誤碼(0xdb010001)\n"},
      {0xDB011201, "密碼第1次錯誤! 錯誤碼(0xdb011201)\n"},
      {0xDB011202, "密碼第2次錯誤! 錯誤碼(0xdb011202)\n"},
      {0xDB011203, "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0xdb011203)\n"},
      {0xDB011204, "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0xdb011204)\n"},
      {0x1234, "初始化自然人憑證密碼模組失敗!錯誤碼(0x1234)\n"},
  };
  // Release and close follow every verify, also one that left no result.
  for (const bool noResult : {false, true}) {
    for (const Case& c : cases) {
      // The trace prints the answer in decimal, so a failure for 0xA2 is labelled 162.
      SCOPED_TRACE(std::to_string(c.answer) + (noResult ? ", no result object" : ""));
      // The call log and the recorded boxes are emptied before anything is scripted, so the exact
      // comparisons below see this case alone.
      SigvaneSim::Reset();
      driver.Clear();
      SigvaneSim::ScriptVerifyAnswers({c.answer});
      SigvaneSim::LeaveNoVerifyResult(noResult);
      {
        // The inner block destroys the dialog before the log is read, so a second release or close
        // made by its destructor would show up too.
        TPasswordForm dialog(nullptr, true);
        driver.Then(FormDriver::TypePinAndOk("123456"));
        // Queued only when a message is due; otherwise the step would stay behind with no box to
        // act on.
        if (c.message) driver.Then(FormDriver::Click("OKButton"));
        EXPECT_EQ(dialog.ShowModal(), c.message ? mrCancel : mrOk);
        if (c.message) EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|") + U(c.message)});
        else EXPECT_TRUE(driver.Boxes().empty());
        EXPECT_TRUE(dialog.PasswordLabeledEdit->Text().isEmpty()) << "the PIN is not kept in the edit";
      }
      // Once each, also when the dialog is gone.
      EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "verify", "release", "close"}));
      // The sequence was compared just above, so entry 0 is the open and entry 1 the verify.
      const auto log = SigvaneSim::CallLog();
      EXPECT_EQ(log[0].cardLibrary, kPinCardLibrary);
      EXPECT_EQ(log[1].kind, 4);
      EXPECT_EQ(log[1].pinLength, 6u);
      // True for the refused cases as well: the typed PIN reached the library intact, and the
      // refusal came from the script.
      EXPECT_TRUE(log[1].pinMatched);
      EXPECT_EQ(SigvaneSim::OpenModules(), 0u);
      EXPECT_EQ(SigvaneSim::OutstandingResults(), 0u);
    }
  }
}

// No answers are scripted here, so the simulated library does the counting. Each try uses a new
// dialog, which shows that the count outlives the dialog.
TEST_F(PasswordFormTest, TheLibraryCountsWrongTriesUpToTheLock) {
  const char* messages[] = {"密碼第1次錯誤! 錯誤碼(0xdb011201)\n", "密碼第2次錯誤! 錯誤碼(0xdb011202)\n",
                            "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0xdb011203)\n",
                            "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0xdb011204)\n"};
  for (const char* m : messages) {
    driver.Clear();
    TPasswordForm dialog(nullptr, true);
    driver.Then(FormDriver::TypePinAndEnter("654321")).Then(FormDriver::Click("OKButton"));
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|") + U(m)});
  }
  // Locked: even the right PIN is refused.
  driver.Clear();
  // This is the fifth try, after four wrong ones, and the first with the PIN that the library
  // accepts in the other tests.
  TPasswordForm dialog(nullptr, true);
  driver.Then(FormDriver::TypePinAndEnter("123456")).Then(FormDriver::Click("OKButton"));
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

TEST_F(PasswordFormTest, EnterInTheEditActsAsOk) {
  TPasswordForm dialog(nullptr, true);
  driver.Then(FormDriver::TypePinAndEnter("123456"));
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "verify", "release", "close"}));
  // Enter must confirm without bringing up a box that no step was queued for.
  EXPECT_EQ(driver.Unexpected(), 0);
}

TEST_F(PasswordFormTest, NoCardMeansNoPinModule) {
  fakecard::Card().present = false;
  TPasswordForm dialog(nullptr, true);
  driver.Then(FormDriver::TypePinAndOk("123456")).Then(FormDriver::Click("OKButton"));
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|請確定已插入自然人憑證.")});
  // Not even an open is logged, so the missing card is noticed before the PIN library is called.
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PasswordFormTest, AFailedOpenClosesTheNullHandleAndTellsTheCode) {
  // The open itself fails, so there is neither a verify nor a result to release, but the close is
  // still expected. The code is reported with the same text as an unknown verify answer.
  SigvaneSim::ScriptOpenAnswers({0xDB000009});
  TPasswordForm dialog(nullptr, false);
  driver.Then(FormDriver::TypePinAndOk("123456")).Then(FormDriver::Click("OKButton"));
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|初始化自然人憑證密碼模組失敗!錯誤碼(0xdb000009)\n")});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(SigvaneSim::OpenModules(), 0u);
}

TEST_F(PasswordFormTest, WithoutTheRegistryTheModeStillShowsAndNothingIsWritten) {
  // A registry folder that cannot exist: its parent is a plain file.
  const auto plain = temp.root / "plain";
  { std::ofstream(plain) << "x"; }
  ::setenv("QX_REGISTRY_DIR", (plain / "sub").c_str(), 1);
  {
    TPasswordForm dialog(nullptr, false);
    EXPECT_EQ(dialog.DelCheckBox->Caption(), U("解密後刪除加密檔案"));
    EXPECT_TRUE(dialog.OpenCheckBox->Visible());
    EXPECT_FALSE(dialog.GetDeleteChecked());
    // Both boxes are ticked so that OK has something to store. Failing to store it must not stop
    // the PIN check, and the dialog still answers OK.
    driver.Then(FormDriver::SetChecks(true, true, FormDriver::TypePinAndOk("123456")));
    EXPECT_EQ(dialog.ShowModal(), mrOk);
  }
  ::setenv("QX_REGISTRY_DIR", (temp.root / "registry").c_str(), 1);
  // Asked only after the variable points to the usable folder again. With the impossible folder
  // still set, the helper would return false just because the key cannot be opened, which proves
  // nothing.
  EXPECT_FALSE(Exists("DeleteAfterDecode"));
}

}  // namespace
