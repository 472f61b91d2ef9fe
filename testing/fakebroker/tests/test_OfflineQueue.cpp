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
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;
using fakebroker::RawFrame;

namespace {

// A missing file reads as empty, so an empty result alone does not show that the file exists.
// Binary mode keeps the frame bytes as they are.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OfflineQueueTest : public ::testing::Test {
 protected:
  // No subscriber is added, so once the handshake is over the broker hears just what is published
  // or replayed, and silence there means neither has happened.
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
  // Leaves the client offline with its queue file open, the state in which Publish stores a frame
  // instead of sending it.
  void ConnectThenLose() {
    Connect();
    broker_.CloseClient();
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // The status can reach the recorder before the client counts itself as unconnected, and a
    // Publish in that gap might still be taken for sending.
    while (app_->IsConnected() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Connect() waits for connected >= 1, and the old count would let it return before the new
    // connection is acknowledged.
    recorder_.Locked([&] { return recorder_.connected = 0; });
  }
  // Gives the bytes the queue file should hold for this message, 20 of header and then the body,
  // as DataMessage itself writes them.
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
  // 252 bytes and ".que" make no file name on Linux (255 bytes at most).
  for (const std::string& bad : std::vector<std::string>{"../up", "a/b", "/abs", "..", std::string(252, 'q')}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(app_->SetApplicationName(bad.c_str()), UFC::Exception);
    EXPECT_EQ(std::string(app_->QueuePath().c_str()), QueueFile());  // unchanged
  }
  // With ".que" this makes 255 bytes, the longest name allowed, while the 252 above come to 256.
  app_->SetApplicationName(std::string(251, 'q').c_str());
  EXPECT_EQ(std::string(app_->QueuePath().c_str()), dir_.Path() + "/" + std::string(251, 'q') + ".que");
}

TEST_F(OfflineQueueTest, AConnectCreatesTheEmptyFileOwnerOnlyAndStartsNoReplay) {
  Connect();
  struct stat info {};
  ASSERT_EQ(stat(QueueFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A replay would start some two seconds after the connect, so three seconds of silence reach
  // past that point.
  EXPECT_TRUE(broker_.ExpectSilence(3000));
}

// The connect itself stands; only the caller hears of the file.
TEST_F(OfflineQueueTest, AQueueFileThatCannotBeOpenedRaisesToTheCallerAndTheConnectionStands) {
  // Named in a folder that is gone by the connect.
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  // The full path is fixed here from the current folder, not at the connect. Going back to the
  // temporary folder does not change it, so the file cannot be opened once "gone" is removed.
  app_->SetApplicationName("OQ");
  std::filesystem::current_path(dir_.Path());
  std::filesystem::remove("gone");
  // The exception comes after the connection is made, so the broker can still go through the
  // handshake on the next line.
  EXPECT_THROW(app_->Connect(10), UFC::FileException);
  ASSERT_TRUE(broker_.Handshake());
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
  EXPECT_TRUE(app_->IsConnected());
  UFC::MTree tree;
  // Publish returns 1 for a frame that was sent, and 0 for one that was stored or dropped.
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(tree, 1), 1), 1);
  EXPECT_TRUE(broker_.ExpectAct(FerkHeader::kData));
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

// A queue file that another user could have planted or written is never
// taken for this application's own frames: the client connects without an
// offline queue (stores are dropped), says so in one log line, and the file,
// or what a link in its place points to, keeps its bytes.
TEST_F(OfflineQueueTest, ALinkInPlaceOfTheQueueFileIsNeitherReplayedNorTruncatedNorWritten) {
  LogCapture log;
  UFC::MTree a;
  // The planted frame is a valid one, so a client that used the file would send it and not stop at
  // a bad checksum.
  const auto planted = StoredFrame("S", *MakeTree(a, 1));
  {
    std::ofstream out("victim", std::ios::binary);
    out.write(reinterpret_cast<const char*>(planted.data()), static_cast<std::streamsize>(planted.size()));
  }
  // The relative target is resolved from the link's own folder, which is the temporary folder that
  // holds victim.
  ASSERT_EQ(::symlink("victim", QueueFile().c_str()), 0);
  ConnectThenLose();
  EXPECT_EQ(log.Count(" Offline queue file [" + QueueFile() + "] not used: it is a symbolic link."), 1);
  UFC::MTree b;
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(b, 2), 1), 0);  // dropped, as for an unnamed client
  Connect();
  EXPECT_TRUE(broker_.ExpectSilence(3000)) << "the planted frame was replayed";
  EXPECT_EQ(ReadFile(dir_.Path() + "/victim"), planted);
}

