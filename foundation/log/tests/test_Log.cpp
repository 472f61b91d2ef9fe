#include "foundation/log/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log/BufferedLog.h"
#include "foundation/io/Exception.h"
#include "foundation/io/FileException.h"

using namespace UFC;

namespace {

class Capture : public LogObject {
 public:
  void Flush() override {}
  void Write(const AnsiString& line) override { Write(SafeStr(line), line.Length()); }
  void Write(const char* line) override { Write(line, static_cast<int>(std::strlen(line))); }
  void Write(const char* line, int length) override {
    std::scoped_lock lock(mutex);
    lines.emplace_back(line, static_cast<size_t>(length));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetLogObject(&capture_);
    char tmpl[] = "/tmp/qx_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    SetLogObject(previous_);
    EnableDebugLog(0);
    std::system(("rm -rf " + dir_).c_str());
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  Capture capture_;
  LogObject* previous_ = nullptr;
  std::string dir_;
};

}  // namespace

TEST_F(LogTest, LineIsTimeThenMessage) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteLog(" Attach shm[%s]", "Order"), 18);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(capture_.lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(capture_.lines[0], std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d Attach shm\[Order\])")))
      << capture_.lines[0];
  EXPECT_EQ(out, capture_.lines[0] + "\n");
}

TEST_F(LogTest, DebugLinesOnlyWhenEnabled) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteDebugLog(" dbg %d", 1), 0);
  EXPECT_EQ(WriteLog(" always"), 7);
  EnableDebugLog(1);
  EXPECT_EQ(WriteDebugLog(" dbg %d", 2), 6);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(capture_.lines.size(), 2u);
  EXPECT_NE(capture_.lines[1].find(" dbg 2"), std::string::npos);
}

TEST_F(LogTest, EmptyMessageRaises) {
  try {
    WriteLog("%s", "");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), " vsnprintf failed");
  }
  EXPECT_THROW(WriteLog(nullptr), Exception);
  // The lock was released on the way out.
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteLog("x"), 1);
  testing::internal::GetCapturedStdout();
}

TEST_F(LogTest, LongMessageWrittenWhole) {
  const std::string big(20000, 'm');
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteLog("%s", big.c_str()), 20000);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(capture_.lines.size(), 1u);
  EXPECT_EQ(capture_.lines[0].size(), 20012u);
  EXPECT_EQ(capture_.lines[0].substr(12), big);
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave) {
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) WriteLog(" thread %d line %d %s", t, i, "payload");
    });
  }
  for (auto& th : threads) th.join();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(capture_.lines.size(), 800u);
  for (const auto& line : capture_.lines) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d:\d\d\.\d{3} thread \d line \d+ payload)"))) << line;
  }
}

TEST_F(LogTest, BufferedLogCollectsAndGrows) {
  const std::string path = dir_ + "/debug.log";
  {
    BufferedLog small(path.c_str(), 10, 0);
    EXPECT_EQ(small.Capacity(), 64);
  }
  BufferedLog log(path.c_str(), 64, 0);
  log.Write("first");
  EXPECT_EQ(log.Length(), 6);
  EXPECT_EQ(ReadFile(path), "");  // nothing written until the buffer fills
  const std::string line64(64, 'L');
  log.Write(line64.c_str(), 64);
  EXPECT_EQ(ReadFile(path), "first\n");  // what it held went out first
  EXPECT_EQ(log.Capacity(), 128);
  EXPECT_EQ(log.Length(), 65);
  log.Flush();
  EXPECT_EQ(ReadFile(path), "first\n" + line64 + "\n");
  EXPECT_EQ(log.Length(), 0);
  log.Write(AnsiString());
  log.Write(static_cast<const char*>(nullptr));
  log.Flush();
  EXPECT_EQ(ReadFile(path), "first\n" + line64 + "\n\n");
}

TEST_F(LogTest, BufferedLogAppendsAndReceivesLogLines) {
  const std::string path = dir_ + "/a.log";
  {
    BufferedLog log(path.c_str(), 1024, 0);
    log.Write("old");
  }
  {
    BufferedLog log(path.c_str(), 1024, 1);
    SetLogObject(&log);
    testing::internal::CaptureStdout();
    WriteLog(" new");
    testing::internal::GetCapturedStdout();
    SetLogObject(&capture_);
  }
  const std::string text = ReadFile(path);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(old\n\d\d:\d\d:\d\d\.\d{3} new\n)"))) << text;
  EXPECT_THROW(BufferedLog((dir_ + "/no/such/dir.log").c_str(), 64, 1), FileException);
}

