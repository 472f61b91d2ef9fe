#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace UFC {

class PSocket;

// Writes the frames of one socket in the order they are given, each whole.
// A frame given while no other is being written, and not right on the heels
// of one, leaves at once from the caller's thread: a lone message waits for
// nothing. A frame given while another is in flight, or in a burst, joins the
// frames gathering, which the writer thread sends together in one write, so
// that a stream of frames costs a system call per batch rather than per frame.
//
// Send returns once its frame has been written and raises what that write
// raised. Post returns as soon as its frame is handed on; a failure of the
// write that carried it is raised by the next Post on the same connection.
// At most kMaxGathered bytes (and one frame) gather beside the batch being
// written: a Post that finds that much writes the batch itself, or waits for
// room while another write runs.
class FrameWriter {
 public:
  static constexpr size_t kMaxGathered = 256 * 1024;
  // A Post this soon after the end of the last write belongs to a burst.
  static constexpr std::chrono::microseconds kBurst{20};

  explicit FrameWriter(PSocket& socket);
  // Joins the writer thread; frames still gathering are not sent.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  void Send(const void* data, int length);
  void Post(const void* data, int length);

 private:
  // A Send waiting in the gathered frames: the writer marks it written.
  struct Ticket {
    bool done = false;
    std::string error;  // the write's failure, empty when it went out
  };
  using Clock = std::chrono::steady_clock;

  // The caller writes its own frame; the lock is released meanwhile.
  void WriteDirectLocked(std::unique_lock<std::mutex>& lock, const void* data, int length, unsigned generation);
  void AppendLocked(const void* data, int length, unsigned generation, Ticket* ticket);
  // Asks the writer thread to write what gathers (started when first needed).
  void WakeWriterLocked(std::unique_lock<std::mutex>& lock);
  // Writes the gathered frames as one; the lock is released meanwhile. Only
  // while no other write is in flight.
  void WriteGatheredLocked(std::unique_lock<std::mutex>& lock);
  void Run();

  PSocket& socket_;
  std::mutex mutex_;
  std::condition_variable wake_;     // the writer thread: frames to write, or stop
  std::condition_variable written_;  // a write ended or a batch was taken: tickets done, room made
  bool writing_ = false;             // a write runs, or the writer thread is asked for one
  bool inFlight_ = false;            // a write runs now, on whichever thread
  bool wanted_ = false;              // the writer thread is asked to write what gathers
  bool stop_ = false;
  std::vector<unsigned char> gathered_;  // frames waiting, in order
  std::vector<Ticket*> tickets_;         // the Sends among them
  unsigned gatheredGeneration_ = 0;      // the connection they were given for
  int gatheredPosts_ = 0;                // Posts among them
  std::vector<unsigned char> batch_;  // the writer thread's alone while it writes them
  std::vector<Ticket*> batchTickets_;
  Clock::time_point lastEnd_;  // when the last write ended
  // A write of Posted frames failed: raised by the next Post on that connection.
  std::string failure_;
  unsigned failureGeneration_ = 0;
  std::thread thread_;  // started when first needed
};

}  // namespace UFC
