/*
 * Carries out one logon on a thread of its own: it polls until the transport is connected, pauses,
 * publishes the logon command and then waits for an answer, a stop or the time-out. The generation
 * number in the parameters ties that wait to one logon, and a time-out disconnects only while that
 * logon is still current and unanswered. A stop raises a flag before it wakes the two places where
 * the thread waits, the timed sleep and the wait for the reply. The password is wiped from the
 * command and from the parameters right after publishing.
 */
#include "orderconn/LogonThread.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <string.h>

#include <cstdint>
#include <cstring>

#include "foundation/log/Log.h"
#include "foundation/tree/MNode.h"
#include "foundation/tree/MTree.h"
#include "messages/TMdMessage.h"
#include "orderconn/TMdTransport.h"

namespace UFC {

namespace {
constexpr int kLogonCommand = 10001;
}  // namespace

uint32_t TLogonHandOver::Begin() {
  std::scoped_lock lock(mutex_);
  ++current_;
  // After 4294967295 the counter wraps to 0 and is moved on to 1, so a new logon never equals the
  // initial answered_.
  if (current_ == 0) ++current_;  // 0 is "never answered"
  return current_;
}

void TLogonHandOver::Answer() {
  {
    // Recorded before the event is set, so the thread that wakes already finds its generation
    // answered.
    std::scoped_lock lock(mutex_);
    answered_ = current_;
  }
  event_.Set();
}

bool TLogonHandOver::IsAnswered(uint32_t generation) {
  std::scoped_lock lock(mutex_);
  return answered_ == generation;
}

LogonThread::LogonThread(Params params) : PThread(0, 0), params_(std::move(params)) {}

// Covers the runs that end before publishing; after a completed wipe the length is 0 and nothing
// is left to clear.
LogonThread::~LogonThread() { WipePassword(); }

void LogonThread::StopAndJoin() {
  {
    // The flag changes under the mutex the sleep waits with, so the notification cannot slip in
    // between its check and its wait.
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  PThread::Stop();
  if (params_.handOver != nullptr) params_.handOver->Wake();
  Wait(0);
}

bool LogonThread::Stopping() {
  std::scoped_lock lock(mutex_);
  return stopping_;
}

bool LogonThread::SleepUnlessStopped(int milliseconds) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, true once stopping_ is set, hence the negation; a stop
  // made before the call returns false at once.
  return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void LogonThread::WipePassword() {
  // The copy is ours alone; clear the bytes before the memory goes back.
  const int length = params_.password.Length();
  if (length > 0) {
    // Writes through volatile must be carried out, even though the buffer is dropped right
    // afterwards.
    volatile char* bytes = const_cast<char*>(params_.password.c_str());
    for (int i = 0; i < length; ++i) bytes[i] = 0;
  }
  params_.password = AnsiString();
}

AnsiString LogonThread::LocalAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return AnsiString("127.0.0.1");
  // The choice points into the list, so its text is copied out before the list is freed.
  AnsiString address = LocalAddressOf(list);
  ::freeifaddrs(list);
  return address;
}

AnsiString LogonThread::LocalAddressOf(const ifaddrs* list) {
  const ifaddrs* found = nullptr;
  const ifaddrs* linkLocal = nullptr;
  for (const ifaddrs* a = list; a != nullptr && found == nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    // Down, or up without a link (no cable, no carrier): no traffic leaves from it.
    constexpr unsigned kCarries = IFF_UP | IFF_RUNNING;
    if ((a->ifa_flags & kCarries) != kCarries || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const uint32_t host = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    if (host == INADDR_ANY || (host >> 24) == 127) continue;
    // 169.254/16 is what a host gives itself when nobody gave it an address.
    if ((host >> 16) == 0xA9FE) {
      // Kept only as a fallback, since a later interface may still have a better address.
      if (linkLocal == nullptr) linkLocal = a;
      continue;
    }
    found = a;
  }
  if (found == nullptr) found = linkLocal;
  char text[INET_ADDRSTRLEN] = {};
  if (found == nullptr ||
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ifa_addr)->sin_addr, text, sizeof text) ==
          nullptr)
    return AnsiString("127.0.0.1");
  return AnsiString(text);
}

void LogonThread::BuildLogonCommand(TMdMessage& command, int32_t version, const AnsiString& id,
                                    const AnsiString& password, const AnsiString& account,
                                    const AnsiString& address) {
  command.SetInt("CMD", kLogonCommand);
  command.SetInt("Ver", version);
  command.SetString("ID", SafeStr(id));
  command.SetString("PASSWD", SafeStr(password));
  command.SetString("ACCOUNT", SafeStr(account));
  command.SetString("IP", SafeStr(address));
}

void LogonThread::Excute() {
  const AnsiString address = LocalAddress();
  while (params_.transport->IsConnected() != 1) {
    if (!SleepUnlessStopped(params_.connectPollMs)) return;
  }
  if (!SleepUnlessStopped(params_.logonDelayMs)) return;
  WriteDebugLog(" User:[%s] send logon message.", SafeStr(params_.id));
  // Must come before Publish: a reply may arrive at once, and a reset after it would clear its
  // signal.
  params_.handOver->ResetEvent();
  {
    TMdMessage command;
    BuildLogonCommand(command, params_.version, params_.id, params_.password, params_.account, address);
    params_.transport->Publish(params_.subject, params_.sessionKey, &command);
    // The command's copy of the password goes with it: wipe it first.
    MNode* node = command.GetTree() != nullptr ? command.GetTree()->Find("PASSWD") : nullptr;
    if (node != nullptr && node->Value() != nullptr && node->Size() > 0) ::explicit_bzero(node->Value(), node->Size());
  }
  WipePassword();
  if (params_.handOver->WaitAnswer(params_.generation, params_.replyTimeoutMs, [this] { return Stopping(); })) {
    params_.handOver->ResetEvent();
    return;
  }
  // WaitAnswer returns false for a stop as well as for a time-out; a stop must not disconnect
  // here.
  if (Stopping()) return;
  // Only this logon's own silence ends the bus connection: a reply that came
  // meanwhile, or a later logon, keeps it.
  params_.handOver->IfUnanswered(params_.generation, [this] {
    // Runs with the hand-over's mutex held, so Begin and Answer on the client's thread block until
    // Disconnect returns.
    WriteLog(" Wait for logon reply timeout.(10sec)");
    params_.transport->Disconnect();
  });
}

}  // namespace UFC