TEST_F(OfflineQueueTest, AQueueFileOthersMayWriteOrThatIsNoPlainFileOfOneNameIsRefused) {
  struct Case {
    const char* label;
    std::function<void(const std::string& path)> plant;
    const char* reason;
  };
  // The permissions are set outright once the file is written, since the umask could take away the
  // write bits a case needs. The temporary stream is closed by then.
  const auto plain = [](const std::string& path, std::filesystem::perms perms) {
    std::ofstream(path, std::ios::binary) << "planted";
    std::filesystem::permissions(path, perms);
  };
  using P = std::filesystem::perms;
  const Case cases[] = {
      {"writable by the group",
       [&](const std::string& p) { plain(p, P::owner_read | P::owner_write | P::group_write); },
       "is writable by other users"},
      {"writable by all",
       [&](const std::string& p) { plain(p, P::owner_read | P::owner_write | P::others_write); },
       "is writable by other users"},
      {"a second name of another file",
       [&](const std::string& p) {
         // The other file is writable by its owner alone, so that the second name is the one
         // ground for refusal.
         plain("other", P::owner_read | P::owner_write);
         ASSERT_EQ(::link("other", p.c_str()), 0);
       },
       "has another name (a hard link)"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "is not a regular file"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A name per case gives a path per case, R0.que to R4.que, so what one case plants is not in
    // the way of the next.
    const std::string name = "R" + std::to_string(n++);
    const std::string path = dir_.Path() + "/" + name + ".que";
    c.plant(path);
    std::error_code ignored;
    // Asked before the connect, to know which files can be read back afterwards: opening a FIFO
    // for reading would block until a writer comes.
    const bool regular = std::filesystem::is_regular_file(path, ignored);
    LogCapture log;
    UFC::MApp app(broker_.Port(), 8192);
    app.SetApplicationName(name.c_str());
    Pump pump(app);
    ASSERT_EQ(app.Connect(10), 1);
    ASSERT_TRUE(broker_.Handshake());
    EXPECT_EQ(log.Count(" Offline queue file [" + path + "] not used: it " + c.reason + "."), 1);
    if (regular) {
      EXPECT_EQ(ReadFile(path), std::vector<unsigned char>({'p', 'l', 'a', 'n', 't', 'e', 'd'}));
    }
  }
}

TEST_F(OfflineQueueTest, AnotherUsersQueueFileIsRefused) {
  UFC::MTree a;
  const auto planted = StoredFrame("S", *MakeTree(a, 1));
  {
    std::ofstream out(QueueFile(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(planted.data()), static_cast<std::streamsize>(planted.size()));
  }
  ::chmod(QueueFile().c_str(), 0600);
  // Giving a file away needs privileges on Linux, and without them the test is skipped. The mode
  // is already 0600, which leaves the owner as the one thing to object to.
  if (::chown(QueueFile().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file to another user here";
  LogCapture log;
  Connect();
  EXPECT_EQ(log.Count(" Offline queue file [" + QueueFile() + "] not used: it is owned by another user."), 1);
  EXPECT_TRUE(broker_.ExpectSilence(3000)) << "another user's frame was replayed";
  EXPECT_EQ(ReadFile(QueueFile()), planted);
}

TEST_F(OfflineQueueTest, StoresBeforeAnyConnectAreDropped) {
  UFC::MTree tree;
  // The result is 0 for a stored frame as well, so it takes the absent file to show that this one
  // was dropped.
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
  // The frames lie end to end in the file, with nothing before, between or after them.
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
    // The header is put together again from the fields that were read, so that what went over the
    // wire can be compared with the file's bytes, checksum included.
    auto header = FakeBroker::HeaderBytes(frame.act, frame.sender, frame.id, static_cast<int>(frame.body.size()),
                                          frame.checksum);
    replayed.insert(replayed.end(), header.begin(), header.end());
    replayed.insert(replayed.end(), frame.body.begin(), frame.body.end());
  }
  EXPECT_EQ(replayed, expected);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // The broker may have read the last frame before the client gets to empty the file, hence the
  // polling.
  while (!ReadFile(QueueFile()).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ReadFile(QueueFile()).empty());
}

// A store that the disk cannot hold (here: the file size limit) leaves no
// piece of a frame behind, so the frames stored once there is room again
// are replayed too; the failure is one log line, never an exception out of
// Publish.
TEST_F(OfflineQueueTest, AStoreOnAFullDiskLeavesTheFileWholeAndLaterStoresAreReplayed) {
  ConnectThenLose();
  UFC::MTree a, b, c;
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(a, 1), 1), 0);
  const auto first = StoredFrame("S", a);
  ASSERT_EQ(ReadFile(QueueFile()), first);
  {
    LogCapture log;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    // Just the soft limit is lowered, as it can be raised again up to the hard limit without
    // privileges.
    rlimit full = saved;
    // If the first frame had 60 bytes the limit would be 70: ten bytes of the second frame go in
    // and then the write fails.
    full.rlim_cur = first.size() + 10;  // room for ten bytes of the next frame
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    int result = -1;
    // An EXPECT, because an ASSERT would leave the test with the limit still lowered for whatever
    // runs after it. A result still at -1 would mean that Publish did not return.
    EXPECT_NO_THROW(result = app_->Publish("S", "o", *MakeTree(b, 2), 1));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.Count(" Offline queue file [" + QueueFile() + "] write failed: a frame of [S.o] was dropped."), 1);
  }
  // Ten stray bytes here would be read as the start of the next header, and the third message
  // could not be replayed.
  EXPECT_EQ(ReadFile(QueueFile()), first) << "a piece of the frame was left behind";
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(c, 3), 1), 0);
  Connect();
  for (int n : {1, 3}) {
    RawFrame frame;
    ASSERT_TRUE(broker_.ReadFrame(&frame, 10000)) << n;
    const auto expected = StoredFrame("S", n == 1 ? a : c);
    // RawFrame keeps the body apart from the header, so the 20 header bytes of the stored form are
    // skipped.
    EXPECT_EQ(std::vector<unsigned char>(expected.begin() + 20, expected.end()), frame.body) << n;
  }
}

