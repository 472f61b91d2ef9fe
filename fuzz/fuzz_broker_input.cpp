// Bytes from a client, as the broker receives them, with a second client
// subscribed to everything so that data is routed and written.
#include "broker/QarnBroker.h"
#include "fuzz/QuietStdout.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Connect message "S" then a registration of ("all", "all").
const std::vector<unsigned char> kSubscriber = {
    0, 0, 0, 71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 77, 0, 0, 0, 2, 'S', 0,
    0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 56,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 'a', 'l', 'l', 0, 0, 0, 0, 4, 'a', 'l', 'l', 0};

void Drain(int fd) {
  unsigned char buffer[65536];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (QuietStdout(), true);
  (void)quiet;
  qarn::QarnOptions options;
  options.maxBacklog = 1u << 20;
  qarn::QarnBroker broker(options);
  int subscriberPair[2], fuzzPair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, subscriberPair) != 0) return 0;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fuzzPair) != 0) {
    close(subscriberPair[0]);
    close(subscriberPair[1]);
    return 0;
  }
  qarn::QarnPeer& subscriber = broker.AddPeer(subscriberPair[0], 0x7F000001, "subscriber");
  subscriber.Input().assign(kSubscriber.begin(), kSubscriber.end());
  broker.HandleInput(subscriber);
  qarn::QarnPeer& peer = broker.AddPeer(fuzzPair[0], 0x7F000002, "fuzz");
  // In two pieces, as TCP may deliver them.
  const size_t half = size / 2;
  peer.Input().assign(data, data + half);
  broker.HandleInput(peer);
  peer.Input().insert(peer.Input().end(), data + half, data + size);
  broker.HandleInput(peer);
  broker.FinishTurn();
  Drain(subscriberPair[1]);
  Drain(fuzzPair[1]);
  close(subscriberPair[1]);
  close(fuzzPair[1]);
  return 0;
}
