#pragma once
#include "broker/QarnPeer.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace UFC {
class FerkHeader;
}

namespace qarn {

struct QarnOptions {
  std::string host = "127.0.0.1";
  int port = 12345;  // 0: any free port (see portFile)
  std::string portFile;  // when set, the port listened on is written there
  std::chrono::milliseconds pingInterval{10000};
  std::chrono::milliseconds pingTimeout{30000};  // silence after which a client is dropped
  size_t maxBacklog = 16u * 1024u * 1024u;       // bytes queued for one client before it is dropped
};

// The bus broker: one thread, one poll loop. Answers each client's connect
// message, keeps its (subject, object) registrations, routes data to every
// other client whose registration matches ("all" on either side), with the
// sender field set to the publisher's IPv4 address; pings and drops the
// silent; drops a client whose backlog passes the bound so that it cannot
// stall the others. Message contents are never logged.
class QarnBroker {
 public:
  explicit QarnBroker(QarnOptions options);
  ~QarnBroker();
  QarnBroker(const QarnBroker&) = delete;
  QarnBroker& operator=(const QarnBroker&) = delete;

  enum class ListenResult { kListening, kPortTaken, kFailed };
  ListenResult Listen();
  int Port() const { return port_; }
  // Runs until stop becomes non-zero; returns the exit code.
  int Run(volatile std::sig_atomic_t* stop);

  // The steps of one turn of the loop, open so that a fuzzer can drive them
  // without a listening socket: take a connected descriptor as a client,
  // handle the whole frames its input holds, write what is queued and let go
  // of the clients that were dropped.
  QarnPeer& AddPeer(int fd, uint32_t ip, std::string address);
  void HandleInput(QarnPeer& peer);
  void FinishTurn();

 private:
  void Accept();
  void ReadFrom(QarnPeer& peer);
  void HandleFrame(QarnPeer& peer, int act, int sender, int id, const unsigned char* frame, int size);
  void Route(QarnPeer& from, const UFC::AnsiString& subject, const UFC::AnsiString& object,
             std::vector<unsigned char> frame);
  void SendTo(QarnPeer& peer, const Frame& frame);
  void SendHeader(QarnPeer& peer, int act);
  void Ping();
  void Drop(QarnPeer& peer, const char* why);
  void Sweep();

  QarnOptions options_;
  int listenFd_ = -1;
  int port_ = 0;
  std::vector<std::unique_ptr<QarnPeer>> peers_;
  Clock::time_point nextPing_;
};

}  // namespace qarn
