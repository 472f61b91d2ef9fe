/*
 * Builds frames as plain byte vectors and exchanges them over a blocking socket, with no bus
 * client in between. A frame is a header of five 4-byte words (act, two zeros, body size,
 * checksum) and then the body; the small builders put words and strings into a body, and WithBody
 * sets the header before it. Data frames go through the bus library's own encoder instead. Raw
 * sends such bytes and cuts what comes back into frames again.
 */
#pragma once
// Frames built and read byte by byte, for tests that play a client which
// lies, floods or never reads: the bus client itself would not send them.
#include "foundation/bus/DataMessage.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/system/NetInt32.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rawbus {

using Bytes = std::vector<unsigned char>;

inline void Put32(Bytes& out, int32_t value) {
  unsigned char word[4];
  UFC::EncodeInt32(word, value);
  out.insert(out.end(), word, word + 4);
}

inline void PutString(Bytes& out, const std::string& text) {
  // The length counts the closing zero: "M" is written as 2, 'M', 0.
  Put32(out, static_cast<int32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// A header for a body of size bytes, with a good checksum.
inline Bytes Header(int act, int32_t size) {
  Bytes out;
  Put32(out, act);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, size);
  // The sum of act and size, as the other two words are zero: act 71 with a body of 6 bytes gives
  // 77. Added unsigned, because a signed overflow would be undefined.
  Put32(out, static_cast<int32_t>(static_cast<uint32_t>(act) + static_cast<uint32_t>(size)));
  return out;
}

inline Bytes WithBody(int act, const Bytes& body) {
  Bytes out = Header(act, static_cast<int32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes Hello(const std::string& name) {
  Bytes body;
  PutString(body, name);
  return WithBody(71, body);
}

// The body is a zero word, the number of pairs, then subject and object of each pair.
inline Bytes Regist(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Bytes body;
  Put32(body, 0);
  Put32(body, static_cast<int32_t>(pairs.size()));
  for (const auto& [subject, object] : pairs) {
    PutString(body, subject);
    PutString(body, object);
  }
  return WithBody(32, body);
}

// Unlike Regist, this carries a single pair and no count.
inline Bytes Unregist(const std::string& subject, const std::string& object) {
  Bytes body;
  PutString(body, subject);
  PutString(body, object);
  return WithBody(33, body);
}

inline Bytes Data(const std::string& subject, const std::string& object, const UFC::MTree& tree) {
  UFC::MemoryStream stream(128);
  UFC::DataMessage::Encode(0, subject.c_str(), object.c_str(), tree, stream);
  return Bytes(stream.Data(), stream.Data() + stream.Size());
}

// Frames of about 60 KB each, "N" = 0 .. count - 1, back to back: what a
// flooding client writes again and again.
inline Bytes LargeFloodBatch(const std::string& subject, int count) {
  const std::string padding(60000, 'f');
  Bytes batch;
  for (int i = 0; i < count; ++i) {
    UFC::MTree tree;
    tree.AddInt("N", i);
    tree.Add(new UFC::MNode("PAD", padding.c_str()));
    const Bytes frame = Data(subject, "o", tree);
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  return batch;
}

// A data frame of exactly total bytes whose tree carries "N" = n.
inline Bytes DataOfSize(const std::string& subject, size_t total, int n) {
  auto build = [&](size_t pad) {
    UFC::MTree tree;
    tree.AddInt("N", n);
    const std::string chunk(60000, 'p');
    int part = 0;
    // The padding is split into nodes of at most 60000 characters: 130000 gives P0 and P1 of 60000
    // and P2 of 10000.
    for (size_t left = pad; left > 0;) {
      const size_t take = std::min(left, chunk.size());
      tree.Add(new UFC::MNode(("P" + std::to_string(part++)).c_str(), chunk.substr(0, take).c_str()));
      left -= take;
    }
    return Data(subject, "o", tree);
  };
  const size_t base = build(0).size();
  // The first guess leaves 100 bytes for what the padding nodes cost besides their text.
  size_t pad = total > base + 100 ? total - base - 100 : 1;
  for (int i = 0; i < 10; ++i) {
    const size_t size = build(pad).size();
    if (size == total) break;
    // With a bare frame of 60 bytes, a node cost of 20 and a total of 1000, the first pad is 840
    // and the frame 920; the pad then becomes 920 and the frame 1000.
    pad = pad + total - size;
  }
  return build(pad);
}

// One raw loopback connection to the broker.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection is only noted here; the test asks Connected.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Raw() { close(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool Connected() const { return connected_; }
  // False once the broker closed the connection.
  bool Send(const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error instead of a SIGPIPE that would end the test program.
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  struct Received {
    int act = -1;  // -1: nothing within the time, 0: the broker closed the connection
    std::string subject;
  };
  // The next frame, answering pings on the way.
  Received Next(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (buffer_.size() >= 20) {
        const int act = UFC::DecodeInt32(buffer_.data());
        const size_t size = static_cast<size_t>(UFC::DecodeInt32(buffer_.data() + 12));
        // A body may arrive in several pieces, so nothing is taken out until the whole frame is
        // there.
        if (buffer_.size() >= 20 + size) {
          Received r;
          r.act = act;
          if (act == 64 && size >= 4) {
            const size_t length = static_cast<size_t>(UFC::DecodeInt32(buffer_.data() + 20));
            // The subject opens the body of a data frame: its length at byte 20, its text from
            // byte 24. It is read only if it ends inside this frame; "S" has length 2 and needs a
            // body of at least 6 bytes.
            if (length > 0 && 24 + length <= 20 + size)
              r.subject.assign(reinterpret_cast<const char*>(buffer_.data() + 24), length - 1);
          }
          // Bytes of the following frame stay in the buffer for the next call.
          buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(20 + size));
          // A ping is answered at once and not handed out, so a test that keeps calling Next stays
          // alive for the broker.
          if (act == 81) {
            Send(Header(91, 0));
            continue;
          }
          return r;
        }
      }
      // The deadline is fixed on entry, so pings and partial frames do not prolong the wait.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) != 1) continue;
      unsigned char chunk[65536];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // Reached only when the buffer holds no whole frame, so frames received before the close are
      // handed out first.
      if (n <= 0) return Received{0, {}};
      buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
  }
  // True when the broker closed the connection within the time (frames before it are skipped).
  bool Closed(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      // Each call gets only the time still left, so skipped frames do not extend the limit.
      const Received r = Next(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
      if (r.act == 0) return true;
      if (r.act < 0) return false;
    }
    return false;
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  Bytes buffer_;
};

}  // namespace rawbus
