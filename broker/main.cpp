// qarn: the bus broker. Started by every bus client (and by hand):
//   qarn [--host ADDRESS] [--port N] [--port-file PATH]
//        [--ping-interval SECONDS] [--ping-timeout SECONDS] [--max-backlog BYTES]
//        [--stall-limit SECONDS]
// Exits quietly, with status 0, when its port is already taken: another
// broker serves it.
#include "broker/QarnBroker.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: qarn [--host ADDRESS] [--port N] [--port-file PATH] [--ping-interval SECONDS]\n"
               "            [--ping-timeout SECONDS] [--max-backlog BYTES] [--stall-limit SECONDS]\n");
  return 2;
}

bool ParseNumber(const char* text, double min, double max, double* out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= min && value <= max)) return false;
  *out = value;
  return true;
}

std::chrono::milliseconds Millis(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

}  // namespace

int main(int argc, char** argv) {
  qarn::QarnOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    double number = 0;
    if (arg == "--host") {
      options.host = value;
    } else if (arg == "--port" && ParseNumber(value, 0, 65535, &number)) {
      options.port = static_cast<int>(number);
    } else if (arg == "--port-file") {
      options.portFile = value;
    } else if (arg == "--ping-interval" && ParseNumber(value, 0.01, 86400, &number)) {
      options.pingInterval = Millis(number);
    } else if (arg == "--ping-timeout" && ParseNumber(value, 0.01, 86400, &number)) {
      options.pingTimeout = Millis(number);
    } else if (arg == "--stall-limit" && ParseNumber(value, 0.01, 86400, &number)) {
      options.stallLimit = Millis(number);
    } else if (arg == "--max-backlog" && ParseNumber(value, 1048576, 4e9, &number)) {
      options.maxBacklog = static_cast<size_t>(number);
    } else {
      return Usage();
    }
  }

  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  // Every client is one descriptor; the soft limit (often 1024) would turn
  // away a large bus that the hard limit allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(files.rlim_cur, 1u << 20) : files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);  // kept as it was when refused
  }

  qarn::QarnBroker broker(options);
  switch (broker.Listen()) {
    case qarn::QarnBroker::ListenResult::kPortTaken:
      return 0;
    case qarn::QarnBroker::ListenResult::kFailed:
      std::fprintf(stderr, "qarn: cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                   std::strerror(errno));
      return 1;
    case qarn::QarnBroker::ListenResult::kNoPortFile:
      std::fprintf(stderr, "qarn: cannot write the port file %s: %s\n", options.portFile.c_str(), std::strerror(errno));
      return 1;
    case qarn::QarnBroker::ListenResult::kListening:
      break;
  }
  return broker.Run(&gStop);
}
