// A citizen card in the virtual reader of vpcd (Debian's vsmartcard-vpcd), the
// reader driver of pcscd whose card is a program on a local socket. It
// connects to the port that vpcd listens on and answers as the simulated card
// does (testing/tolcard/TolcardCard.h). Ending this program takes the card out
// of the reader. For tests and the demo only.
//
// vpcd's socket carries frames of a 2-byte big-endian length and that many
// bytes. A 1-byte frame is a reader request: 0 power off, 1 power on, 2 reset,
// 4 "send the ATR" (answered with the ATR in a frame); any longer frame is a
// command, answered with the response in a frame.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/tolcard/TolcardCard.h"

namespace {

using TolcardCard::Bytes;

constexpr unsigned char kPowerOff = 0, kPowerOn = 1, kReset = 2, kSendAtr = 4;

struct Options {
  int port = 0;
  std::string holder = "mine";
  std::string model = "GCA01";
  std::string log;
  std::optional<uint16_t> withoutFile;
  std::optional<long> pullAt;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "tolcard_virtual_card: %s\n"
               "usage: tolcard_virtual_card --port N [--holder mine|other] [--model MODEL]\n"
               "                            [--log FILE] [--without-file ID] [--pull-at K]\n",
               why);
  std::exit(2);
}

long Number(const char* text, int base, long low, long high, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, base);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) Usage(what);
  return value;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage(("missing value of " + arg).c_str());
    const char* value = argv[++i];
    if (arg == "--port") o.port = static_cast<int>(Number(value, 10, 1, 65535, "bad --port"));
    else if (arg == "--holder") o.holder = value;
    else if (arg == "--model") o.model = value;
    else if (arg == "--log") o.log = value;
    else if (arg == "--without-file") o.withoutFile = static_cast<uint16_t>(Number(value, 16, 0, 0xFFFF, "bad --without-file"));
    else if (arg == "--pull-at") o.pullAt = Number(value, 10, 0, 1000000, "bad --pull-at");
    else Usage(("unknown option " + arg).c_str());
  }
  if (o.port == 0) Usage("--port is required");
  return o;
}

bool ReadAll(int fd, unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendFrame(int fd, const Bytes& payload) {
  Bytes frame = {static_cast<unsigned char>(payload.size() >> 8),
                 static_cast<unsigned char>(payload.size() & 0xFF)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// vpcd listens from the moment pcscd loaded it; a refused connection is
// tried again for a while in case the reader is still starting.
int Connect(int port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    const int error = errno;
    close(fd);
    if (error != ECONNREFUSED || std::chrono::steady_clock::now() > deadline) {
      errno = error;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// One line of hexadecimal per command. The data of VERIFY is a PIN and
// never written.
std::string LogLine(const Bytes& command) {
  const bool verify = command.size() > 5 && command[1] == 0x20;
  const size_t shown = verify ? 5 : command.size();
  std::string line;
  char hex[3];
  for (size_t i = 0; i < shown; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", command[i]);
    line += hex;
  }
  if (verify) line += " <PIN withheld>";
  return line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // A card outlives no test: it leaves the reader with the program that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return 0;

  TolcardCard::Card card;
  try {
    const TolcardCard::Content content = TolcardCard::CitizenCard(options.holder, options.model);
    card = TolcardCard::CardOf(content);
  } catch (const std::invalid_argument& e) {
    Usage(e.what());
  }
  if (options.withoutFile) card.RemoveFile(*options.withoutFile);

  int log = -1;
  if (!options.log.empty()) {
    log = open(options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (log < 0) {
      std::fprintf(stderr, "tolcard_virtual_card: cannot write %s: %s\n", options.log.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  const int fd = Connect(options.port);
  if (fd < 0) {
    std::fprintf(stderr, "tolcard_virtual_card: no reader on 127.0.0.1:%d: %s\n", options.port,
                 std::strerror(errno));
    return 1;
  }

  const Bytes atr = TolcardCard::Atr();
  long commands = 0;
  unsigned char header[2];
  Bytes frame;
  while (ReadAll(fd, header, sizeof header)) {
    frame.resize(static_cast<size_t>(header[0] << 8 | header[1]));
    if (frame.empty() || !ReadAll(fd, frame.data(), frame.size())) break;
    if (frame.size() == 1) {
      if (frame[0] == kSendAtr) {
        if (!SendFrame(fd, atr)) break;
      } else if (frame[0] == kPowerOn || frame[0] == kPowerOff || frame[0] == kReset) {
        card.Reset();
      }
      continue;
    }
    if (log >= 0) {
      const std::string line = LogLine(frame);
      if (write(log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
    // Pulled out while the reader waits for the answer.
    if (options.pullAt && commands == *options.pullAt) break;
    ++commands;
    if (!SendFrame(fd, card.Answer(frame))) break;
  }
  close(fd);
  if (log >= 0) close(log);
  return 0;
}
