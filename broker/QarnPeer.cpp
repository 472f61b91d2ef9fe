#include "broker/QarnPeer.h"

#include "foundation/CSubjectRec.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qarn {

QarnPeer::QarnPeer(int fd, uint32_t ip, std::string address)
    : fd_(fd), ip_(ip), address_(std::move(address)), lastHeard_(Clock::now()) {}

QarnPeer::~QarnPeer() { close(fd_); }

void QarnPeer::Greet(std::string name) {
  name_ = std::move(name);
  greeted_ = true;
}

void QarnPeer::Register(const UFC::AnsiString& subject, const UFC::AnsiString& object) {
  registrations_.emplace_back(subject, object);
}

void QarnPeer::Unregister(const UFC::AnsiString& subject, const UFC::AnsiString& object) {
  for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
    if (it->first == subject && it->second == object) {
      registrations_.erase(it);
      return;
    }
  }
}

bool QarnPeer::Wants(const UFC::AnsiString& subject, const UFC::AnsiString& object) const {
  for (const auto& [s, o] : registrations_)
    if (UFC::MatchesName(s, subject) && UFC::MatchesName(o, object)) return true;
  return false;
}

bool QarnPeer::ReadAvailable() {
  unsigned char chunk[65536];
  while (true) {
    const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      input_.insert(input_.end(), chunk, chunk + n);
      if (static_cast<size_t>(n) < sizeof chunk) return true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

bool QarnPeer::Queue(const Frame& frame, size_t limit) {
  if (backlog_ + frame->size() > limit) return false;
  output_.push_back(frame);
  backlog_ += frame->size();
  return true;
}

bool QarnPeer::Flush() {
  while (!output_.empty()) {
    const auto& front = *output_.front();
    const ssize_t n = send(fd_, front.data() + outputOffset_, front.size() - outputOffset_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    outputOffset_ += static_cast<size_t>(n);
    backlog_ -= static_cast<size_t>(n);
    if (outputOffset_ == front.size()) {
      output_.pop_front();
      outputOffset_ = 0;
    }
  }
  return true;
}

}  // namespace qarn
