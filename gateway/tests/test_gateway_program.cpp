// qxgateway as a program beside a real qarn.
#include "gateway/tests/GatewayTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

// Runs the built qxgateway as a child process beside the fixture's broker and judges it by its
// exit status, its log and the replies a bus client gets. The tests write users and port files
// into the fixture's temporary folder and pass them as arguments; the child gets this process's
// environment. Exit status 0 is a clean stop, 1 a refused file and 2 bad arguments. Every child
// started in a folder truncates the same log file, so a test must let one finish and read its log
// before it starts the next.
extern char** environ;

using namespace gwtest;
using namespace std::chrono_literals;

namespace {

// Runs qxgateway with its output in a file; SIGTERM and reaped at the end.
class GatewayProcess {
 public:
  GatewayProcess(const std::string& folder, std::vector<std::string> args) : log_(folder + "/qxgateway.log") {
    args.insert(args.begin(), QXGATEWAY_PROGRAM);
    std::vector<char*> argv;
    // Filled only after the insert above, which may move the strings. The pointers lead into args,
    // which lives until posix_spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Sends stderr to the same file; the program writes its messages there, so without this the
    // log would stay empty.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, QXGATEWAY_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~GatewayProcess() {
    // After a failed spawn or a finished WaitExit pid_ is -1, and kill with -1 would signal every
    // process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Polls because waitpid has no time limit of its own. Once the child is reaped its number may be
  // reused, so pid_ is cleared. Death by a signal gives 128 plus its number, 137 for SIGKILL, and
  // a timeout gives -1, which no exit status can equal.
  int WaitExit(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void Terminate() { kill(pid_, SIGTERM); }
  std::string Log() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

class GatewayProgramTest : public GatewayFixture {
 protected:
  std::string UsersFile(mode_t mode) {
    const std::string path = dir_.Path() + "/users";
    std::ofstream(path) << "A1 program-secret\nADM admin-secret 1\n";
    // Sets the mode exactly, whatever the umask made of it when the file was created.
    chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(GatewayProgramTest, AnswersLogonsFromAPortFileAndStopsOnSigterm) {
  const std::string portFile = dir_.Path() + "/qarn.port";
  std::ofstream(portFile) << port_ << "\n";
  GatewayProcess gw(dir_.Path(), {"--users", UsersFile(0600), "--port-file", portFile});
  auto c = Client({{"OG.ADMIN", "prog"}});
  // The simulator may still be connecting: ask until it answers.
  bool answered = false;
  // 200 tries of 100 ms allow about 20 seconds. Several replies may arrive in the end; only the
  // first is read.
  for (int i = 0; i < 200 && !answered; ++i) {
    ASSERT_TRUE(c->Publish("OG.ADMIN", "prog", LogonCommand("ADM", "admin-secret")));
    answered = c->WaitCount(1, 100ms);
  }
  ASSERT_TRUE(answered) << gw.Log();
  const auto reply = c->Received()[0];
  EXPECT_GE(reply.Int("CID"), 1);
  EXPECT_EQ(reply.Int("ADMIN"), 1);
  // The answer above proves that the program has already blocked SIGTERM for its sigwait; sent
  // earlier, the signal could kill it and give 143 instead of 0.
  gw.Terminate();
  EXPECT_EQ(gw.WaitExit(20s), 0) << gw.Log();
  const std::string log = gw.Log();
  EXPECT_NE(log.find("logon (10001) of user [ADM]"), std::string::npos) << log;
  EXPECT_EQ(log.find("admin-secret"), std::string::npos) << log;
}

TEST_F(GatewayProgramTest, RefusesAUsersFileOthersCanReadAndBadArguments) {
  GatewayProcess open(dir_.Path(), {"--users", UsersFile(0644), "--port", std::to_string(port_)});
  EXPECT_EQ(open.WaitExit(20s), 1);
  EXPECT_NE(open.Log().find("open to others"), std::string::npos) << open.Log();
  // A missing --users, an option without its value, a port below 1 and an unknown option. Each
  // fails before the users file is opened, so "x" need not exist.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "1"}, {"--users"}, {"--users", "x", "--port", "0"}, {"--bogus", "1"}}) {
    GatewayProcess bad(dir_.Path(), args);
    EXPECT_EQ(bad.WaitExit(20s), 2);
  }
}

TEST_F(GatewayProgramTest, FilesThatAreNotPlainFilesOfOursAreRefusedAtOnceNeverFollowedOrWaitedOn) {
  const std::string users = UsersFile(0600);
  const std::string good = dir_.Path() + "/good.port";
  std::ofstream(good) << port_ << "\n";
  chmod(good.c_str(), 0644);
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang until the test's
  // limit.
  const std::string fifo = dir_.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir_.Path() + "/link.port";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  const std::string shared = dir_.Path() + "/shared.port";
  std::ofstream(shared) << port_ << "\n";
  chmod(shared.c_str(), 0666);
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  std::vector<Case> cases = {
      {{"--users", users, "--port-file", fifo}, "is not a regular file"},
      {{"--users", users, "--port-file", "/dev/null"}, "is not a regular file"},
      {{"--users", users, "--port-file", link}, "is a symbolic link"},
      {{"--users", users, "--port-file", shared}, "is writable by other users"},
      {{"--users", users, "--port-file", dir_.Path()}, "is not a regular file"},
      {{"--users", fifo, "--port", std::to_string(port_)}, "is not a regular file"},
      {{"--users", "/dev/null", "--port", std::to_string(port_)}, "is not a regular file"},
  };
  if (geteuid() == 0) {  // only root can give a file to another user
    const std::string foreign = dir_.Path() + "/foreign.port";
    std::ofstream(foreign) << port_ << "\n";
    chmod(foreign.c_str(), 0644);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    cases.push_back({{"--users", users, "--port-file", foreign}, "is owned by another user"});
  }
  for (const auto& tc : cases) {
    GatewayProcess gw(dir_.Path(), tc.args);
    EXPECT_EQ(gw.WaitExit(20s), 1) << tc.args[3] << ": " << gw.Log();
    // The status alone is not enough: a port file waited on for the full 20 seconds also ends with
    // 1, but with the text "no port in".
    EXPECT_NE(gw.Log().find(tc.error), std::string::npos) << gw.Log();
  }
  std::ifstream in(good);
  std::string text;
  in >> text;
  EXPECT_EQ(text, std::to_string(port_)) << "the link's target is left as it was";
}

}  // namespace
