#pragma once
// A scripted stand-in for the bus broker, for the bus client's error paths:
// it listens on a loopback ephemeral port, takes one client at a time, and
// the test decides frame by frame what it reads and sends, well-formed or not.
#include "foundation/text/AnsiString.h"

#include <cstdint>
#include <vector>

namespace UFC {
class FerkHeader;
class MTree;
}  // namespace UFC

namespace fakebroker {

struct RawFrame {
  int act = 0;
  int sender = 0;
  int id = 0;
  int checksum = 0;
  std::vector<unsigned char> body;
};

class FakeBroker {
 public:
  FakeBroker();  // listening on 127.0.0.1, port chosen by the system
  ~FakeBroker();
  FakeBroker(const FakeBroker&) = delete;
  FakeBroker& operator=(const FakeBroker&) = delete;

  int Port() const { return port_; }

  // Takes the next client (closing any previous one); false on time-out.
  bool Accept(int timeoutMs = 10000);
  // The client's next whole frame; false on time-out or when it closed.
  bool ReadFrame(RawFrame* frame, int timeoutMs = 10000);
  // Reads frames until one of this act comes (the others are dropped).
  bool ExpectAct(int act, RawFrame* frame = nullptr, int timeoutMs = 10000);
  // Accept, read the connect message and acknowledge it.
  bool Handshake(int timeoutMs = 10000);
  // True when the client closed its side within the time.
  bool WaitClientClosed(int timeoutMs = 10000);
  // True when nothing arrives within the time (and the client is still there).
  bool ExpectSilence(int timeoutMs);

  void SendRaw(const std::vector<unsigned char>& bytes);
  void SendHeader(int act, int sender = 0, int id = 0);
  // A body-less frame whose checksum is one off.
  void SendBadChecksum(int act);
  void SendData(const UFC::AnsiString& subject, const UFC::AnsiString& object, const UFC::MTree& tree,
                int sender = 0);
  void SendMessage(UFC::FerkHeader& message);
  void CloseClient();
  // Closes with a reset instead of an orderly end.
  void ResetClient();

  // Frame bytes as they travel, for tests that build their own.
  static std::vector<unsigned char> HeaderBytes(int act, int sender, int id, int size, int checksum);
  static std::vector<unsigned char> DataBytes(const UFC::AnsiString& subject, const UFC::AnsiString& object,
                                              const UFC::MTree& tree, int sender);

 private:
  bool Fill(size_t needed, int timeoutMs);

  int listenFd_ = -1;
  int clientFd_ = -1;
  int port_ = 0;
  std::vector<unsigned char> input_;
};

}  // namespace fakebroker