TEST_F(LogTest, MessagesAroundTheLineBufferSizeAreWrittenWhole) {
  // 12275 characters and the time fill the 12288-byte buffer with the
  // terminator; one more is formatted again into a larger buffer.
  for (const size_t length : {12274u, 12275u, 12276u, 12277u}) {
    const std::string message(length, 'w');
    testing::internal::CaptureStdout();
    EXPECT_EQ(WriteLog("%s", message.c_str()), static_cast<int>(length));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(capture_.lines.empty());
    EXPECT_EQ(capture_.lines.back().substr(12), message) << length;
    EXPECT_EQ(out.size(), length + 13) << length;
    EXPECT_EQ(out.substr(12), message + "\n") << length;
  }
}

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text(40000);
  const int n = std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return std::string(text.data(), static_cast<size_t>(n));
}

}  // namespace

TEST_F(LogTest, LinesAreFormattedAsPrintfFormatsThem) {
  // Messages of "%s", "%d" and "%%" only skip the printf machinery; every
  // line must still read as vsnprintf writes it, around the buffer's size
  // too, and any other format goes through vsnprintf itself.
  const char* none = nullptr;
  const std::string around(12268, 'a');  // " X[" and "]" make 12272, then +1..+4
  struct Case {
    std::function<int()> write;
    std::string expected;
  };
#define LOG_CASE(...) Case{[&] { return WriteLog(__VA_ARGS__); }, Printf(__VA_ARGS__)}
  const Case cases[] = {
      LOG_CASE(" TDunmarConnection::ReceiveFutConfirmMessage"),
      LOG_CASE(" NewOrder[%d][%s]", 4137, "    00010509  F999000AB123"),
      LOG_CASE("%d|%d|%d|%d", 0, -1, INT_MIN, INT_MAX),
      LOG_CASE(" KEY[%s]", none),
      LOG_CASE("100%% of %s%%", "it"),
      LOG_CASE("%%d%%s%s", "x"),
      LOG_CASE("%s|%s|%s", "", "b", "\xA4\xA4\xB0\xEA"),
      LOG_CASE(" X[%s]", around.c_str()),
      LOG_CASE(" X[%s]", (around + "b").c_str()),
      LOG_CASE(" X[%s]", (around + "bcd").c_str()),
      LOG_CASE(" X[%s]", (around + "bcde").c_str()),
      LOG_CASE(" %d X[%s]", -5, (around + "bcde").c_str()),
      LOG_CASE("%s", std::string(30000, 'z').c_str()),
      LOG_CASE("%5d|%-4s|%c|%.2f|%ld|%x", 42, "ab", 'q', 2.5, 1234567890123L, 255),
      LOG_CASE("%s %5d", "mixed", 7),
  };
#undef LOG_CASE
  for (const Case& c : cases) {
    capture_.lines.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.write(), static_cast<int>(c.expected.size())) << c.expected.substr(0, 40);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(capture_.lines.size(), 1u);
    EXPECT_EQ(capture_.lines[0].substr(12), c.expected) << c.expected.substr(0, 40);
    EXPECT_EQ(out.substr(12), c.expected + "\n") << c.expected.substr(0, 40);
  }
}

TEST_F(LogTest, ALogLineSendsTheEchoedDebugLinesBeforeItOutAtOnce) {
  // Debug lines may wait in the standard output's buffer; a line of WriteLog
  // goes to the descriptor at once, after them. Read without any flush here.
  const std::string path = dir_ + "/echo";
  std::fflush(stdout);
  const int saved = ::dup(1);
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  ::dup2(::fileno(file), 1);
  EnableDebugLog(1);
  WriteDebugLog(" first %d", 1);
  WriteDebugLog(" second %d", 2);
  WriteLog(" third");
  const std::string seen = ReadFile(path);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(file);
  EXPECT_TRUE(std::regex_match(seen, std::regex(R"(\d\d:\d\d:\d\d\.\d{3} first 1\n\d\d:\d\d:\d\d\.\d{3} second 2\n)"
                                                R"(\d\d:\d\d:\d\d\.\d{3} third\n)")))
      << seen;
}

