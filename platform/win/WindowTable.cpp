/*
 * Keeps window classes and windows in two maps behind one reader-writer lock. Registering a class
 * comes first, since creating a window looks the class up, copies its procedure into the window's
 * record and counts the window against the class. Posting and lookups share the lock, while
 * changes to either map take it exclusively. Each window record holds its thread's queue, whose
 * thread id decides ownership.
 */
#include "platform/win/WindowTable.h"

#include "platform/win/WinUser.h"

#include <cctype>
#include <mutex>

namespace platform {

WindowTable& WindowTable::Instance() {
  static WindowTable* table = new WindowTable;  // deliberately never destroyed
  return *table;
}

std::string WindowTable::Fold(const std::string& name) {
  std::string folded = name;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a signed char above 127 would give.
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The caller must hold mutex_, and the pointer is good only while the lock is held. An exact name
// and instance match wins; otherwise the first record with that name in map order is taken,
// whatever instance was asked for.
WindowTable::ClassRecord* WindowTable::FindClassLocked(const std::string& key, HINSTANCE instance) {
  auto it = classes_.find({key, instance});
  if (it != classes_.end()) return &it->second;
  // A window created without an instance finds the class by its name alone.
  for (auto& [k, record] : classes_)
    if (k.first == key) return &record;
  return nullptr;
}

ATOM WindowTable::RegisterClass(const WNDCLASSEX& wc) {
  if (wc.lpszClassName == nullptr || wc.lpszClassName[0] == '\0' || wc.lpfnWndProc == nullptr) return 0;
  std::unique_lock lock(mutex_);
  ClassKey key{Fold(wc.lpszClassName), wc.hInstance};
  if (classes_.count(key) != 0) return 0;
  classes_.emplace(key, ClassRecord{wc.lpszClassName, wc.hInstance, wc.lpfnWndProc});
  ATOM atom = nextAtom_++;
  // The 16-bit counter wraps from 0xFFFF to 0, which would read as failure, so it restarts at
  // 0xC000.
  if (nextAtom_ == 0) nextAtom_ = 0xC000;
  return atom;
}

bool WindowTable::UnregisterClass(const std::string& name, HINSTANCE instance) {
  std::unique_lock lock(mutex_);
  auto it = classes_.find({Fold(name), instance});
  // Unlike window creation, this needs the exact instance. A class with live windows stays, so
  // their counts always have a record to go back to.
  if (it == classes_.end() || it->second.windows > 0) return false;
  classes_.erase(it);
  return true;
}

HWND WindowTable::CreateWindow(const std::string& className, HINSTANCE instance,
                               const std::shared_ptr<MessageQueue>& queue) {
  std::unique_lock lock(mutex_);
  const std::string key = Fold(className);
  ClassRecord* cls = FindClassLocked(key, instance);
  if (cls == nullptr) return nullptr;
  ++cls->windows;
  const uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  // Stores the instance of the class found, not the caller's, so that removal finds the same
  // record and lowers the right count. The first handles are 0x10000 and 0x10004.
  windows_.emplace(handle, WindowRecord{key, cls->instance, cls->proc, queue});
  return reinterpret_cast<HWND>(handle);
}

WNDPROC WindowTable::RemoveWindow(HWND hwnd, DWORD callerThread, std::vector<MSG>* dropped) {
  std::unique_lock lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  // An unknown handle and another thread's window both give null, and dropped is then left
  // untouched.
  if (it == windows_.end() || it->second.queue->ThreadId() != callerThread) return nullptr;
  WindowRecord record = std::move(it->second);
  windows_.erase(it);
  auto cls = classes_.find({record.classKey, record.classInstance});
  if (cls != classes_.end()) --cls->second.windows;
  // Still under the lock: no post for this window can slip in behind us.
  *dropped = record.queue->RemoveFor(hwnd);
  return record.proc;
}

bool WindowTable::IsWindow(HWND hwnd) const {
  std::shared_lock lock(mutex_);
  return windows_.count(reinterpret_cast<uintptr_t>(hwnd)) != 0;
}

WNDPROC WindowTable::ProcFor(HWND hwnd, DWORD callerThread) const {
  std::shared_lock lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == windows_.end() || it->second.queue->ThreadId() != callerThread) return nullptr;
  return it->second.proc;
}

bool WindowTable::Post(const MSG& msg) {
  // A shared lock is enough, as the map is only read; it still keeps RemoveWindow out until the
  // message is queued. Any thread may post, so ownership is not checked.
  std::shared_lock lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(msg.hwnd));
  if (it == windows_.end()) return false;
  return it->second.queue->Post(msg);
}

void WindowTable::ThreadEnded(DWORD threadId) {
  std::unique_lock lock(mutex_);
  for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.queue->ThreadId() != threadId) {
        ++it;
        continue;
      }
      auto cls = classes_.find({it->second.classKey, it->second.classInstance});
      if (cls != classes_.end()) --cls->second.windows;
      // erase returns the next element, so the loop must not advance the iterator again.
      it = windows_.erase(it);
  }
}

}  // namespace platform
