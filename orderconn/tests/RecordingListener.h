#pragma once
// A listener of the connection core that records every event with its time
// and thread, and a pump for the thread that owns the core.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messages/TBaseMessage.h"
#include "messages/TNewsMessage.h"
#include "foundation/log/Log.h"
#include "foundation/log/LogObject.h"
#include "orderconn/IKestrinEventListener.h"
#include "platform/win/WinUser.h"

namespace coretest {

using Clock = std::chrono::steady_clock;

struct Event {
  std::string kind;  // "connected", "disconnected", "logon", "report", "recovered", "news"
  std::string text;
  bool flag = false;
  int number = 0;
  Clock::time_point at;
  std::thread::id thread;
};

// The core calls it on the owning thread only; tests read it there too.
class RecordingListener : public UFC::IKestrinEventListener {
 public:
  void OnConnected() override { Add("connected"); }
  void OnDisconnected() override { Add("disconnected"); }
  void OnLogonReply(const char* text, bool accepted, int connectionID) override {
    Add("logon", text != nullptr ? text : "", accepted, connectionID);
  }
  void OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) override {
    Add("report", "", possibleDuplicate, report != nullptr ? report->GetNID() : 0);
    if (onReport) onReport(report);
  }
  void OnRecoverFinished(int count) override { Add("recovered", "", false, count); }
  void OnNews(TNewsMessage* news) override { Add("news", news != nullptr ? news->GetText() : "", false, 0); }

  int Count(const std::string& kind) const {
    int n = 0;
    for (const Event& e : events)
      if (e.kind == kind) ++n;
    return n;
  }
  const Event* First(const std::string& kind) const {
    for (const Event& e : events)
      if (e.kind == kind) return &e;
    return nullptr;
  }

  std::vector<Event> events;
  std::function<void(TBaseMessage*)> onReport;

 private:
  void Add(const char* kind, std::string text = "", bool flag = false, int number = 0) {
    events.push_back(Event{kind, std::move(text), flag, number, Clock::now(), std::this_thread::get_id()});
  }
};

// Every log line of the scope, debug lines included, searchable by content.
class LogLines : public UFC::LogObject {
 public:
  LogLines() {
    previous_ = UFC::SetLogObject(this);
    UFC::EnableDebugLog(1);
  }
  ~LogLines() override { UFC::SetLogObject(previous_); }
  void Flush() override {}
  void Write(const UFC::AnsiString& line) override { Write(UFC::SafeStr(line)); }
  void Write(const char* line) override { Write(line, static_cast<int>(std::string(line).size())); }
  void Write(const char* line, int length) override {
    std::scoped_lock lock(mutex_);
    lines_.emplace_back(line, static_cast<size_t>(length));
  }
  std::vector<std::string> Lines() {
    std::scoped_lock lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& text) {
    std::scoped_lock lock(mutex_);
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  UFC::LogObject* previous_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Pumps the calling thread's messages until pred holds or the limit passes.
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto until = Clock::now() + limit;
  while (true) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (pred()) return true;
    if (Clock::now() >= until) return false;
    WaitMessageTimeout(20);
  }
}

// Pumps for a while (to show that something does not happen).
inline void PumpFor(std::chrono::milliseconds span) {
  PumpUntil([] { return false; }, span);
}

}  // namespace coretest
