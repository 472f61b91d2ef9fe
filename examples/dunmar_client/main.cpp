// dunmar_client: the sample client of the order connection.
//
//   dunmar_client --port N --user ID [--host ADDRESS] [--account A]
//                 [--password-file PATH] [--time-limit SECONDS]
//                 [--futures-symbol S] [--options-symbol S] [--maturity YYYYMM]
//                 [--kestrin-log PATH]
//
// Kestrin echoes its debug log to the process's standard output; with
// --kestrin-log those lines go to PATH and the client's own lines stay alone
// on the standard output.
//
// The password comes from the file named by --password-file (its first line)
// or from the environment variable DUNMAR_PASSWORD, never from the command
// line, where other users could read it. Exit status 0 when every expected
// event arrived within the time limit, 1 otherwise, 2 for bad arguments.
#include "DemoClient.h"

#include "platform/core/CheckedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dunmar_client --port N --user ID [--host ADDRESS] [--account A] [--password-file PATH]\n"
               "                     [--time-limit SECONDS] [--futures-symbol S] [--options-symbol S]"
               " [--maturity YYYYMM]\n"
               "                     [--kestrin-log PATH]\n"
               "       the password: first line of --password-file, else $DUNMAR_PASSWORD\n");
  return 2;
}

bool ParseInt(const std::string& text, int low, int high, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  demo::DemoOptions options;
  std::string passwordFile;
  std::string kestrinLog;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    int n = 0;
    if (arg == "--host") options.host = value;
    else if (arg == "--port" && ParseInt(value, 1, 65535, &n)) options.port = n;
    else if (arg == "--user") options.user = value;
    else if (arg == "--account") options.account = value;
    else if (arg == "--password-file") passwordFile = value;
    else if (arg == "--time-limit" && ParseInt(value, 1, 3600, &n)) options.timeLimit = std::chrono::seconds(n);
    else if (arg == "--futures-symbol") options.futuresSymbol = value;
    else if (arg == "--options-symbol") options.optionsSymbol = value;
    else if (arg == "--maturity" && value.size() == 6) options.maturity = value;
    else if (arg == "--kestrin-log") kestrinLog = value;
    else return Usage();
  }
  if (options.port == 0 || options.user.empty()) return Usage();
  if (!passwordFile.empty()) {
    std::ifstream in(passwordFile);
    if (!std::getline(in, options.password)) {
      std::fprintf(stderr, "dunmar_client: cannot read the password file %s\n", passwordFile.c_str());
      return 2;
    }
  } else if (const char* env = std::getenv("DUNMAR_PASSWORD")) {
    options.password = env;
  }
  if (!kestrinLog.empty()) {
    // Our lines keep the original standard output; the process's descriptor 1,
    // where the library echoes, goes to the file.
    // Never through a link, never waiting on a FIFO or device: only a
    // regular file of ours that nobody else may write is truncated, and a
    // refused one keeps its bytes.
    platform::FileRule rule;
    rule.ownedByUser = true;
    rule.notWritableByOthers = true;
    const platform::CheckedFile log =
        platform::OpenCheckedFile(kestrinLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600, rule);
    if (log.fd < 0) {
      std::fprintf(stderr, "dunmar_client: cannot write %s: it %s\n", kestrinLog.c_str(),
                   platform::CheckedFileError(log).c_str());
      return 2;
    }
    const int fd = log.fd;
    const int saved = ::dup(1);
    std::FILE* out = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
    if (out == nullptr) {
      std::fprintf(stderr, "dunmar_client: cannot write %s\n", kestrinLog.c_str());
      ::close(fd);
      return 2;
    }
    std::fflush(stdout);
    ::dup2(fd, 1);
    ::close(fd);
    options.out = out;
  }
  demo::DemoClient client(options);
  return client.Run();
}
