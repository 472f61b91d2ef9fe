#pragma once
#include "foundation/AnsiString.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qarn {

using Frame = std::shared_ptr<const std::vector<unsigned char>>;
using Clock = std::chrono::steady_clock;

// One connected bus client as the broker sees it: its bytes in and out, its
// registrations, when it was last heard from.
class QarnPeer {
 public:
  QarnPeer(int fd, uint32_t ip, std::string address);
  ~QarnPeer();
  QarnPeer(const QarnPeer&) = delete;
  QarnPeer& operator=(const QarnPeer&) = delete;

  int Fd() const { return fd_; }
  uint32_t Ip() const { return ip_; }
  const std::string& Address() const { return address_; }
  // The application name, once its connect message came.
  const std::string& Name() const { return name_; }
  bool IsGreeted() const { return greeted_; }
  void Greet(std::string name);

  void Register(const UFC::AnsiString& subject, const UFC::AnsiString& object);
  void Unregister(const UFC::AnsiString& subject, const UFC::AnsiString& object);
  bool Wants(const UFC::AnsiString& subject, const UFC::AnsiString& object) const;

  // Reads what the socket holds; false when the peer closed or failed.
  bool ReadAvailable();
  std::vector<unsigned char>& Input() { return input_; }

  // Queues a frame; false (nothing queued) when the backlog would pass limit.
  bool Queue(const Frame& frame, size_t limit);
  // Writes what the socket takes; false on a failed socket.
  bool Flush();
  bool HasBacklog() const { return !output_.empty(); }
  size_t Backlog() const { return backlog_; }

  Clock::time_point LastHeard() const { return lastHeard_; }
  void Heard() { lastHeard_ = Clock::now(); }

  bool closing = false;

 private:
  int fd_;
  uint32_t ip_;
  std::string address_;
  std::string name_;
  bool greeted_ = false;
  std::vector<std::pair<UFC::AnsiString, UFC::AnsiString>> registrations_;
  std::vector<unsigned char> input_;
  std::deque<Frame> output_;
  size_t outputOffset_ = 0;  // bytes of output_.front() already written
  size_t backlog_ = 0;
  Clock::time_point lastHeard_;
};

}  // namespace qarn
