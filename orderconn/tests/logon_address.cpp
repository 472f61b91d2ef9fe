// The logon thread's local address never comes from the resolver: a resolver
// that hangs must not hold the client's thread in Logon, Disconnect or the
// destructor, which wait for the logon thread to stop. The resolver of this
// program is a stand-in that hangs while the test asks it to.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "orderconn/LogonThread.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/tests/RecordingListener.h"
#include "testing/fakebroker/BusTestSupport.h"

namespace {

struct HangingResolver {
  std::mutex mutex;
  std::condition_variable wake;
  bool hanging = false;  // guarded by mutex
  std::atomic<int> entered{0};
};

HangingResolver& Resolver() {
  static HangingResolver r;
  return r;
}

}  // namespace

// Every lookup of this program passes here; while the resolver hangs, a
// lookup waits until it is let go (at most a minute).
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) noexcept {
  {
    HangingResolver& r = Resolver();
    std::unique_lock lock(r.mutex);
    if (r.hanging) {
      ++r.entered;
      r.wake.wait_for(lock, std::chrono::seconds(60), [&] { return !r.hanging; });
    }
  }
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return real != nullptr ? real(node, service, hints, res) : EAI_FAIL;
}

namespace {

void SetHanging(bool hanging) {
  HangingResolver& r = Resolver();
  {
    std::scoped_lock lock(r.mutex);
    r.hanging = hanging;
  }
  r.wake.notify_all();
}

TEST(LogonAddress, IsADottedIPv4AddressReadWithoutTheResolver) {
  SetHanging(true);
  const UFC::AnsiString address = UFC::LogonThread::LocalAddress();
  SetHanging(false);
  in_addr parsed{};
  EXPECT_EQ(::inet_pton(AF_INET, UFC::SafeStr(address), &parsed), 1) << UFC::SafeStr(address);
  EXPECT_EQ(Resolver().entered.load(), 0);
}

TEST(LogonAddress, AHangingResolverNeverHoldsTheClientThread) {
  bustest::TempDir dir;
  coretest::RecordingListener listener;
  auto core = std::make_unique<UFC::TDunmarConnection>(nullptr, OrderconnResourceModule(), "LogonAddress",
                                                       &listener, 1);
  const int before = Resolver().entered.load();
  SetHanging(true);
  // Should the resolver hold the logon thread, the watchdog lets it go after
  // a while, so that a failing run ends.
  std::atomic<bool> released{false};
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(doneMutex);
    if (doneWake.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
    released = true;
    SetHanging(false);
  });
  core->Logon(20005, "U1", "pw", "12345", 2);  // no bus: the thread waits for the socket
  // Give a thread that looks its address up the time to get stuck there.
  coretest::PumpUntil([&] { return Resolver().entered.load() > before; }, std::chrono::milliseconds(1000));
  core->Disconnect();  // stops and joins the logon thread
  const bool heldUntilReleased = released.load();
  core->Logon(20005, "U1", "pw", "12345", 2);
  core.reset();
  const bool heldAgain = released.load();
  EXPECT_EQ(Resolver().entered.load(), before) << "the logon thread asked the resolver";
  EXPECT_FALSE(heldUntilReleased) << "Disconnect waited for the resolver";
  EXPECT_FALSE(heldAgain) << "destruction waited for the resolver";
  SetHanging(false);
  {
    std::scoped_lock lock(doneMutex);
    done = true;
  }
  doneWake.notify_all();
  watchdog.join();
}

}  // namespace
