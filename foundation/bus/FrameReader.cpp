#include "foundation/bus/FrameReader.h"

#include <algorithm>
#include <cstring>

#include "foundation/bus/FerkHeader.h"
#include "foundation/net/PSocket.h"

namespace UFC {

FrameReader::FrameReader() : buffer_(kReadSize) {}

FrameReader::~FrameReader() = default;

void FrameReader::Reset() {
  begin_ = end_ = 0;
  if (buffer_.size() > static_cast<size_t>(kReadSize)) {
    buffer_.resize(kReadSize);
    buffer_.shrink_to_fit();
  }
}

void FrameReader::MakeRoom() {
  if (begin_ == end_) {
    // Nothing pending: a buffer grown for one large frame goes back to its size.
    Reset();
    return;
  }
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The start of a small frame leaves room enough for a read: the buffer
  // grows only for a frame that needs it.
  size_t want = end_ <= static_cast<size_t>(kReadSize) / 2 ? static_cast<size_t>(kReadSize) : end_ + kReadSize;
  const int pending = FerkHeader::PendingFrameSize(buffer_.data(), static_cast<int>(end_));
  if (pending > 0) want = std::max(want, std::min(static_cast<size_t>(pending), end_ * 2 + kReadSize));
  if (want > buffer_.size()) buffer_.resize(want);
}

int FrameReader::Fill(PSocket& socket) {
  if (buffer_.size() - end_ < static_cast<size_t>(kReadSize) || (begin_ == end_ && buffer_.size() > kReadSize))
    MakeRoom();
  unsigned generation = 0;
  int n;
  try {
    n = socket.ReceiveSome(buffer_.data() + end_, static_cast<int>(buffer_.size() - end_), generation);
  } catch (...) {
    generation_ = generation;
    throw;
  }
  if (generation != generation_) {
    // A new connection: what an earlier one left unfinished is no part of it.
    std::memmove(buffer_.data(), buffer_.data() + end_, static_cast<size_t>(n));
    begin_ = 0;
    end_ = 0;
    generation_ = generation;
  }
  end_ += static_cast<size_t>(n);
  return n;
}

void FrameReader::Append(const void* bytes, int count) {
  while (count > 0) {
    if (buffer_.size() - end_ < static_cast<size_t>(kReadSize) || (begin_ == end_ && buffer_.size() > kReadSize))
      MakeRoom();
    const int n = std::min(count, static_cast<int>(buffer_.size() - end_));
    std::memcpy(buffer_.data() + end_, bytes, static_cast<size_t>(n));
    end_ += static_cast<size_t>(n);
    bytes = static_cast<const unsigned char*>(bytes) + n;
    count -= n;
  }
}

bool FrameReader::Next(std::unique_ptr<FerkHeader>& frame) {
  DataMessage* none = nullptr;
  return Next(frame, none);
}

bool FrameReader::Next(std::unique_ptr<FerkHeader>& frame, DataMessage*& spare) {
  FerkHeader* sliced = nullptr;
  const int used = FerkHeader::Slice(buffer_.data() + begin_, static_cast<int>(end_ - begin_), sliced, spare);
  if (used == 0) return false;
  begin_ += static_cast<size_t>(used);
  if (begin_ == end_) begin_ = end_ = 0;
  frame.reset(sliced);
  return true;
}

}  // namespace UFC
