#include "broker/QarnPeer.h"

#include "foundation/CSubjectRec.h"

#include <sys/socket.h>
#include <sys/uio.h>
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
    // Many small frames go out in one call.
    iovec parts[64];
    int count = 0;
    size_t skip = outputOffset_;
    for (auto it = output_.begin(); it != output_.end() && count < 64; ++it, ++count) {
      parts[count].iov_base = const_cast<unsigned char*>((*it)->data()) + skip;
      parts[count].iov_len = (*it)->size() - skip;
      skip = 0;
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    size_t written = static_cast<size_t>(n);
    backlog_ -= written;
    while (written > 0) {
      const size_t left = output_.front()->size() - outputOffset_;
      if (written < left) {
        outputOffset_ += written;
        break;
      }
      written -= left;
      output_.pop_front();
      outputOffset_ = 0;
    }
  }
  return true;
}

}  // namespace qarn
