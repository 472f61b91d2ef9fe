// The pool of delivered data frames handed back to the receive thread.
#include "foundation/bus/DataFramePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/bus/DataMessage.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"

using namespace UFC;

namespace {

DataMessage* Frame(int bodySize) {
  MTree t;
  t.AddInt("N", 1);
  MemoryStream s(64);
  DataMessage::Encode(0, "S", "o", t, s);
  auto body = std::make_unique<MemoryStream>(s.Data() + 20, s.Size() - 20);
  if (bodySize > body->Size()) {
    body->Seek(0, 2);
    const std::vector<unsigned char> pad(static_cast<size_t>(bodySize - body->Size()), 0);
    body->Write(pad.data(), static_cast<int>(pad.size()));
  }
  return new DataMessage(0, 0, std::move(body));
}

int TakeAll(DataFramePool& pool) {
  std::vector<DataMessage*> taken;
  while (DataMessage* f = pool.Take()) taken.push_back(f);
  for (DataMessage* f : taken) pool.Keep(f);
  return static_cast<int>(taken.size());
}

}  // namespace

TEST(DataFramePool, KeepsAtMostItsBoundAndNoLargeBody) {
  DataFramePool pool;
  EXPECT_EQ(nullptr, pool.Take());
  std::vector<DataMessage*> frames;
  for (int i = 0; i < DataFramePool::kMaxKept + 10; ++i) frames.push_back(Frame(32));
  frames.push_back(Frame(DataFramePool::kMaxBody * 2));
  pool.Give(frames);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(DataFramePool::kMaxKept, TakeAll(pool));
  // Frames given while the receive side holds its share are kept apart,
  // within the same bound.
  std::vector<DataMessage*> more{Frame(32)};
  pool.Give(more);
  EXPECT_EQ(DataFramePool::kMaxKept, TakeAll(pool));
  // The leak checker sees that every frame turned away was freed.
}

// Frames of a size the pool takes, but more bytes of them than it keeps.
TEST(DataFramePool, KeepsNoMoreBodyBytesThanItsBound) {
  DataFramePool pool;
  std::vector<DataMessage*> frames;
  const int each = 1000;  // so many frames of it pass the byte bound well before the count bound
  for (int i = 0; i < DataFramePool::kMaxKeptBytes / each + 10; ++i) frames.push_back(Frame(each));
  const size_t given = frames.size();
  pool.Give(frames);
  std::vector<DataMessage*> taken;
  long bytes = 0;
  while (DataMessage* f = pool.Take()) {
    bytes += f->Body().Capacity();
    taken.push_back(f);
  }
  EXPECT_LE(bytes, DataFramePool::kMaxKeptBytes);
  EXPECT_LT(taken.size(), given);
  EXPECT_GT(taken.size(), 0u);
  for (DataMessage* f : taken) delete f;
}

// Frames refilled from a burst of large ones grew their bodies; the pool
// must not hold on to that memory once the burst has passed.
TEST(DataFramePool, ABurstOfLargeFramesLeavesNoLargeBodyBehind) {
  DataFramePool pool;
  std::vector<DataMessage*> steady;
  for (int i = 0; i < 16; ++i) steady.push_back(Frame(32));
  pool.Give(steady);

  const std::vector<unsigned char> small{0, 0, 0, 2, 'T', 0, 0, 0, 0, 0};
  std::vector<unsigned char> large(64 * 1024, 0);
  std::copy(small.begin(), small.end(), large.begin());
  std::vector<DataMessage*> delivered;
  for (int i = 0; i < 32; ++i) {
    const std::vector<unsigned char>& body = i % 2 == 0 ? large : small;
    DataMessage* f = pool.Take();
    if (f != nullptr) {
      f->Refill(i, 0, body.data(), static_cast<int>(body.size()));
    } else {
      f = new DataMessage(i, 0, std::make_unique<MemoryStream>(body.data(), static_cast<int>(body.size())));
    }
    delivered.push_back(f);
  }
  pool.Give(delivered);

  int kept = 0;
  while (DataMessage* f = pool.Take()) {
    EXPECT_LE(f->Body().Capacity(), DataFramePool::kMaxBody);
    ++kept;
    delete f;
  }
  EXPECT_EQ(16, kept) << "the small frames of the burst are kept for reuse";
}

TEST(DataFramePool, FramesPassBetweenThePumpAndTheReceiveThread) {
  DataFramePool pool;
  std::thread pump([&] {
    for (int round = 0; round < 200; ++round) {
      std::vector<DataMessage*> spent;
      for (int i = 0; i < 8; ++i) spent.push_back(Frame(32));
      pool.Give(spent);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    if (DataMessage* f = pool.Take()) {
      const std::vector<unsigned char> body{0, 0, 0, 2, 'T', 0, 0, 0, 0, 0};
      f->Refill(i, 0, body.data(), static_cast<int>(body.size()));
      EXPECT_STREQ("T", f->Subject().c_str());
      delete f;
    }
  }
  pump.join();
  TakeAll(pool);
}
