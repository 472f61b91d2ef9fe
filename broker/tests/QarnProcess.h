/*
 * Spawns the broker with a port file, reads the port back from that file, and reaps the child when
 * it ends. Tests call WaitListening first to learn the port, then Kill or WaitExit, or leave the
 * stopping to the destructor. Once the child is reaped pid_ is -1, which all the later calls take
 * as "already ended".
 */
#pragma once
// Runs the real qarn program for a test: on a loopback port of the system's
// choosing, its log in the test's folder; probed until it listens.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bustest {

class QarnProcess {
 public:
  QarnProcess(const std::string& folder, std::vector<std::string> extra = {}, int port = 0)
      : portFile_(folder + "/qarn." + std::to_string(counter_++) + ".port"), log_(portFile_ + ".log") {
    // Port 0 lets the system choose; the chosen one comes back through the port file.
    std::vector<std::string> args = {QARN_PROGRAM, "--port", std::to_string(port), "--port-file", portFile_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the opening of descriptor 1, so that errors land in the same log as the output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, QARN_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~QarnProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
  }

  // The port once it listens, or 0 when it did not within the time.
  int WaitListening(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream in(portFile_);
      int port = 0;
      // While the file is absent or still empty the read fails and the loop tries again.
      if (in >> port && port > 0) return port;
      // A broker that ended will never write its port, so the rest of the time is not waited out.
      if (HasExited()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Wait();
  }
  // The exit status once it ended within the time, else -1.
  int WaitExit(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (HasExited()) return exitStatus_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string Log() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  bool HasExited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal is told as 128 plus its number, as shells do: SIGKILL, 9, gives 137.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The system may reuse the number of a reaped process, so it must not be signalled again.
      pid_ = -1;
      return true;
    }
    return false;
  }
  void Wait() {
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }

  // Gives each process its own port file and log, so several can share one folder.
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  // Declared before log_, whose initial value is built from it.
  std::string portFile_;
  std::string log_;
};

}  // namespace bustest
