/*
 * Replaces the global new and delete so that a block is searched for a text just before it is
 * freed, and counts the blocks that still hold it. A Watch sets the text in two encodings, clears
 * the count and turns the search on; its destructor turns it off. This state is file-wide, so one
 * Watch can live at a time, and the views are not copied, so their text must outlive it.
 */
#include "testing/secretwatch/SecretWatch.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic, as blocks are given back on any thread.
std::atomic<const char*> gText{nullptr};
std::atomic<size_t> gTextSize{0};
std::atomic<const char16_t*> gText16{nullptr};
std::atomic<size_t> gText16Size{0};
std::atomic<bool> gWatching{false};
std::atomic<int> gFound{0};

// Searches the usable size, which can exceed what was asked for. A block that holds both forms
// counts once.
void Inspect(void* p) {
  if (p == nullptr || !gWatching.load()) return;
  const size_t n = ::malloc_usable_size(p);
  if (::memmem(p, n, gText.load(), gTextSize.load()) != nullptr ||
      ::memmem(p, n, gText16.load(), gText16Size.load() * sizeof(char16_t)) != nullptr)
    ++gFound;
}

}  // namespace

namespace secretwatch {

Watch::Watch(std::string_view text, std::u16string_view text16) {
  gText = text.data();
  gTextSize = text.size();
  gText16 = text16.data();
  gText16Size = text16.size();
  gFound = 0;
  gWatching = true;
}

Watch::~Watch() { gWatching = false; }

int Watch::Found() const { return gFound.load(); }

}  // namespace secretwatch

// malloc(0) may return null, which would look like a failure, so one byte is asked for.
void* operator new(std::size_t n) {
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void operator delete(void* p) noexcept {
  Inspect(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
