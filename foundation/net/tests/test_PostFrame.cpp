// Frames posted without waiting for their send: they leave in order with the
// frames sent and waited for, a lone one and the last of a burst leave
// without another call, what gathers is bounded, and a failed write reaches
// the poster even while it keeps posting.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/io/SocketException.h"
#include "foundation/net/FrameWriter.h"
#include "foundation/net/PClientSocket.h"
#include "foundation/net/tests/LoopbackServer.h"
#include "foundation/net/tests/ThreadFrames.h"

using namespace UFC;
using nettest::Frame;

namespace {

size_t Body(int thread, uint32_t i) { return 20 + (i * 13 + static_cast<uint32_t>(thread)) % 400; }

struct Connected {
  LoopbackServer server;
  PClientSocket socket{"127.0.0.1", server.port(), 0};
  Connected() {
    socket.Connect("127.0.0.1", server.port(), 10);
    EXPECT_TRUE(server.Accept());
  }
};

}  // namespace

// Each thread posts, and now and then sends and waits: every frame arrives
// whole, and each thread's frames in the order it gave them.
TEST(PostFrame, PostsAndSendsArriveWholeAndInEachThreadsOrder) {
  Connected c;
  constexpr int kThreads = 4;
  constexpr uint32_t kFrames = 5000;
  size_t total = 0;
  for (int t = 0; t < kThreads; ++t)
    for (uint32_t i = 0; i < kFrames; ++i) total += 8 + Body(t, i);
  std::vector<uint8_t> received;
  std::thread reader([&] { received = c.server.Read(total); });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&c, t] {
      for (uint32_t i = 0; i < kFrames; ++i) {
        const auto f = Frame(static_cast<uint8_t>(t + 1), i, Body(t, i));
        if (i % 500 == 499)
          c.socket.SendFrame(f.data(), static_cast<int>(f.size()));
        else
          c.socket.PostFrame(f.data(), static_cast<int>(f.size()));
      }
    });
  }
  for (auto& s : senders) s.join();
  reader.join();
  ASSERT_EQ(total, received.size());
  EXPECT_TRUE(nettest::FramesWholeAndInThreadOrder(received, kThreads, kFrames));
}

// Nothing waits for a later call: a lone frame, and the end of a burst
// handed to the writer thread, reach the peer by themselves.
TEST(PostFrame, ALoneFrameAndTheEndOfABurstLeaveByThemselves) {
  Connected c;
  const auto lone = Frame(1, 0, 100);
  c.socket.PostFrame(lone.data(), static_cast<int>(lone.size()));
  EXPECT_EQ(lone, c.server.Read(lone.size()));

  std::vector<uint8_t> burst;
  for (uint32_t i = 0; i < 3000; ++i) {
    const auto f = Frame(2, i, Body(2, i));
    burst.insert(burst.end(), f.begin(), f.end());
  }
  std::vector<uint8_t> received;
  std::thread reader([&] { received = c.server.Read(burst.size()); });
  for (size_t at = 0; at < burst.size();) {
    const int size = 8 + (burst[at + 1] | (burst[at + 2] << 8));
    c.socket.PostFrame(burst.data() + at, size);
    at += static_cast<size_t>(size);
  }
  reader.join();  // nothing more is posted while it waits for the last bytes
  EXPECT_EQ(burst, received);
}

// A peer that reads nothing: the poster is held back once what gathers
// (beside the batch being written and what the kernel holds) reaches its
// bound, rather than growing without end; a disconnect lets it go, and the
// failure reaches it.
TEST(PostFrame, WhatGathersForAPeerThatDoesNotReadIsBounded) {
  Connected c;
  constexpr size_t kFrameBytes = 1024;
  std::atomic<size_t> posted{0};
  std::atomic<bool> raised{false};
  std::thread poster([&] {
    const auto f = Frame(1, 0, kFrameBytes - 8);
    try {
      for (;;) {
        c.socket.PostFrame(f.data(), static_cast<int>(f.size()));
        posted += f.size();
      }
    } catch (const SocketException&) {
      raised = true;
    }
  });
  // Until the poster has stood still for a while.
  size_t seen = 0;
  for (int still = 0; still < 20;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t now = posted.load();
    still = now == seen ? still + 1 : 0;
    seen = now;
  }
  int sendBuffer = 0, receiveBuffer = 0;
  socklen_t length = sizeof sendBuffer;
  getsockopt(c.socket.Handle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length);
  length = sizeof receiveBuffer;
  getsockopt(c.server.client(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, &length);
  const size_t kernel = static_cast<size_t>(sendBuffer) + static_cast<size_t>(receiveBuffer);
  // One batch being written and one gathering, beside the kernel's buffers.
  EXPECT_LE(seen, 2 * (FrameWriter::kMaxGathered + kFrameBytes) + 2 * kernel);
  EXPECT_FALSE(raised.load());
  c.socket.Disconnect(0);
  poster.join();
  EXPECT_TRUE(raised.load());
}

// The peer resets the connection under posters that never pause, so that
// frames always gather for the writer thread: the failure of its write is
// raised to each of them, none goes on posting into a dead connection.
TEST(PostFrame, AResetConnectionIsRaisedToPostersThatNeverPause) {
  Connected c;
  constexpr int kPosters = 4;
  std::atomic<int> raised{0};
  std::atomic<long> posts{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kPosters; ++t) {
    posters.emplace_back([&] {
      const auto f = Frame(1, 0, 200);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      try {
        while (std::chrono::steady_clock::now() < until) {
          c.socket.PostFrame(f.data(), static_cast<int>(f.size()));
          ++posts;
        }
      } catch (const SocketException&) {
        ++raised;
      }
    });
  }
  while (posts.load() < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const linger reset{1, 0};
  setsockopt(c.server.client(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  c.server.CloseClient();
  for (auto& p : posters) p.join();
  EXPECT_EQ(kPosters, raised.load());
}
