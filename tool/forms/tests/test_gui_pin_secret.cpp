// The PIN passes through the PIN dialog without leaving a copy behind: this
// program's operator new and delete look into every block given back while
// a test watches, for the PIN in 8-bit or UTF-16 form.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tool/forms/TPasswordForm.h"
#include "tool/forms/tests/TempSetup.h"

namespace {

// Long enough that its UTF-16 form outgrows a string's inline buffer.
constexpr char kPin[] = "73915284";
constexpr char16_t kPin16[] = u"73915284";

std::atomic<bool> gWatching{false};
std::atomic<int> gFound{0};

void Inspect(void* p) {
  if (p == nullptr || !gWatching.load()) return;
  const size_t n = ::malloc_usable_size(p);
  if (::memmem(p, n, kPin, sizeof kPin - 1) != nullptr ||
      ::memmem(p, n, kPin16, sizeof kPin16 - sizeof(char16_t)) != nullptr)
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

namespace {

class Watch {
 public:
  Watch() {
    gFound = 0;
    gWatching = true;
  }
  ~Watch() { gWatching = false; }
  int Found() const { return gFound.load(); }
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
