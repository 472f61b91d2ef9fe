#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace UFC {

class DataMessage;
class FerkHeader;
class PSocket;

// The receive side of one connection: receives into one reused buffer and
// slices out every whole frame that has arrived, so that a burst of frames
// costs one system call instead of several per frame. Owned by the socket's
// receive thread; not locked.
class FrameReader {
 public:
  // Bytes asked for per receive while no larger frame is pending.
  static constexpr int kReadSize = 64 * 1024;

  FrameReader();
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // One receive of what the socket holds, up to the buffer's free room (at
  // least kReadSize). Raises SocketException as PSocket::ReceiveSome does,
  // the end of the connection included; 0 when the receive would block.
  // Bytes of a newer socket than the buffered ones replace them.
  int Fill(PSocket& socket);
  // Takes bytes from elsewhere, as a receive would (tests and replays).
  void Append(const void* bytes, int count);

  // Slices the next whole frame: true with the message, or with null after a
  // logged bad checksum or unknown act; false when no whole frame is
  // buffered. A negative or oversized body size raises SocketException,
  // since the stream can no longer be trusted.
  bool Next(std::unique_ptr<FerkHeader>& frame);
  // The same, refilling spare for a data frame (see FerkHeader::Slice).
  bool Next(std::unique_ptr<FerkHeader>& frame, DataMessage*& spare);

  // Drops whatever is buffered (a new connection starts clean).
  void Reset();
  int Buffered() const { return static_cast<int>(end_ - begin_); }
  int Capacity() const { return static_cast<int>(buffer_.size()); }
  // The socket (PSocket::Generation) of the last receive, failed or not.
  unsigned Generation() const { return generation_; }

 private:
  // Room for at least kReadSize more bytes, or for the rest of the pending
  // frame, growing as its bytes arrive rather than at its announced size.
  void MakeRoom();

  std::vector<unsigned char> buffer_;
  size_t begin_ = 0;  // first byte not yet sliced
  size_t end_ = 0;    // one past the last byte received
  unsigned generation_ = 0;
};

}  // namespace UFC