TEST_F(OfflineQueueTest, ABadChecksumEndsTheReplayAndTheFileIsStillEmptied) {
  UFC::MTree a, b, c;
  auto first = StoredFrame("S", *MakeTree(a, 1));
  auto second = StoredFrame("S", *MakeTree(b, 2));
  // Byte 19 is the last of the 20 header bytes. The size is left alone, so the place where the
  // third frame starts can still be worked out.
  second[19] ^= 1;  // checksum one off
  auto third = StoredFrame("S", *MakeTree(c, 3));
  {
    std::ofstream out(QueueFile(), std::ios::binary);
    for (auto* f : {&first, &second, &third}) out.write(reinterpret_cast<const char*>(f->data()), f->size());
  }
  // The file was there before this client's first connect, which replays it and does not empty it
  // beforehand.
  Connect();
  RawFrame frame;
  ASSERT_TRUE(broker_.ReadFrame(&frame, 10000));
  EXPECT_EQ(std::vector<unsigned char>(first.begin() + 20, first.end()), frame.body);
  // The silence covers two frames: the bad second one, and the good third one that is lost when
  // the file is emptied.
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
  // The file is emptied after a replay has run, so a cancelled one leaves the frame in place for a
  // later connect.
  EXPECT_EQ(ReadFile(QueueFile()), first);
}

}  // namespace
