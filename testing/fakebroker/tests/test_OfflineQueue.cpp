// The offline queue file: created at each connect, stored frames replayed in
// file order some two seconds after the next connect, then emptied.
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/io/FileException.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MApp.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/fakebroker/FakeBroker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;
using fakebroker::RawFrame;

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OfflineQueueTest : public ::testing::Test {
 protected:
  OfflineQueueTest() {
    app_ = std::make_unique<UFC::MApp>(broker_.Port(), 8192);
    app_->SetApplicationName("OQ");
    app_->SetListener(&recorder_);
    pump_ = std::make_unique<Pump>(*app_);
  }
  ~OfflineQueueTest() override {
    pump_.reset();
    app_.reset();
  }
  std::string QueueFile() const { return dir_.Path() + "/OQ.que"; }
  void Connect() {
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Handshake());
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected >= 1; }));
  }
  void ConnectThenLose() {
    Connect();
    broker_.CloseClient();
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (app_->IsConnected() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    recorder_.Locked([&] { return recorder_.connected = 0; });
  }
  std::vector<unsigned char> StoredFrame(const char* subject, UFC::MTree& tree) {
    UFC::DataMessage frame(0, subject, "o", tree);
    UFC::MemoryStream stream(128);
    frame.Store(stream);
    return {stream.Data(), stream.Data() + stream.Size()};
  }

  TempDir dir_;
  FakeBroker broker_;
  Recorder recorder_;
  std::unique_ptr<UFC::MApp> app_;
  std::unique_ptr<Pump> pump_;
};

TEST_F(OfflineQueueTest, TheNameChoosesAFileInTheCurrentFolderAndUnsafeNamesAreRefused) {
  EXPECT_EQ(std::string(app_->QueuePath().c_str()), QueueFile());
  for (const char* bad : {"../up", "a/b", "/abs", ".."}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(app_->SetApplicationName(bad), UFC::Exception);
    EXPECT_EQ(std::string(app_->QueuePath().c_str()), QueueFile());  // unchanged
  }
}

TEST_F(OfflineQueueTest, AConnectCreatesTheEmptyFileOwnerOnlyAndStartsNoReplay) {
  Connect();
  struct stat info {};
  ASSERT_EQ(stat(QueueFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(broker_.ExpectSilence(3000));
}

// The connect itself stands; only the caller hears of the file.
TEST_F(OfflineQueueTest, AQueueFileThatCannotBeOpenedRaisesToTheCallerAndTheConnectionStands) {
  std::filesystem::create_directory(QueueFile());  // a folder in its place
  EXPECT_THROW(app_->Connect(10), UFC::FileException);
  ASSERT_TRUE(broker_.Handshake());
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
  EXPECT_TRUE(app_->IsConnected());
  UFC::MTree tree;
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(tree, 1), 1), 1);
  EXPECT_TRUE(broker_.ExpectAct(FerkHeader::kData));
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

TEST_F(OfflineQueueTest, StoresBeforeAnyConnectAreDropped) {
  UFC::MTree tree;
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(tree, 1), 1), 0);
  EXPECT_FALSE(std::ifstream(QueueFile()).good());
}

TEST_F(OfflineQueueTest, StoredFramesAreReplayedInOrderAfterTheNextConnectThenTheFileIsEmpty) {
  ConnectThenLose();
  std::vector<unsigned char> expected;
  for (int i = 0; i < 3; ++i) {
    UFC::MTree tree;
    MakeTree(tree, i);
    // Bytes a text-mode file would translate: CR LF and the old end-of-file mark.
    const char odd[] = {'\r', '\n', 0x1A, 0};
    tree.Add(new UFC::MNode("T", 17, 3, odd));
    EXPECT_EQ(app_->Publish("S", "o", tree, 1), 0);
    auto bytes = StoredFrame("S", tree);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  UFC::MTree admin;
  EXPECT_EQ(app_->Publish("QARN", "o", *MakeTree(admin, 9), 1), 0);  // the bus's own subject is never stored
  EXPECT_EQ(ReadFile(QueueFile()), expected);

  // Taken before the connect, so that only the lower bound is checked: the
  // handshake may take any time under load.
  const auto beforeConnect = std::chrono::steady_clock::now();
  Connect();
  std::vector<unsigned char> replayed;
  for (int i = 0; i < 3; ++i) {
    RawFrame frame;
    ASSERT_TRUE(broker_.ReadFrame(&frame, 10000));
    if (i == 0) {
      EXPECT_GE(std::chrono::steady_clock::now() - beforeConnect, std::chrono::milliseconds(2050));
    }
    EXPECT_EQ(frame.act, FerkHeader::kData);
    auto header = FakeBroker::HeaderBytes(frame.act, frame.sender, frame.id, static_cast<int>(frame.body.size()),
                                          frame.checksum);
    replayed.insert(replayed.end(), header.begin(), header.end());
    replayed.insert(replayed.end(), frame.body.begin(), frame.body.end());
  }
  EXPECT_EQ(replayed, expected);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!ReadFile(QueueFile()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ReadFile(QueueFile()).empty());
}

TEST_F(OfflineQueueTest, ABadChecksumEndsTheReplayAndTheFileIsStillEmptied) {
  UFC::MTree a, b, c;
  auto first = StoredFrame("S", *MakeTree(a, 1));
  auto second = StoredFrame("S", *MakeTree(b, 2));
  second[19] ^= 1;  // checksum one off
  auto third = StoredFrame("S", *MakeTree(c, 3));
  {
    std::ofstream out(QueueFile(), std::ios::binary);
    for (auto* f : {&first, &second, &third}) out.write(reinterpret_cast<const char*>(f->data()), f->size());
  }
  Connect();
  RawFrame frame;
  ASSERT_TRUE(broker_.ReadFrame(&frame, 10000));
  EXPECT_EQ(std::vector<unsigned char>(first.begin() + 20, first.end()), frame.body);
  EXPECT_TRUE(broker_.ExpectSilence(1000));
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!ReadFile(QueueFile()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ReadFile(QueueFile()).empty());
}

TEST_F(OfflineQueueTest, DestroyingTheClientDuringTheReplayDelayIsSafeAndKeepsTheFile) {
  UFC::MTree a;
  auto first = StoredFrame("S", *MakeTree(a, 1));
  {
    std::ofstream out(QueueFile(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(first.data()), first.size());
  }
  Connect();
  const auto before = std::chrono::steady_clock::now();
  pump_.reset();
  app_.reset();  // the replay is still waiting: it is cancelled and joined, never run on a dead client
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
  EXPECT_EQ(ReadFile(QueueFile()), first);
}

}  // namespace
