#pragma once
#include "broker/QarnPeer.h"
#include "broker/QarnPeerOwner.h"
#include "broker/QarnRoutes.h"

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace UFC {
class AnsiString;
class FerkHeader;
}  // namespace UFC

namespace qarn {

struct QarnOptions {
  std::string host = "127.0.0.1";
  int port = 12345;  // 0: any free port (see portFile)
  std::string portFile;  // when set, the port listened on is written there
  std::chrono::milliseconds pingInterval{10000};
  std::chrono::milliseconds pingTimeout{30000};  // silence after which a client is dropped
  size_t maxBacklog = 16u * 1024u * 1024u;       // bytes queued for one client before it is dropped
  // Memory for unfinished frames larger than one read, shared by all
  // clients; a client waits (unread) until its frame fits.
  size_t maxPendingInput = 64u * 1024u * 1024u;
  // A client whose unfinished frame gets no byte for this long is dropped,
  // so that stalled senders cannot keep the memory above from the others
  // (a quarter of it, while others wait for that memory).
  std::chrono::milliseconds stallLimit{3000};
  // Refused connections get at most 5 log lines in this long; those beyond
  // are counted into one line when it ends.
  std::chrono::milliseconds refusalLogWindow{10000};
  size_t maxRegistrations = 16384;        // distinct (subject, object) pairs of one client
  size_t maxRegistrationBytes = 1048576;  // their subjects and objects together
};

// The bus broker: one thread, one poll loop. Answers each client's connect
// message, keeps its (subject, object) registrations, routes data to every
// other client whose registration matches ("all" on either side), with the
// sender field set to the publisher's IPv4 address; pings and drops the
// silent; drops a client whose backlog passes the bound so that it cannot
// stall the others. Each turn reads at most kReadBudget bytes from each
// client, so that one flooding client neither starves the others nor fills
// the memory; a publisher that feeds a client with a long backlog is left
// unread while that client still takes its frames at a real pace, so that a
// subscriber that reads is not dropped because another publishes faster;
// drops a client whose unfinished frame stalls. Serves only connections from
// processes of its own user and root. Message contents are never logged.
class QarnBroker {
 public:
  static constexpr size_t kReadBudget = 64 * 1024;
  // Bytes written to one client per turn at most, so that a turn stays short
  // whoever is far behind.
  static constexpr size_t kWriteBudget = 4 * kReadBudget;
  // A client whose backlog passes half its bound holds back the publishers
  // that feed it only while it takes at least this much (or its whole
  // backlog, if smaller) per QarnPeer::kDrainWindow: one that reads a
  // trickle would otherwise slow every publisher on the bus at will.
  static constexpr uint64_t kMinDrain = 1024 * 1024;
  // While a client waits for room for its large frame, those holding room are
  // allowed this fraction of QarnOptions::stallLimit without a byte.
  static constexpr int kStallDivisorWhileWaited = 4;

  explicit QarnBroker(QarnOptions options);
  ~QarnBroker();
  QarnBroker(const QarnBroker&) = delete;
  QarnBroker& operator=(const QarnBroker&) = delete;

  enum class ListenResult { kListening, kPortTaken, kFailed, kNoPortFile };
  ListenResult Listen();
  int Port() const { return port_; }
  // Runs until stop becomes non-zero; returns the exit code.
  int Run(volatile std::sig_atomic_t* stop);
  // One turn of the loop: waits at most maxWait for input, reads, routes and
  // writes; false when polling failed for good.
  bool Turn(std::chrono::milliseconds maxWait);

  // The steps of one turn, open so that a fuzzer can drive them without a
  // listening socket: take a connected descriptor as a client, handle the
  // whole frames its input holds, write what is queued and let go of the
  // clients that were dropped.
  QarnPeer& AddPeer(int fd, uint32_t ip, std::string address);
  void HandleInput(QarnPeer& peer);
  void FinishTurn();

  // Bytes of client input held, whole and unfinished frames together.
  size_t InputHeld() const;
  size_t Clients() const { return peers_.size(); }

 private:
  void Accept();
  bool MayConnect(int fd, const sockaddr_in& address);
  void LogRefusal(std::string line);
  void LogUnloggedRefusals();
  bool Shed(int error);
  void ReadFrom(QarnPeer& peer);
  // Writes to the clients with at most a read's worth waiting, or to the others.
  void FlushClients(bool little);
  void Reserve(QarnPeer& peer);
  void Release(QarnPeer& peer);
  void GrantWaiting();
  void HandleFrame(QarnPeer& peer, int act, int sender, int id, const unsigned char* frame, int size);
  void Register(QarnPeer& peer, const UFC::AnsiString& subject, const UFC::AnsiString& object);
  void Route(QarnPeer& from, std::string_view subject, std::string_view object, const unsigned char* frame,
             size_t size);
  void SendTo(QarnPeer& peer, const Frame& frame);
  void SendTo(QarnPeer& peer, const unsigned char* frame, size_t size);
  void RefuseBacklog(QarnPeer& peer, size_t size);
  void SendHeader(QarnPeer& peer, int act);
  bool Congested(const QarnPeer& peer, Clock::time_point now) const;
  void ReleaseHeld();
  void Ping();
  void Drop(QarnPeer& peer, const std::string& why);
  void DropStalled();
  void WakeForStallsFrom(Clock::time_point now);
  void Sweep();
  bool WritePortFile();

  QarnOptions options_;
  int listenFd_ = -1;
  int spareFd_ = -1;  // given up to accept and close a connection when out of descriptors
  int port_ = 0;
  std::vector<std::unique_ptr<QarnPeer>> peers_;
  QarnRoutes routes_;
  size_t reserved_ = 0;                // of options_.maxPendingInput
  std::deque<QarnPeer*> waiting_;      // for room for a large frame, first come first served
  std::vector<unsigned char> routed_;  // the small frame being routed, with its sender set
  std::vector<char> heavy_;            // of the clients polled this turn: read last
  uint64_t turns_ = 0;
  bool fedCongested_ = false;  // this turn routed a frame to a client far behind
  Clock::time_point nextPing_;
  Clock::time_point listenPausedUntil_;
  Clock::time_point nextShedLog_;
  Clock::time_point nextStallCheck_ = Clock::time_point::max();
  uid_t uid_;  // the user served, beside root
  QarnPeerOwner owners_;
  Clock::time_point refusalLogWindow_;  // refusals logged since then, and those left unlogged
  int refusalsLogged_ = 0;
  uint64_t refusalsUnlogged_ = 0;
};

}  // namespace qarn
