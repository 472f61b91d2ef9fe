// What qarn writes to its clients, driven turn by turn in this thread with
// the clients on socket pairs: small frames copied into each client's output
// and large ones shared between clients come out byte for byte as published,
// in order, with the sender set; a client far behind gets all of it over
// several turns.
#include "broker/QarnBroker.h"
#include "broker/QarnPeer.h"
#include "broker/tests/RawFrames.h"
#include "foundation/system/NetInt32.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Heap bytes taken meanwhile, while counting is on: what a client's output
// really holds, beside what its backlog counts.
namespace {
std::atomic<bool> counting{false};
std::atomic<long long> heapTaken{0};
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (counting.load(std::memory_order_relaxed)) heapTaken += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) heapTaken -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

using rawbus::Bytes;

namespace {

constexpr uint32_t kSenderIp = 0x7F000001;

// The test's end of a socket pair whose other end the broker holds.
struct End {
  int fd = -1;
  Bytes out;  // not yet taken by the socket
  Bytes in;   // everything received
  bool reading = true;

  void Write() {
    while (!out.empty()) {
      const ssize_t n = send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) return;
      out.erase(out.begin(), out.begin() + n);
    }
  }
  void Read() {
    unsigned char chunk[65536];
    while (reading) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) break;
      in.insert(in.end(), chunk, chunk + n);
    }
  }
  // The data frames received, whole, in order.
  std::vector<Bytes> DataFrames() const {
    std::vector<Bytes> frames;
    for (size_t at = 0; at + 20 <= in.size();) {
      const size_t size = static_cast<size_t>(UFC::DecodeInt32(in.data() + at + 12));
      if (at + 20 + size > in.size()) break;
      if (UFC::DecodeInt32(in.data() + at) == 64) frames.emplace_back(in.begin() + at, in.begin() + at + 20 + size);
      at += 20 + size;
    }
    return frames;
  }
};

class QarnOutputTest : public ::testing::Test {
 protected:
  End& Add(const std::string& name) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    broker_.AddPeer(pair[0], kSenderIp, name);
    ends_.push_back(std::make_unique<End>());
    ends_.back()->fd = pair[1];
    ends_.back()->out = rawbus::Hello(name);
    return *ends_.back();
  }
  void Queue(End& end, const Bytes& bytes) { end.out.insert(end.out.end(), bytes.begin(), bytes.end()); }
  // Turns until nothing moves for a few of them.
  void Settle() {
    int still = 0;
    for (int i = 0; i < 100000 && still < 5; ++i) {
      size_t before = 0, after = 0;
      for (auto& e : ends_) before += e->out.size() + e->in.size();
      for (auto& e : ends_) e->Write();
      broker_.Turn(std::chrono::milliseconds(0));
      for (auto& e : ends_) e->Read();
      for (auto& e : ends_) after += e->out.size() + e->in.size();
      still = before == after ? still + 1 : 0;
    }
  }
  void TearDown() override {
    for (auto& e : ends_) close(e->fd);
  }

  qarn::QarnBroker broker_{qarn::QarnOptions{}};
  std::vector<std::unique_ptr<End>> ends_;
};

// A data frame on S/o whose tree carries N = n and a value of size bytes.
Bytes Frame(int n, size_t size) {
  UFC::MTree tree;
  tree.AddInt("N", n);
  tree.Add(new UFC::MNode("V", std::string(size, static_cast<char>('a' + n % 26)).c_str()));
  return rawbus::Data("S", "o", tree);
}

TEST_F(QarnOutputTest, SmallAndLargeFramesArriveAsPublishedInOrderWithTheSender) {
  End& publisher = Add("P");
  End& first = Add("A");
  End& second = Add("B");
  Queue(first, rawbus::Regist({{"S", "all"}}));
  Queue(second, rawbus::Regist({{"all", "o"}}));
  Settle();
  // Around the size up to which frames are copied, and well past it.
  const std::vector<size_t> sizes = {10, 150, qarn::QarnPeer::kCopyLimit - 60, qarn::QarnPeer::kCopyLimit - 30,
                                     qarn::QarnPeer::kCopyLimit + 100, 70000, 5, 20000, 300};
  std::vector<Bytes> expected;
  for (int round = 0; round < 40; ++round) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      Bytes frame = Frame(round * 10 + static_cast<int>(i), sizes[(i + static_cast<size_t>(round)) % sizes.size()]);
      Queue(publisher, frame);
      UFC::EncodeInt32(frame.data() + 4, static_cast<int32_t>(kSenderIp));  // as the broker sets it
      expected.push_back(frame);
    }
  }
  Settle();
  EXPECT_TRUE(first.DataFrames() == expected);
  EXPECT_TRUE(second.DataFrames() == expected);
  EXPECT_TRUE(publisher.DataFrames().empty());
}

// A client that reads nothing for a while has more waiting than one turn
// writes; once it reads, it gets all of it, in order.
TEST_F(QarnOutputTest, AClientFarBehindGetsItsWholeBacklogOverSeveralTurns) {
  End& publisher = Add("P");
  End& slow = Add("SLOW");
  Queue(slow, rawbus::Regist({{"S", "o"}}));
  Settle();
  slow.reading = false;
  std::vector<Bytes> expected;
  for (int n = 0; n < 400; ++n) {
    Bytes frame = Frame(n, n % 3 == 0 ? 9000 : 200);
    Queue(publisher, frame);
    UFC::EncodeInt32(frame.data() + 4, static_cast<int32_t>(kSenderIp));
    expected.push_back(frame);
  }
  Settle();
  slow.reading = true;
  Settle();
  EXPECT_TRUE(slow.DataFrames() == expected) << slow.DataFrames().size() << " of " << expected.size();
}

// A client that reads nothing holds no more memory than its backlog bound
// allows (to within a small factor), whatever the mix of small frames,
// copied into its output, and large ones, shared with other clients.
TEST(QarnPeerOutput, WhatAClientThatReadsNothingHoldsStaysNearItsBound) {
  constexpr size_t kLimit = 1u << 20;
  const qarn::Frame large =
      std::make_shared<const std::vector<unsigned char>>(qarn::QarnPeer::kCopyLimit + 1, static_cast<unsigned char>(7));
  const std::vector<unsigned char> small(40, 1);
  struct Mix {
    const char* name;
    int smallRun;  // small frames between two large ones
  };
  for (const Mix& mix : {Mix{"alternating", 1}, Mix{"pairs", 2}, Mix{"small only", -1}, Mix{"runs", 300},
                         Mix{"a chunk and one more", 410}}) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    long long held = 0;
    {
      qarn::QarnPeer peer(pair[0], kSenderIp, "slow");
      counting = true;
      heapTaken = 0;
      for (int n = 0;; ++n) {
        const bool queued = mix.smallRun >= 0 && n % (mix.smallRun + 1) == mix.smallRun
                                ? peer.Queue(large, kLimit)
                                : peer.Queue(small.data(), small.size(), kLimit);
        if (!queued) break;
      }
      held = heapTaken.load();
      counting = false;
      EXPECT_GT(peer.Backlog(), kLimit - qarn::QarnPeer::kCopyLimit - 1) << mix.name;
    }
    close(pair[1]);
    EXPECT_LE(held, static_cast<long long>(2 * kLimit)) << mix.name;
  }
}

}  // namespace
