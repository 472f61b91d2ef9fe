// The logon thread's local address never comes from the resolver: a resolver
// that hangs must not hold the client's thread in Logon, Disconnect or the
// destructor, which wait for the logon thread to stop. The resolver of this
// program is a stand-in that hangs while the test asks it to.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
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

// A host's interfaces as getifaddrs lists them, built by hand.
class Interfaces {
 public:
  // address: dotted IPv4, IPv6, or null for an interface without one.
  Interfaces& Add(const char* name, unsigned flags, const char* address) {
    Entry& e = entries_.emplace_back();
    e.name = name;
    e.item.ifa_flags = flags;
    if (address != nullptr && ::inet_pton(AF_INET, address, &e.in.sin_addr) == 1) e.in.sin_family = AF_INET;
    if (address != nullptr && ::inet_pton(AF_INET6, address, &e.in6.sin6_addr) == 1) e.in6.sin6_family = AF_INET6;
    return *this;
  }
  // The list, linked in the order added; null when empty. Linked here, as
  // copies of the entries move.
  const ifaddrs* List() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      e.item.ifa_addr = e.in.sin_family == AF_INET     ? reinterpret_cast<sockaddr*>(&e.in)
                        : e.in6.sin6_family == AF_INET6 ? reinterpret_cast<sockaddr*>(&e.in6)
                                                        : nullptr;
      entries_[i].item.ifa_name = entries_[i].name.data();
      entries_[i].item.ifa_next = i + 1 < entries_.size() ? &entries_[i + 1].item : nullptr;
    }
    return entries_.empty() ? nullptr : &entries_.front().item;
  }

 private:
  struct Entry {
    std::string name;
    sockaddr_in in{};
    sockaddr_in6 in6{};
    ifaddrs item{};
  };
  std::deque<Entry> entries_;
};

TEST(LogonAddress, TheFirstAddressOfAnInterfaceThatCarriesTraffic) {
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
  struct Case {
    const char* label;
    Interfaces interfaces;
    const char* expected;
  };
  Case cases[] = {
      {"none", Interfaces(), "127.0.0.1"},
      {"the loopback alone", Interfaces().Add("lo", kUp | IFF_LOOPBACK, "127.0.0.1"), "127.0.0.1"},
      {"one interface", Interfaces().Add("lo", kUp | IFF_LOOPBACK, "127.0.0.1").Add("eth0", kUp, "192.0.2.2"),
       "192.0.2.2"},
      {"the first of two", Interfaces().Add("eth0", kUp, "192.0.2.2").Add("eth1", kUp, "198.51.100.7"), "192.0.2.2"},
      {"an interface that is down",
       Interfaces().Add("eth0", IFF_RUNNING, "192.0.2.2").Add("eth1", kUp, "198.51.100.7"), "198.51.100.7"},
      {"an interface up without a link (no cable, no carrier)",
       Interfaces().Add("eth0", IFF_UP, "192.0.2.2").Add("wlan0", kUp, "198.51.100.7"), "198.51.100.7"},
      {"a link-local address only where nothing better is",
       Interfaces().Add("eth0", kUp, "169.254.10.20").Add("wlan0", kUp, "198.51.100.7"), "198.51.100.7"},
      {"a link-local address alone", Interfaces().Add("eth0", kUp, "169.254.10.20"), "169.254.10.20"},
      {"a loopback address on another interface", Interfaces().Add("dummy0", kUp, "127.0.1.1"), "127.0.0.1"},
      {"the any address", Interfaces().Add("eth0", kUp, "0.0.0.0").Add("eth1", kUp, "198.51.100.7"),
       "198.51.100.7"},
      {"IPv6 alone: no IPv4 address to name", Interfaces().Add("eth0", kUp, "2001:db8::2"), "127.0.0.1"},
      {"an interface without an address",
       Interfaces().Add("tun0", kUp, nullptr).Add("eth0", kUp, "192.0.2.2"), "192.0.2.2"},
  };
  for (Case& c : cases)
    EXPECT_STREQ(UFC::SafeStr(UFC::LogonThread::LocalAddressOf(c.interfaces.List())), c.expected) << c.label;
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
