// Frames sent by several threads at once: they may leave together, but each
// stays whole, each thread's stay in order, and a failed send reaches every
// sender whose frame it carried.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "foundation/net/PClientSocket.h"
#include "foundation/io/SocketException.h"
#include "foundation/net/tests/LoopbackServer.h"

using namespace UFC;

namespace {

// A frame of 8 + n bytes: thread, sequence, then n copies of the thread's byte.
std::vector<uint8_t> Frame(uint8_t thread, uint32_t seq, size_t n) {
  std::vector<uint8_t> f{thread, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0,
                         static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq >> 16), 0};
  f.resize(8 + n, thread);
  return f;
}

}  // namespace

TEST(SendFrame, FramesOfManyThreadsArriveWholeAndInEachThreadsOrder) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  constexpr int kThreads = 8;
  constexpr uint32_t kFrames = 2000;
  size_t total = 0;
  for (int t = 0; t < kThreads; ++t)
    for (uint32_t i = 0; i < kFrames; ++i) total += 8 + 20 + (i * 7 + static_cast<uint32_t>(t)) % 300;
  std::vector<uint8_t> received;
  std::thread reader([&] { received = server.Read(total); });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&socket, t] {
      for (uint32_t i = 0; i < kFrames; ++i) {
        const auto f = Frame(static_cast<uint8_t>(t + 1), i, 20 + (i * 7 + static_cast<uint32_t>(t)) % 300);
        socket.SendFrame(f.data(), static_cast<int>(f.size()));
      }
    });
  }
  for (auto& s : senders) s.join();
  reader.join();
  ASSERT_EQ(total, received.size());
  std::map<int, uint32_t> next;
  for (size_t at = 0; at < received.size();) {
    ASSERT_LE(at + 8, received.size());
    const uint8_t thread = received[at];
    const size_t n = received[at + 1] | (received[at + 2] << 8);
    const uint32_t seq = received[at + 4] | (received[at + 5] << 8) | (received[at + 6] << 16);
    ASSERT_GE(thread, 1);
    ASSERT_LE(thread, kThreads);
    ASSERT_EQ(next[thread], seq) << "thread " << int(thread);
    ASSERT_LE(at + 8 + n, received.size());
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(thread, received[at + 8 + k]) << "frame cut at " << at;
    ++next[thread];
    at += 8 + n;
  }
  for (int t = 1; t <= kThreads; ++t) EXPECT_EQ(kFrames, next[t]);
}

TEST(SendFrame, ALoneFrameLeavesAtOnce) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  const auto f = Frame(1, 0, 100);
  socket.SendFrame(f.data(), static_cast<int>(f.size()));
  EXPECT_EQ(f, server.Read(f.size()));
}

TEST(SendFrame, AFailedSendRaisesInEverySender) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  socket.Disconnect(0);  // every send from now on fails
  std::atomic<int> raised{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 6; ++t) {
    senders.emplace_back([&] {
      const auto f = Frame(1, 0, 50);
      for (int i = 0; i < 100; ++i) {
        try {
          socket.SendFrame(f.data(), static_cast<int>(f.size()));
        } catch (const SocketException&) {
          ++raised;
        }
      }
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(600, raised.load());
}
