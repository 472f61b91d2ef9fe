// A logon password passes through Kestrin without leaving a copy behind:
// this program's operator new and delete look into every block given back
// while a test watches, for the password in 8-bit or UTF-16 form.
#include "messages/TradeNote/TradeNoteModule.h"
#include "orderconn/Kestrin/TDunmarConnectionImpl.h"
#include "orderconn/Kestrin/tests/KestrinTestSupport.h"
#include "platform/core/CodePage.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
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

std::atomic<bool> gWatching{false};
std::atomic<int> gFound{0};

void Inspect(void* p) {
  if (p == nullptr || !gWatching.load()) return;
  const size_t n = ::malloc_usable_size(p);
  if (::memmem(p, n, kSecret, sizeof kSecret - 1) != nullptr ||
      ::memmem(p, n, kSecret16, sizeof kSecret16 - sizeof(char16_t)) != nullptr)
    ++gFound;
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void operator delete(void* p) noexcept {
  Inspect(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

using namespace kestrintest;
using namespace Kestrin_tlb;

namespace {

using Object = ComObject<TDunmarConnectionImpl>;

class Watch {
 public:
  Watch() {
    gFound = 0;
    gWatching = true;
  }
  ~Watch() { gWatching = false; }
  int Found() const { return gFound.load(); }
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
