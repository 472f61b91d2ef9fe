#include "broker/QarnPeer.h"

#include "foundation/log/EscapeControl.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace qarn {

std::string Printable(std::string_view text, size_t max) { return UFC::EscapeControl(text, max); }

QarnPeer::QarnPeer(int fd, uint32_t ip, std::string address)
    : fd_(fd), ip_(ip), address_(Printable(address)), lastHeard_(Clock::now()), lastProgress_(lastHeard_) {}

QarnPeer::~QarnPeer() { close(fd_); }

void QarnPeer::Greet(std::string_view name) {
  name_ = Printable(name);
  greeted_ = true;
}

bool QarnPeer::Read(size_t limit) {
  const size_t start = input_.size();
  size_t have = start;
  input_.resize(have + limit);
  bool open = true;
  while (have < input_.size()) {
    const ssize_t n = recv(fd_, input_.data() + have, input_.size() - have, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  if (have > start) lastProgress_ = Clock::now();
  input_.resize(have);
  return open;
}

void QarnPeer::TrimInput(size_t keep) {
  if (input_.capacity() > keep && input_.size() <= keep) {
    std::vector<unsigned char> smaller;
    smaller.reserve(keep);
    smaller.assign(input_.begin(), input_.end());
    input_.swap(smaller);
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
    if (written > 0) CountWritten(Clock::now(), written);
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

int64_t QarnPeer::SlotNumber(Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() /
         (kDrainWindow.count() / kSlots);
}

void QarnPeer::CountWritten(Clock::time_point now, size_t bytes) {
  const int64_t number = SlotNumber(now);
  Slot& slot = slots_[number % kSlots];
  if (slot.number != number) slot = {number, 0};
  slot.bytes += bytes;
}

uint64_t QarnPeer::Drained(Clock::time_point now) const {
  const int64_t number = SlotNumber(now);
  uint64_t sum = 0;
  for (const Slot& slot : slots_)
    if (slot.number >= 0 && number - slot.number < kSlots) sum += slot.bytes;
  return sum;
}

}  // namespace qarn
