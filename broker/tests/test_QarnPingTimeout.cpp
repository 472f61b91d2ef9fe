// The broker pings on its interval but drops a client only after the
// time-out of silence: a client that answers late, within the time-out,
// stays; a silent one goes, and not before the time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "broker/tests/QarnProcess.h"
#include "foundation/bus/FerkHeader.h"
#include "testing/fakebroker/BusTestSupport.h"

using namespace bustest;
using Clock = std::chrono::steady_clock;
using UFC::FerkHeader;

namespace {

// A raw client that has said hello (the connect message of the application "M").
int Hello(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  const unsigned char hello[] = {0, 0, 0, FerkHeader::kConnect, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0,
                                 FerkHeader::kConnect + 6, 0, 0, 0, 2, 'M', 0};
  return send(fd, hello, sizeof hello, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof hello) ? fd : -1;
}

// Reads whatever waits (pings, the ack) for up to waitMs; false once the
// broker has closed the connection.
bool DrainOpen(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) != 1) return true;
  unsigned char buffer[512];
  return recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0;
}

TEST(QarnPingTimeout, ALateAnswerWithinTheTimeOutKeepsAClientAndSilenceDropsOnlyAfterIt) {
  TempDir dir;
  constexpr double kTimeoutSeconds = 4;
  QarnProcess qarn(dir.Path(), {"--ping-interval", "0.2", "--ping-timeout", "4"});
  const int port = qarn.WaitListening();
  ASSERT_GT(port, 0) << qarn.Log();

  const auto start = Clock::now();
  const int silent = Hello(port);
  const int late = Hello(port);
  ASSERT_GE(silent, 0);
  ASSERT_GE(late, 0);

  // The late client answers once a second, five pings late each time, for
  // longer than the time-out; the silent one says nothing.
  const unsigned char answer[] = {0, 0, 0, FerkHeader::kPingAnswer, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, FerkHeader::kPingAnswer};
  bool lateOpen = true;
  bool silentOpen = true;
  double silentDroppedAfter = -1;
  auto nextAnswer = Clock::now() + std::chrono::seconds(1);
  const auto lateUntil = start + std::chrono::duration<double>(kTimeoutSeconds + 2);
  const auto giveUp = start + std::chrono::seconds(60);
  while ((Clock::now() < lateUntil || silentOpen) && Clock::now() < giveUp) {
    if (silentOpen && !DrainOpen(silent, 20)) {
      silentOpen = false;
      silentDroppedAfter = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (Clock::now() < lateUntil) {
      lateOpen = lateOpen && DrainOpen(late, 20);
      if (lateOpen && Clock::now() >= nextAnswer) {
        ASSERT_EQ(send(late, answer, sizeof answer, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof answer));
        nextAnswer = Clock::now() + std::chrono::seconds(1);
      }
    }
  }
  close(silent);
  close(late);
  EXPECT_TRUE(lateOpen) << "a client that answers within the time-out stays";
  EXPECT_FALSE(silentOpen) << "a silent client is dropped";
  EXPECT_GE(silentDroppedAfter, kTimeoutSeconds - 0.5) << "dropped on the ping interval, not the time-out";
}

}  // namespace
