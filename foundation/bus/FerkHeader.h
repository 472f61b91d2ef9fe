#pragma once
#include <cstdint>
#include <memory>

namespace UFC {

class DataMessage;
class MemoryStream;
class PSocket;
class PStream;

// One bus frame: a header of five big-endian 32-bit fields (act, sender, id,
// body size, checksum = act + size + id) and a body that depends on the act.
// The body-less frames are plain FerkHeaders; the others derive from it.
class FerkHeader {
 public:
  enum : int {
    kAdmin = 8,
    kHeader = 16,
    kRegist = 32,
    kUnregist = 33,
    kData = 64,
    kQarnConnect = 69,
    kConnectAck = 70,
    kConnect = 71,
    kDisconnect = 72,
    kReserved73 = 73,
    kReserved74 = 74,
    kPing = 81,
    kPingAnswer = 91,
  };
  static constexpr int kHeaderSize = 20;
  // Largest published data frame, header included.
  static constexpr int kMaxFrameSize = 1048576;
  // Largest body a receiver accepts; a larger size ends the connection.
  static constexpr int kMaxReceivedBody = 64 * 1024 * 1024;

  FerkHeader(int act, int id, int sender);
  virtual ~FerkHeader();
  FerkHeader(const FerkHeader&) = delete;
  FerkHeader& operator=(const FerkHeader&) = delete;

  // Sends one whole frame under the socket's send lock.
  virtual void Send(PSocket& socket);
  // The header with size 0 and checksum act + id, then the body fields.
  virtual void WriteTo(PStream& stream);

  int Act() const { return act_; }
  int Sender() const { return sender_; }
  int Id() const { return id_; }

  // Reads one frame under the socket's receive lock: a new message, or null
  // after a logged bad checksum or unknown act. A negative or oversized body
  // size raises SocketException, since the stream can no longer be trusted.
  static FerkHeader* Receive(PSocket& socket);
  // Slices one frame off received bytes: the bytes it took, with the message
  // (or null after a logged bad checksum or unknown act); 0 when the bytes
  // hold no whole frame yet. A bad body size raises as Receive does.
  static int Slice(const unsigned char* data, int available, FerkHeader*& frame);
  // The same, refilling spare (when not null) for a data frame instead of
  // allocating one; spare is set to null once it has become the frame.
  static int Slice(const unsigned char* data, int available, FerkHeader*& frame, DataMessage*& spare);
  // The whole length of the frame whose header starts data, or 0 while the
  // header is incomplete or not to be trusted.
  static int PendingFrameSize(const unsigned char* data, int available);
  // Reads one stored frame; null at the end of the data, for a frame cut
  // short, or for one that does not parse.
  static FerkHeader* Load(PStream& stream);
  // The message of a body-less frame, or null for an act that has none.
  static FerkHeader* CreateEmpty(int act, int id, int sender);
  // The message of a frame with a body, or null (logged) for an unknown act
  // or a body that does not parse. Takes the body.
  static FerkHeader* Create(int act, int id, int sender, std::unique_ptr<MemoryStream> body);

  // Overwrites the size and checksum of the frame at the start of data.
  static void PatchHeader(unsigned char* frame, int bodySize);

 protected:
  void WriteHeader(PStream& stream) const;

  int32_t act_;
  int32_t sender_;
  int32_t id_;
};

}  // namespace UFC
