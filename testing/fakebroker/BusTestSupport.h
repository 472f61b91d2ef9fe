#pragma once
// Helpers shared by the bus client's tests: a listener that records what it
// hears and lets the test wait for it, a private working folder, and a pump
// thread for an MApp.
#include "foundation/MApp.h"
#include "foundation/MAppListener.h"
#include "foundation/MTree.h"
#include "foundation/MessageListener.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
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
