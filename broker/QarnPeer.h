#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qarn {

using Frame = std::shared_ptr<const std::vector<unsigned char>>;

// Leaves the room a vector grows by as it is, for a receive to fill: zeroing
// it first would cost as much as the receive itself.
template <class T>
class UninitializedAllocator : public std::allocator<T> {
 public:
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using InputBytes = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;
using Clock = std::chrono::steady_clock;

// Text from a client made safe for one log line (UFC::EscapeControl), cut at
// a length that keeps the line readable.
std::string Printable(std::string_view text, size_t max = 128);

// One connected bus client as the broker sees it: its bytes in and out, when
// it was last heard from. Its registrations live in the broker's QarnRoutes.
class QarnPeer {
 public:
  QarnPeer(int fd, uint32_t ip, std::string address);
  ~QarnPeer();
  QarnPeer(const QarnPeer&) = delete;
  QarnPeer& operator=(const QarnPeer&) = delete;

  int Fd() const { return fd_; }
  uint32_t Ip() const { return ip_; }
  // Address and name are kept as they go into log lines (see Printable).
  const std::string& Address() const { return address_; }
  // The application name, once its connect message came.
  const std::string& Name() const { return name_; }
  bool IsGreeted() const { return greeted_; }
  void Greet(std::string_view name);

  // Reads at most limit bytes of what the socket holds; false when the peer
  // closed or failed.
  bool Read(size_t limit);
  // Bytes received and not yet handled: whole frames, then at most the start of one.
  InputBytes& Input() { return input_; }
  // Gives back the room of a large frame once it is handled.
  void TrimInput(size_t keep);

  // Queues a frame; false (nothing queued) when the backlog would pass limit.
  // A small frame is copied in after the frames before it, so that a stream
  // of them costs no allocation; a large one is shared with the other
  // clients it goes to.
  bool Queue(const unsigned char* frame, size_t size, size_t limit);
  bool Queue(const Frame& frame, size_t limit);
  static constexpr size_t kCopyLimit = 4096;
  // Writes what the socket takes, at most limit bytes; false on a failed socket.
  bool Flush(size_t limit = SIZE_MAX);
  bool HasBacklog() const { return !output_.empty(); }
  size_t Backlog() const { return backlog_; }

  // Bytes the socket took over the last kDrainWindow (to within one slot).
  static constexpr std::chrono::milliseconds kDrainWindow{2000};
  uint64_t Drained(Clock::time_point now) const;
  Clock::time_point LastHeard() const { return lastHeard_; }
  void Heard() { lastHeard_ = Clock::now(); }
  // When a byte last came in, or when the broker last began reading this
  // client again after leaving it unread: how long its unfinished frame stalls.
  Clock::time_point LastProgress() const { return lastProgress_; }
  void Progressed(Clock::time_point now) { lastProgress_ = now; }

  bool closing = false;
  // Bytes of the shared allowance for unfinished large frames held for this
  // peer's next frame, and the amount it waits for when none was free.
  size_t reserved = 0;
  size_t waitingFor = 0;
  // Left unread while a client it publishes to works through a long backlog.
  bool held = false;
  // Its last read took its whole allowance: it floods, and is read after the others.
  bool heavy = false;
  uint64_t routeMark = 0;  // QarnRoutes' mark of the frame last routed here

 private:
  int fd_;
  uint32_t ip_;
  std::string address_;
  std::string name_;
  bool greeted_ = false;
  InputBytes input_;
  // What waits to be written: a shared large frame, or small frames copied
  // one after another into a chunk of up to kChunk bytes.
  struct Piece {
    Frame shared;
    std::vector<unsigned char> copied;
    const unsigned char* Data() const { return shared ? shared->data() : copied.data(); }
    size_t Size() const { return shared ? shared->size() : copied.size(); }
  };
  static constexpr size_t kChunk = 16 * 1024;
  std::deque<Piece> output_;
  size_t outputOffset_ = 0;  // bytes of output_.front() already written
  std::vector<unsigned char> spareChunk_;  // the room of a written chunk, for the next
  size_t backlog_ = 0;
  Clock::time_point lastHeard_;
  Clock::time_point lastProgress_;
  // Bytes written per slot of kDrainWindow / kSlots, with the number of the slot.
  static constexpr int kSlots = 8;
  struct Slot {
    int64_t number = -1;
    uint64_t bytes = 0;
  };
  Slot slots_[kSlots];
  static int64_t SlotNumber(Clock::time_point now);
  void CountWritten(Clock::time_point now, size_t bytes);
};

}  // namespace qarn
