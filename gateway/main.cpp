// qxgateway: the order-gateway simulator as a program, beside a running qarn.
//   qxgateway --users FILE [--port N | --port-file PATH] [--host ADDRESS]
// --port-file reads the broker's port from the file that `qarn --port-file`
// writes (waiting up to 20 seconds for it); it must be a regular file of this
// user that others cannot write. The users file must be readable and
// writable by its owner only. Neither is followed through a link. Stops
// cleanly on SIGTERM or Ctrl-C.
#include "gateway/GatewaySimulator.h"
#include "gateway/GatewayUsers.h"
#include "platform/core/CheckedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: qxgateway --users FILE [--port N | --port-file PATH] [--host ADDRESS]\n");
  return 2;
}

bool ParsePort(const std::string& text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > 65535) return false;
  *out = static_cast<int>(value);
  return true;
}

// The broker's port from the file qarn writes. A missing or still empty file
// is waited for; anything but a regular file of this user that others cannot
// write (a link, a FIFO, a device, another user's file) is an error at once,
// and is never opened in a way that could block or follow a link.
int ReadPortFile(const std::string& path, std::string& error) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  platform::FileRule rule;
  rule.ownedByUser = true;
  rule.notWritableByOthers = true;
  while (true) {
    const platform::CheckedFile file = platform::OpenCheckedFile(path.c_str(), O_RDONLY, 0, rule);
    if (file.fd >= 0) {
      char buffer[32] = {};
      const ssize_t n = read(file.fd, buffer, sizeof buffer - 1);
      close(file.fd);
      std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
      int port = 0;
      if (ParsePort(text, &port)) return port;
    } else if (file.refusal != platform::FileRefusal::Failed || file.error != ENOENT) {
      error = "port file " + path + " " + platform::CheckedFileError(file);
      return 0;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error = "no port in " + path;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::mutex gLogMutex;

void LogLine(const std::string& line) {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm local {};
  localtime_r(&seconds, &local);
  std::scoped_lock lock(gLogMutex);
  std::fprintf(stderr, "%02d:%02d:%02d.%03d qxgateway: %s\n", local.tm_hour, local.tm_min, local.tm_sec,
               static_cast<int>(millis), line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  gateway::GatewayOptions options;
  std::string usersPath;
  std::string portFile;
  bool portGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--users") {
      usersPath = value;
    } else if (arg == "--port" && ParsePort(value, &options.port)) {
      portGiven = true;
    } else if (arg == "--port-file") {
      portFile = value;
    } else if (arg == "--host") {
      options.host = value;
    } else {
      return Usage();
    }
  }
  if (usersPath.empty() || (portGiven && !portFile.empty())) return Usage();

  try {
    options.users = gateway::LoadUsersFile(usersPath);
  } catch (const gateway::UsersFileError& e) {
    std::fprintf(stderr, "qxgateway: %s\n", e.what());
    return 1;
  }
  if (!portFile.empty()) {
    std::string error;
    options.port = ReadPortFile(portFile, error);
    if (options.port == 0) {
      std::fprintf(stderr, "qxgateway: %s\n", error.c_str());
      return 1;
    }
  }
  options.log = LogLine;

  // Blocked before any thread starts, so only sigwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const size_t userCount = options.users.size();
  gateway::GatewaySimulator simulator(std::move(options));
  LogLine("started with " + std::to_string(userCount) + " users");
  if (!simulator.Start(std::chrono::seconds(20))) LogLine("no broker yet; still trying");
  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  LogLine("stopping");
  simulator.Stop();
  return 0;
}
