#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace UFC {

class MApp;

// The one-shot replay of the offline queue file: waits 2050 to 2549 ms after
// the connect, then replays. Owned by its MApp, which cancels and joins it
// before it goes, so the thread never outlives the client it replays for.
class MessageResender {
 public:
  explicit MessageResender(MApp* app);  // starts at once
  ~MessageResender();                   // cancels and joins
  MessageResender(const MessageResender&) = delete;
  MessageResender& operator=(const MessageResender&) = delete;

 private:
  void Excute();

  MApp* app_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

}  // namespace UFC
