/*
 * Moves bytes between one client socket and memory without waiting: Read appends to the input
 * buffer, the two Queue overloads append pieces to a deque, and Flush writes that deque out from
 * its front. The backlog count ties them together: queueing raises it, writing lowers it, and
 * Queue refuses what would pass the caller's limit. Bytes written also go into a ring of time
 * slots, which Drained sums into a recent rate.
 */
#include "broker/QarnPeer.h"

#include "foundation/log/EscapeControl.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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

// A close (recv gives 0) or a hard error returns false, yet bytes received earlier in the same
// call stay in the input. Running dry returns true.
bool QarnPeer::Read(size_t limit) {
  const size_t start = input_.size();
  size_t have = start;
  input_.resize(have + limit);  // room left as it is: the receive fills it
  bool open = true;
  while (have < input_.size()) {
    const size_t ask = input_.size() - have;
    const ssize_t n = recv(fd_, input_.data() + have, ask, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < ask) break;  // all there was: poll tells when more comes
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

// Shrinking a vector's size keeps its capacity, so the rest is copied into a smaller buffer and
// swapped in. Nothing happens while more than keep bytes remain.
void QarnPeer::TrimInput(size_t keep) {
  if (input_.capacity() > keep && input_.size() <= keep) {
    InputBytes smaller;
    smaller.reserve(keep);
    smaller.assign(input_.begin(), input_.end());
    input_.swap(smaller);
  }
}

bool QarnPeer::Queue(const unsigned char* frame, size_t size, size_t limit) {
  if (backlog_ + size > limit) return false;
  // A shared piece cannot be appended to, and a chunk must not outgrow kChunk: with 14000 bytes
  // held, a frame of 3000 starts a new piece, since 17000 is over 16384.
  if (output_.empty() || output_.back().shared || output_.back().copied.size() + size > kChunk) {
    Piece piece;
    if (!output_.empty() && output_.back().shared) {
      // Between two shared frames a whole chunk could hold one small frame:
      // the room grows with what comes, so that the memory held stays near
      // what the backlog counts.
      piece.copied.reserve(size);
    } else {
      piece.copied.swap(spareChunk_);
      // The spare may be empty, so room is still reserved; with a recycled chunk this allocates
      // nothing for a small frame.
      piece.copied.reserve(std::max(kChunk, size));
    }
    output_.push_back(std::move(piece));
  }
  std::vector<unsigned char>& chunk = output_.back().copied;
  chunk.insert(chunk.end(), frame, frame + size);
  backlog_ += size;
  return true;
}

bool QarnPeer::Queue(const Frame& frame, size_t limit) {
  if (backlog_ + frame->size() > limit) return false;
  output_.push_back(Piece{frame, {}});
  backlog_ += frame->size();
  return true;
}

bool QarnPeer::Flush(size_t limit) {
  size_t budget = limit;
  while (!output_.empty() && budget > 0) {
    // Many small frames go out in one call.
    iovec parts[64];
    int count = 0;
    size_t skip = outputOffset_;
    size_t asked = 0;
    // Only the first part starts past bytes already written. With an offset of 100 in a front
    // piece of 300, a budget of 1000 and a next piece of 900, the parts are 200 and 800 bytes.
    for (auto it = output_.begin(); it != output_.end() && count < 64 && asked < budget; ++it, ++count) {
      parts[count].iov_base = const_cast<unsigned char*>(it->Data()) + skip;
      parts[count].iov_len = std::min(it->Size() - skip, budget - asked);
      asked += parts[count].iov_len;
      skip = 0;
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    size_t written = static_cast<size_t>(n);
    backlog_ -= written;
    budget -= written;
    if (written > 0) CountWritten(Clock::now(), written);
    const bool full = written < asked;  // the socket took what it had room for
    // If 250 bytes went out and the front had 200 left, it is popped and the offset into the next
    // piece becomes 50.
    while (written > 0) {
      const size_t left = output_.front().Size() - outputOffset_;
      if (written < left) {
        outputOffset_ += written;
        break;
      }
      written -= left;
      std::vector<unsigned char>& chunk = output_.front().copied;
      if (chunk.capacity() == kChunk && spareChunk_.capacity() == 0) {
        chunk.clear();
        spareChunk_.swap(chunk);
      }
      output_.pop_front();
      outputOffset_ = 0;
    }
    if (full) break;
  }
  return true;
}

// Slots are 2000 / 8 = 250 ms long, so 10600 ms on the clock falls in slot 42.
int64_t QarnPeer::SlotNumber(Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() /
         (kDrainWindow.count() / kSlots);
}

void QarnPeer::CountWritten(Clock::time_point now, size_t bytes) {
  const int64_t number = SlotNumber(now);
  Slot& slot = slots_[number % kSlots];
  // Slot 42 shares index 2 with slot 34, so an older number there means its bytes are stale and
  // the count restarts.
  if (slot.number != number) slot = {number, 0};
  slot.bytes += bytes;
}

// In slot 42 this sums slots 35 to 42, the last still filling, so it covers 1750 to 2000 ms. Stale
// slots of an idle client are left out by their numbers.
uint64_t QarnPeer::Drained(Clock::time_point now) const {
  const int64_t number = SlotNumber(now);
  uint64_t sum = 0;
  for (const Slot& slot : slots_)
    if (slot.number >= 0 && number - slot.number < kSlots) sum += slot.bytes;
  return sum;
}

}  // namespace qarn
