// A logon password passes through Kestrin without leaving a copy behind in
// any block given back while a test watches, in 8-bit or UTF-16 form.
#include "messages/TradeNote/TradeNoteModule.h"
#include "orderconn/Kestrin/TDunmarConnectionImpl.h"
#include "orderconn/Kestrin/tests/KestrinTestSupport.h"
#include "platform/core/CodePage.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/secretwatch/SecretWatch.h"

#include <memory>
#include <string>

// The one piece of TradeNote's library that its classes compiled here need.
platform::ComModule& TradeNote_tlb::TradeNoteModule() {
  static platform::ComModule module;
  return module;
}

namespace {

// Longer than any string's inline buffer, so that every copy is a block of its own.
constexpr char kSecret[] = "Secret-Passphrase-7f3a9c21-Kestrin!";
constexpr char16_t kSecret16[] = u"Secret-Passphrase-7f3a9c21-Kestrin!";

}  // namespace

using namespace kestrintest;
using namespace Kestrin_tlb;

namespace {

using Object = ComObject<TDunmarConnectionImpl>;

struct Watch : secretwatch::Watch {
  Watch() : secretwatch::Watch(kSecret, kSecret16) {}
};

TEST(KestrinSecrets, TheWatchSeesACopyLeftBehind) {
  Watch watch;
  { std::string copy(kSecret); }
  EXPECT_EQ(watch.Found(), 1);
}

TEST(KestrinSecrets, TheConversionForSecretsLeavesNoCopy) {
  Watch watch;
  std::string text = Utf16ToAnsiSecret(kSecret16);
  EXPECT_EQ(text, kSecret);
  WipeString(text);
  EXPECT_EQ(watch.Found(), 0);
}

TEST(KestrinSecrets, ALogonPasswordLeavesNoCopyBehind) {
  bustest::TempDir dir;
  ASSERT_TRUE(SetACP(950));
  Object* raw = nullptr;
  ASSERT_EQ(Object::CreateInstance(&raw), S_OK);
  raw->AddRef();
  ASSERT_EQ(raw->Create(nullptr), S_OK);
  BSTR id = SysAllocString(u"U1");
  BSTR password = SysAllocString(kSecret16);
  BSTR account = SysAllocString(u"1234567");
  {
    Watch watch;
    EXPECT_EQ(raw->Logon(id, password, account, ctBoth), S_OK);  // no bus: the logon thread waits for the socket
    EXPECT_EQ(raw->Destroy(), S_OK);                             // stops it; it wipes its own copy
    EXPECT_EQ(watch.Found(), 0);
  }
  SysFreeString(id);
  SysFreeString(password);
  SysFreeString(account);
  raw->Release();
}

}  // namespace
