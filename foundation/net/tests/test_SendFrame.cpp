// Frames sent by several threads at once: they may leave together, but each
// stays whole, each thread's stay in order, and a failed send reaches every
// sender whose frame it carried.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/net/PClientSocket.h"
#include "foundation/io/SocketException.h"
#include "foundation/net/tests/LoopbackServer.h"
#include "foundation/net/tests/ThreadFrames.h"

using namespace UFC;
using nettest::Frame;

// Eight threads share one socket for 16,000 frames. The first byte pattern of a frame depends on
// its thread and index, which lets the final check tell whose frame it is and whether it came in
// turn.
TEST(SendFrame, FramesOfManyThreadsArriveWholeAndInEachThreadsOrder) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  constexpr int kThreads = 8;
  constexpr uint32_t kFrames = 2000;
  // Must follow the same size formula as the senders, plus 8 bytes a frame, or the reader would
  // stop early or wait for bytes nobody sends. Thread 3 at i = 50 gives 20 + 353 % 300 = 73, so 81
  // bytes.
  size_t total = 0;
  for (int t = 0; t < kThreads; ++t)
    for (uint32_t i = 0; i < kFrames; ++i) total += 8 + 20 + (i * 7 + static_cast<uint32_t>(t)) % 300;
  std::vector<uint8_t> received;
  // Reads while the senders run: with nobody reading, full socket buffers could block them and the
  // joins would never end.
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
  EXPECT_TRUE(nettest::FramesWholeAndInThreadOrder(received, kThreads, kFrames));
}

TEST(SendFrame, ALoneFrameLeavesAtOnce) {
  LoopbackServer server;
  PClientSocket socket("127.0.0.1", server.port(), 0);
  socket.Connect("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.Accept());
  const auto f = Frame(1, 0, 100);
  // No second send follows that could push this frame out.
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
        // The try sits inside the loop, so a thread goes on after a failure and each of its 100
        // sends is counted.
        try {
          socket.SendFrame(f.data(), static_cast<int>(f.size()));
        } catch (const SocketException&) {
          ++raised;
        }
      }
    });
  }
  for (auto& s : senders) s.join();
  // 6 threads times 100 sends; a single send that returned normally would leave the count short.
  EXPECT_EQ(600, raised.load());
}
