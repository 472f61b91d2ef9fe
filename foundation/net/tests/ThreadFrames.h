#pragma once
// Frames that say which thread sent them and in what order, for tests of
// sockets written by several threads at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace nettest {

// A frame of 8 + n bytes: thread, size, sequence, then n copies of the thread's byte.
inline std::vector<uint8_t> Frame(uint8_t thread, uint32_t seq, size_t n) {
  std::vector<uint8_t> f{thread, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0,
                         static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq >> 16), 0};
  f.resize(8 + n, thread);
  return f;
}

// Every frame whole, each thread's frames in order, frames threads 1..threads
// each sent all of.
inline ::testing::AssertionResult FramesWholeAndInThreadOrder(const std::vector<uint8_t>& received, int threads,
                                                             uint32_t frames) {
  std::map<int, uint32_t> next;
  for (size_t at = 0; at < received.size();) {
    if (at + 8 > received.size()) return ::testing::AssertionFailure() << "a header cut at " << at;
    const uint8_t thread = received[at];
    const size_t n = received[at + 1] | (received[at + 2] << 8);
    const uint32_t seq = received[at + 4] | (received[at + 5] << 8) | (received[at + 6] << 16);
    if (thread < 1 || thread > threads) return ::testing::AssertionFailure() << "thread " << int(thread) << " at " << at;
    if (next[thread] != seq)
      return ::testing::AssertionFailure() << "thread " << int(thread) << ": frame " << seq << " where "
                                           << next[thread] << " was due";
    if (at + 8 + n > received.size()) return ::testing::AssertionFailure() << "a body cut at " << at;
    for (size_t k = 0; k < n; ++k)
      if (received[at + 8 + k] != thread) return ::testing::AssertionFailure() << "frame cut at " << at;
    ++next[thread];
    at += 8 + n;
  }
  for (int t = 1; t <= threads; ++t)
    if (next[t] != frames) return ::testing::AssertionFailure() << "thread " << t << " sent " << next[t] << " of " << frames;
  return ::testing::AssertionSuccess();
}

}  // namespace nettest
