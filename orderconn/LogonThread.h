#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/text/AnsiString.h"
#include "foundation/threads/PEvent.h"
#include "foundation/threads/PThread.h"

class TMdMessage;
struct ifaddrs;

namespace UFC {

class TMdTransport;

// The hand-over of the logon reply from the client's thread to the logon
// thread: the core's auto-reset event plus the generation of the logon that
// the reply answered. A reply counts only for its own logon, so a late or a
// second reply that leaves the event signalled never ends a later logon's
// wait early, and a stale time-out never disconnects a later session.
class TLogonHandOver {
 public:
  // Client's thread: a new logon; its generation.
  uint32_t Begin();
  // Client's thread: a logon reply arrived; it answers the current logon.
  void Answer();
  // Logon thread.
  void ResetEvent() { event_.Reset(); }
  // True when the generation is answered within the time; false when the
  // time ran out or stopped() became true (the waker also sets the event).
  template <class Stopped>
  bool WaitAnswer(uint32_t generation, int milliseconds, Stopped stopped);
  // Runs action under the hand-over's lock when the generation is still the
  // current logon and unanswered; true when it ran.
  template <class Action>
  bool IfUnanswered(uint32_t generation, Action action);
  bool IsAnswered(uint32_t generation);
  // Wakes a waiting logon thread (it re-checks and sees its stop flag).
  void Wake() { event_.Set(); }

 private:
  PEvent event_;
  std::mutex mutex_;
  uint32_t current_ = 0;   // guarded by mutex_
  uint32_t answered_ = 0;  // guarded by mutex_
};

// The core's logon thread: waits until the bus socket connects, publishes
// the logon command and waits for the reply. Owned by the core, which stops
// and joins it before anything it uses goes away.
class LogonThread : public PThread {
 public:
  struct Params {
    TMdTransport* transport = nullptr;
    TLogonHandOver* handOver = nullptr;
    uint32_t generation = 0;
    int32_t version = 0;
    AnsiString subject;
    AnsiString sessionKey;
    AnsiString id;
    AnsiString password;
    AnsiString account;
    int connectPollMs = 30;
    int logonDelayMs = 330;
    int replyTimeoutMs = 10000;
  };

  explicit LogonThread(Params params);
  ~LogonThread() override;

  // Asks the thread to end and waits until it has.
  void StopAndJoin();

  // The address of this host that the logon command names: the first IPv4
  // address of an interface that is up, has its link and is not the
  // loopback, one of 169.254/16 only when there is no other, else
  // "127.0.0.1". Read from the interfaces, never through the resolver, which
  // may take as long as it likes while Logon, Disconnect or destruction on
  // the client's thread waits for this thread to stop.
  static AnsiString LocalAddress();
  // The same choice among the interfaces of a list as getifaddrs gives it.
  static AnsiString LocalAddressOf(const ifaddrs* list);

  // The logon command, fields in order: CMD 10001, Ver, ID, PASSWD,
  // ACCOUNT, IP.
  static void BuildLogonCommand(TMdMessage& command, int32_t version, const AnsiString& id,
                                const AnsiString& password, const AnsiString& account, const AnsiString& address);

 protected:
  void Excute() override;

 private:
  // False when stopped before the time was up.
  bool SleepUnlessStopped(int milliseconds);
  bool Stopping();
  void WipePassword();

  Params params_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
};

template <class Stopped>
bool TLogonHandOver::WaitAnswer(uint32_t generation, int milliseconds, Stopped stopped) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    if (IsAnswered(generation)) return true;
    if (stopped()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    // PEvent's limit is seconds × 1000 + milliseconds (0 seconds would mean
    // no limit), so a wait under a second is one second less the rest.
    const int ms = static_cast<int>(left);
    event_.Wait(1 + ms / 1000, ms % 1000 - 1000);
  }
}

template <class Action>
bool TLogonHandOver::IfUnanswered(uint32_t generation, Action action) {
  std::scoped_lock lock(mutex_);
  if (current_ != generation || answered_ == generation) return false;
  action();
  return true;
}

}  // namespace UFC
