#include "foundation/net/FrameWriter.h"

#include <cerrno>
#include <system_error>

#include "foundation/io/SocketException.h"
#include "foundation/net/PSocket.h"
#include "foundation/threads/PLockObject.h"

namespace UFC {

FrameWriter::FrameWriter(PSocket& socket) : socket_(socket) {}

FrameWriter::~FrameWriter() {
  {
    std::scoped_lock lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FrameWriter::Send(const void* data, int length) {
  std::unique_lock lock(mutex_);
  const unsigned generation = socket_.Generation();
  if (!writing_) {
    WriteDirectLocked(lock, data, length, generation);
    return;
  }
  Ticket ticket;
  AppendLocked(data, length, generation, &ticket);
  written_.wait(lock, [&] { return ticket.done; });
  if (!ticket.error.empty()) throw SocketException(ticket.error);
}

void FrameWriter::Post(const void* data, int length) {
  std::unique_lock lock(mutex_);
  const unsigned generation = socket_.Generation();
  if (!failure_.empty()) {
    std::string error;
    error.swap(failure_);
    if (failureGeneration_ == generation) throw SocketException(error);
  }
  if (!writing_ && Clock::now() - lastEnd_ >= kBurst) {
    WriteDirectLocked(lock, data, length, generation);
    return;
  }
  AppendLocked(data, length, generation, nullptr);
  ++gatheredPosts_;
  if (!writing_) {
    writing_ = true;
    WakeWriterLocked(lock);
    return;
  }
  // Enough gathered for a write of its own: rather than wait for the writer
  // thread to come round, this thread writes it, unless a write runs; then
  // it waits for room.
  while (gathered_.size() >= kMaxGathered) {
    if (!inFlight_) {
      WriteGatheredLocked(lock);
      return;
    }
    written_.wait(lock);
  }
}

void FrameWriter::WriteDirectLocked(std::unique_lock<std::mutex>& lock, const void* data, int length,
                                    unsigned generation) {
  writing_ = true;
  inFlight_ = true;
  lock.unlock();
  std::string error;
  try {
    PLockObject send(&socket_.SendLock());
    // Whole on the connection it was given for: a reconnect meanwhile fails
    // it rather than putting the frame, or its rest, on the new connection.
    socket_.SendAllOn(generation, data, length);
  } catch (const SocketException& e) {
    error = e.what();
  }
  lock.lock();
  inFlight_ = false;
  lastEnd_ = Clock::now();
  if (gathered_.empty()) {
    writing_ = false;
  } else {
    WakeWriterLocked(lock);  // what gathered meanwhile
  }
  written_.notify_all();
  if (!error.empty()) {
    lock.unlock();
    throw SocketException(error);
  }
}

void FrameWriter::AppendLocked(const void* data, int length, unsigned generation, Ticket* ticket) {
  if (!gathered_.empty() && gatheredGeneration_ != generation) {
    // Given for a connection that has since been replaced: never written on this one.
    for (Ticket* t : tickets_) {
      t->error = SocketException::TextOf(EBADF);
      t->done = true;
    }
    tickets_.clear();
    gathered_.clear();
    gatheredPosts_ = 0;
    written_.notify_all();
  }
  if (gathered_.empty()) gatheredGeneration_ = generation;
  const auto* bytes = static_cast<const unsigned char*>(data);
  gathered_.insert(gathered_.end(), bytes, bytes + length);
  if (ticket != nullptr) tickets_.push_back(ticket);
}

void FrameWriter::WakeWriterLocked(std::unique_lock<std::mutex>& lock) {
  wanted_ = true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the caller writes them itself.
      while (!gathered_.empty()) WriteGatheredLocked(lock);
      wanted_ = false;
      writing_ = false;
      return;
    }
  }
  wake_.notify_one();
}

void FrameWriter::WriteGatheredLocked(std::unique_lock<std::mutex>& lock) {
  // One write at a time, whoever runs it, so that batches leave in the order gathered.
  inFlight_ = true;
  batch_.swap(gathered_);
  batchTickets_.swap(tickets_);
  const unsigned generation = gatheredGeneration_;
  const int posts = gatheredPosts_;
  gatheredPosts_ = 0;
  written_.notify_all();  // room for Posts while these are written
  lock.unlock();
  std::string error;
  try {
    PLockObject send(&socket_.SendLock());
    socket_.SendAllOn(generation, batch_.data(), static_cast<int>(batch_.size()));
  } catch (const SocketException& e) {
    error = e.what();
  }
  lock.lock();
  for (Ticket* ticket : batchTickets_) {
    ticket->error = error;
    ticket->done = true;
  }
  batchTickets_.clear();
  if (!error.empty() && posts > 0 && failure_.empty()) {
    failure_ = error;
    failureGeneration_ = generation;
  }
  batch_.clear();
  if (batch_.capacity() > 4 * kMaxGathered) std::vector<unsigned char>().swap(batch_);
  lastEnd_ = Clock::now();
  inFlight_ = false;
  written_.notify_all();
}

void FrameWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return wanted_ || stop_; });
    if (!wanted_) return;
    // A Post may be writing a batch meanwhile: the writing ends only once
    // nothing is gathered and nothing is in flight.
    while (!gathered_.empty() || inFlight_) {
      if (inFlight_)
        written_.wait(lock);
      else
        WriteGatheredLocked(lock);
    }
    wanted_ = false;
    writing_ = false;
    written_.notify_all();
  }
}

}  // namespace UFC
