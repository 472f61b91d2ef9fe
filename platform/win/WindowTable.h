#pragma once
#include "platform/win/MessageQueue.h"
#include "platform/win/WinTypes.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {

// The process-wide table of window classes, windows and thread queues. It
// lives until the process ends (never destroyed, so threads that end late
// can still unregister).
class WindowTable {
 public:
  static WindowTable& Instance();

  ATOM RegisterClass(const WNDCLASSEX& wc);
  bool UnregisterClass(const std::string& name, HINSTANCE instance);
  HWND CreateWindow(const std::string& className, HINSTANCE instance, const std::shared_ptr<MessageQueue>& queue);
  // Removes the window when the calling thread owns it; gives its procedure
  // (for the last WM_DESTROY) or null.
  WNDPROC RemoveWindow(HWND hwnd, DWORD callerThread, std::vector<MSG>* dropped);
  bool IsWindow(HWND hwnd) const;
  // The procedure when hwnd is a window of callerThread, else null.
  WNDPROC ProcFor(HWND hwnd, DWORD callerThread) const;
  // Posts under the table's lock, so a window cannot go away in between.
  bool Post(const MSG& msg);
  // Drops every window of an ending thread.
  void ThreadEnded(DWORD threadId);

 private:
  struct ClassRecord {
    std::string name;  // as registered
    HINSTANCE instance;
    WNDPROC proc;
    int windows = 0;
  };
  struct WindowRecord {
    std::string classKey;
    HINSTANCE classInstance;
    WNDPROC proc;
    std::shared_ptr<MessageQueue> queue;
  };
  using ClassKey = std::pair<std::string, HINSTANCE>;  // lower-case name: class names ignore case

  static std::string Fold(const std::string& name);
  ClassRecord* FindClassLocked(const std::string& key, HINSTANCE instance);

  mutable std::shared_mutex mutex_;
  std::map<ClassKey, ClassRecord> classes_;
  std::unordered_map<uintptr_t, WindowRecord> windows_;
  uintptr_t nextHandle_ = 0x10000;  // handles are never reused
  uint16_t nextAtom_ = 0xC000;
};

}  // namespace platform