namespace {

// The standard output sent to a file (so fully buffered) while it lives.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) : path_(path) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    file_ = std::fopen(path.c_str(), "w");
    if (file_ != nullptr) ::dup2(::fileno(file_), 1);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    if (file_ != nullptr) std::fclose(file_);
  }
  bool Ok() const { return file_ != nullptr && saved_ >= 0; }
  // What reached the file; nothing is flushed to read it.
  std::string Seen() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
  FILE* file_ = nullptr;
};

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// A debug line left waiting in the standard output's buffer reaches it
// without another line to send it: a process that goes quiet, or hangs and
// is killed, still shows its last lines.
TEST_F(LogTest, AnEchoedDebugLineGoesOutWhenNoFurtherLineComes) {
  const std::string line = " the last line before a quiet spell\n";
  std::string seen;
  {
    StdoutToFile out(dir_ + "/echo");
    ASSERT_TRUE(out.Ok());
    EnableDebugLog(1);
    WriteLog(" start");
    WriteDebugLog(" the last line before a quiet spell");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Occurrences(seen = out.Seen(), line) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Occurrences(seen, line), 1) << seen;
}

// A child process gets a copy of the standard output's buffer: lines waiting
// there at the fork would come out twice, once from each process.
TEST_F(LogTest, ALineEchoedBeforeAForkComesOutOnce) {
  std::string seen;
  {
    StdoutToFile out(dir_ + "/echo");
    ASSERT_TRUE(out.Ok());
    EnableDebugLog(1);
    WriteLog(" start");
    WriteDebugLog(" before the fork");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::fflush(stdout);  // as the child's exit() would
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    WriteLog(" after the fork");
    seen = out.Seen();
  }
  EXPECT_EQ(Occurrences(seen, " before the fork\n"), 1) << seen;
  EXPECT_EQ(Occurrences(seen, " after the fork\n"), 1) << seen;
}

// A log file named by a caller: a link is never followed (a truncating open
// would empty its target), and a FIFO or device is refused without waiting.
TEST_F(LogTest, ALogOnALinkAFifoOrADeviceIsRefusedAndTheLinkedFileKeepsItsBytes) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(::symlink(victim.c_str(), (dir_ + "/linked.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.log").c_str(), 0600), 0);
  for (const std::string& path : std::vector<std::string>{dir_ + "/linked.log", dir_ + "/pipe.log", "/dev/null"}) {
    for (int append : {0, 1}) {
      try {
        BufferedLog log(path.c_str(), 64, append);
        ADD_FAILURE() << "opened " << path;
      } catch (const FileException& e) {
        EXPECT_NE(std::string(e.what()).find("File Exception: Open file " + path + " failed: it is "),
                  std::string::npos)
            << e.what();
      }
    }
  }
  EXPECT_EQ(ReadFile(victim), "keep me");
}

// A log file that is already there is written only when it is ours and
// nobody else may write it: another user's file (which they could read our
// trading lines from) or one others may write (and forge lines in) is
// refused and keeps its bytes. A new log is never writable by others,
// whatever the umask.
TEST_F(LogTest, ALogFileOfAnotherUserOrThatOthersMayWriteIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    bool theirs;
    const char* reason;
  };
  const Case cases[] = {
      {"theirs.log", 0666, true, "is owned by another user"},
      {"group.log", 0660, false, "is writable by other users"},
      {"all.log", 0606, false, "is writable by other users"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    std::ofstream(path) << "keep me";
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.theirs && ::chown(path.c_str(), 65534, 65534) != 0) continue;  // cannot give a file away here
    for (int append : {0, 1}) {
      try {
        BufferedLog log(path.c_str(), 64, append);
        ADD_FAILURE() << "opened " << c.name;
      } catch (const FileException& e) {
        EXPECT_EQ(std::string(e.what()), "File Exception: Open file " + path + " failed: it " + c.reason + ".");
      }
    }
    EXPECT_EQ(ReadFile(path), "keep me") << c.name;
  }
  const mode_t previous = ::umask(0);
  {
    BufferedLog log((dir_ + "/new.log").c_str(), 64, 1);
  }
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}
