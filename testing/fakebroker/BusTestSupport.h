#pragma once
// Helpers shared by the bus client's tests: a listener that records what it
// hears and lets the test wait for it, a private working folder, and a pump
// thread for an MApp.
#include "foundation/log/Log.h"
#include "foundation/log/LogObject.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MessageListener.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bustest {

constexpr auto kPatience = std::chrono::seconds(20);

// What a subscriber received: subject, object, the tree's "N" and "_IP"
// (or -1), and the thread it arrived on.
struct Received {
  std::string subject;
  std::string object;
  int n = -1;
  int ip = -1;
  std::thread::id thread;
};

class Recorder : public UFC::MAppListener, public UFC::MessageListener {
 public:
  void OnConnected() override { Add([&] { ++connected; }); }
  void OnStatus(int code) override { Add([&] { statuses.push_back(code); }); }
  void OnDisconnected() override { Add([&] { ++disconnected; }); }
  void OnMessage(const UFC::AnsiString& subject, const UFC::AnsiString& object, UFC::MTree* tree) override {
    Received r;
    r.subject = UFC::SafeStr(subject);
    r.object = UFC::SafeStr(object);
    tree->GetInt("N", r.n);
    tree->GetInt("_IP", r.ip);
    r.thread = std::this_thread::get_id();
    if (gate) gate(r);
    Add([&] { messages.push_back(r); });
  }

  // Waits until pred (called under the lock) holds.
  bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = kPatience) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, pred);
  }
  bool HasStatus(int code) const {
    for (int s : statuses)
      if (s == code) return true;
    return false;
  }
  template <class F>
  auto Locked(F f) {
    std::scoped_lock lock(mutex);
    return f();
  }

  std::mutex mutex;
  std::condition_variable changed;
  int connected = 0;
  int disconnected = 0;
  std::vector<int> statuses;
  std::vector<Received> messages;
  // Runs before a message is recorded, outside the lock (tests hold the pump here).
  std::function<void(const Received&)> gate;

 private:
  template <class F>
  void Add(F f) {
    {
      std::scoped_lock lock(mutex);
      f();
    }
    changed.notify_all();
  }
};

// A private current folder for the test (queue files land there), and a
// broker folder with no broker in it, so that no MApp starts a real one.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/bustest.XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    setenv("QARNLIB_PATH", (path_ + "/nobroker").c_str(), 1);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

// Collects the log lines (debug ones included) for the scope.
class LogCapture : public UFC::LogObject {
 public:
  LogCapture() {
    previous_ = UFC::SetLogObject(this);
    UFC::EnableDebugLog(1);
  }
  ~LogCapture() override {
    UFC::EnableDebugLog(0);
    UFC::SetLogObject(previous_);
  }
  void Flush() override {}
  void Write(const UFC::AnsiString& line) override { Write(UFC::SafeStr(line), line.Length()); }
  void Write(const char* line) override { Write(line, static_cast<int>(std::strlen(line))); }
  void Write(const char* line, int length) override {
    std::scoped_lock lock(mutex_);
    lines_.emplace_back(line, static_cast<size_t>(length));
  }
  std::vector<std::string> Lines() {
    std::scoped_lock lock(mutex_);
    return lines_;
  }
  // Lines that end with text (after the time stamp).
  int Count(const std::string& text) {
    std::scoped_lock lock(mutex_);
    int n = 0;
    for (const auto& line : lines_)
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) ++n;
    return n;
  }

 private:
  UFC::LogObject* previous_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Runs an MApp's pump on its own thread for the scope.
class Pump {
 public:
  explicit Pump(UFC::MApp& app) : app_(app), thread_([&app] { app.Start(0); }) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!app.IsRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Pump() {
    app_.Stop();
    thread_.join();
  }

 private:
  UFC::MApp& app_;
  std::thread thread_;
};

inline UFC::MTree* MakeTree(UFC::MTree& tree, int n) {
  tree.AddInt("N", n);
  return &tree;
}

}  // namespace bustest
