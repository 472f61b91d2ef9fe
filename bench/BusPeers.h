// Raw clients of two other brokers, which bench_bus sets beside qarn: NATS
// (its text protocol: CONNECT, SUB, PUB, MSG, PING/PONG) and Redis pub/sub
// (RESP: SUBSCRIBE, PUBLISH). A publisher either writes a message at once
// (a lone request) or posts it to a flusher thread that writes whatever has
// gathered in one write, as the NATS clients do.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace peers {

// Counts what a reader thread saw; a waiter is woken only at its target.
class Count {
 public:
  void Add(long n = 1) {
    bool reached;
    {
      std::scoped_lock lock(mutex_);
      value_ += n;
      reached = target_ >= 0 && value_ >= target_;
    }
    if (reached) changed_.notify_all();
  }
  bool Wait(long target, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    target_ = target;
    const bool ok = changed_.wait_for(lock, limit, [&] { return value_ >= target; });
    target_ = -1;
    return ok;
  }
  long Value() {
    std::scoped_lock lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long value_ = 0;
  long target_ = -1;
};

// A blocking loopback TCP connection with no-delay.
class Conn {
 public:
  explicit Conn(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Conn() { ::close(fd_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool Ok() const { return ok_; }
  // Several threads may write: each write is whole.
  bool Write(std::string_view bytes) {
    std::scoped_lock lock(writeMutex_);
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  ssize_t Read(char* buffer, size_t size) { return ::recv(fd_, buffer, size, 0); }
  void Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::mutex writeMutex_;
};

// Gathers posted bytes; its thread writes what has gathered in one write.
// A post that finds the buffer empty wakes the thread; a post while it
// writes only appends. At most kMax bytes wait: a post beyond waits.
class Flusher {
 public:
  static constexpr size_t kMax = 1 << 20;
  explicit Flusher(Conn& conn) : conn_(conn), thread_([this] { Run(); }) {}
  ~Flusher() {
    {
      std::scoped_lock lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
    thread_.join();
  }
  void Post(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return buffer_.size() < kMax; });
    const bool wasEmpty = buffer_.empty();
    buffer_.append(bytes);
    if (wasEmpty) ready_.notify_one();
  }

 private:
  void Run() {
    std::string writing;
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return !buffer_.empty() || stop_; });
      if (buffer_.empty()) return;
      writing.swap(buffer_);
      room_.notify_all();
      lock.unlock();
      conn_.Write(writing);
      writing.clear();
      lock.lock();
    }
  }
  Conn& conn_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::string buffer_;
  bool stop_ = false;
  std::thread thread_;
};

// Reads the connection on a thread of its own and hands each whole protocol
// item to parse, which returns the bytes it used (0: not whole yet).
class Reader {
 public:
  using Parse = std::function<size_t(const char*, size_t)>;
  Reader(Conn& conn, Parse parse) : conn_(conn), parse_(std::move(parse)) {}
  ~Reader() { Stop(); }
  void Start() { thread_ = std::thread([this] { Run(); }); }
  void Stop() {
    if (!thread_.joinable()) return;
    conn_.Shutdown();
    thread_.join();
  }

 private:
  void Run() {
    std::vector<char> buffer(256 * 1024);
    size_t begin = 0, end = 0;
    for (;;) {
      if (end == buffer.size()) {
        if (begin == 0) buffer.resize(buffer.size() * 2);
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      }
      const ssize_t n = conn_.Read(buffer.data() + end, buffer.size() - end);
      if (n <= 0) return;
      end += static_cast<size_t>(n);
      while (begin < end) {
        const size_t used = parse_(buffer.data() + begin, end - begin);
        if (used == 0) break;
        begin += used;
      }
      if (begin == end) begin = end = 0;
    }
  }
  Conn& conn_;
  Parse parse_;
  std::thread thread_;
};

// A NATS client: subscribes to one subject (when given), counts the
// messages it gets and answers the server's pings.
class Nats {
 public:
  using OnMessage = std::function<void(std::string_view payload)>;
  Nats(int port, const std::string& subject, OnMessage onMessage = nullptr)
      : conn_(port), flusher_(conn_), onMessage_(std::move(onMessage)), reader_(conn_, [this](const char* p, size_t n) {
          return Parse(p, n);
        }) {
    reader_.Start();
    std::string hello = "CONNECT {\"verbose\":false,\"pedantic\":false}\r\n";
    if (!subject.empty()) hello += "SUB " + subject + " 1\r\n";
    hello += "PING\r\n";  // answered once all before it is in force
    conn_.Write(hello);
    ok_ = conn_.Ok() && pongs_.Wait(1, std::chrono::seconds(10));
  }
  ~Nats() { reader_.Stop(); }
  bool Ok() const { return ok_; }
  static std::string Pub(const std::string& subject, std::string_view payload) {
    std::string out = "PUB " + subject + " " + std::to_string(payload.size()) + "\r\n";
    out.append(payload);
    out += "\r\n";
    return out;
  }
  void Post(std::string_view message) { flusher_.Post(message); }
  void Write(std::string_view message) { conn_.Write(message); }
  Count& Received() { return received_; }

 private:
  size_t Parse(const char* p, size_t n) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', n));
    if (eol == nullptr) return 0;
    const size_t line = static_cast<size_t>(eol - p) + 1;
    if (n >= 4 && std::memcmp(p, "MSG ", 4) == 0) {
      // MSG <subject> <sid> [reply-to] <#bytes>
      const char* last = eol;
      while (last > p && last[-1] != ' ') --last;
      const size_t size = std::strtoul(last, nullptr, 10);
      if (n < line + size + 2) return 0;
      if (onMessage_) onMessage_(std::string_view(p + line, size));
      received_.Add();
      return line + size + 2;
    }
    if (n >= 4 && std::memcmp(p, "PING", 4) == 0) conn_.Write("PONG\r\n");
    if (n >= 4 && std::memcmp(p, "PONG", 4) == 0) pongs_.Add();
    if (n >= 4 && std::memcmp(p, "-ERR", 4) == 0) std::fprintf(stderr, "nats: %.*s", static_cast<int>(line), p);
    return line;
  }
  Conn conn_;
  Flusher flusher_;
  OnMessage onMessage_;
  Count received_, pongs_;
  bool ok_ = false;
  Reader reader_;
};

// A Redis client: subscribed to one channel (when given), it counts the
// messages published there; otherwise it publishes and counts the replies.
class Redis {
 public:
  using OnMessage = std::function<void(std::string_view payload)>;
  Redis(int port, const std::string& channel, OnMessage onMessage = nullptr)
      : conn_(port), flusher_(conn_), onMessage_(std::move(onMessage)), reader_(conn_, [this](const char* p, size_t n) {
          return Parse(p, n);
        }) {
    reader_.Start();
    if (channel.empty()) {
      conn_.Write(Command({"PING"}));
      ok_ = conn_.Ok() && replies_.Wait(1, std::chrono::seconds(10));
    } else {
      conn_.Write(Command({"SUBSCRIBE", channel}));
      ok_ = conn_.Ok() && replies_.Wait(1, std::chrono::seconds(10));  // the subscribe confirmation
    }
    replies_.Add(-replies_.Value());
  }
  ~Redis() { reader_.Stop(); }
  bool Ok() const { return ok_; }
  static std::string Command(const std::vector<std::string_view>& words) {
    std::string out = "*" + std::to_string(words.size()) + "\r\n";
    for (std::string_view w : words) {
      out += "$" + std::to_string(w.size()) + "\r\n";
      out.append(w);
      out += "\r\n";
    }
    return out;
  }
  static std::string Pub(const std::string& channel, std::string_view payload) {
    return Command({"PUBLISH", channel, payload});
  }
  void Post(std::string_view message) { flusher_.Post(message); }
  void Write(std::string_view message) { conn_.Write(message); }
  Count& Received() { return received_; }
  Count& Replies() { return replies_; }

 private:
  // One RESP value at p: its length, 0 when not whole. A message push
  // (["message", channel, payload]) is counted, other values are replies.
  size_t Parse(const char* p, size_t n) {
    std::string_view payload;
    bool message = false;
    const size_t used = Value(p, n, 0, &message, &payload);
    if (used == 0) return 0;
    if (message) {
      if (onMessage_) onMessage_(payload);
      received_.Add();
    } else {
      replies_.Add();
    }
    return used;
  }
  // index: the position inside the top array (0 for the top value itself).
  static size_t Value(const char* p, size_t n, int index, bool* message, std::string_view* last) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', n));
    if (eol == nullptr) return 0;
    const size_t line = static_cast<size_t>(eol - p) + 1;
    const long number = std::strtol(p + 1, nullptr, 10);
    switch (p[0]) {
      case '$': {
        if (number < 0) return line;
        const size_t size = static_cast<size_t>(number);
        if (n < line + size + 2) return 0;
        const std::string_view text(p + line, size);
        if (index == 1 && text == "message") *message = true;
        *last = text;
        return line + size + 2;
      }
      case '*': {
        size_t at = line;
        for (long i = 0; i < number; ++i) {
          const size_t used = Value(p + at, n - at, static_cast<int>(i) + 1, message, last);
          if (used == 0) return 0;
          at += used;
        }
        return at;
      }
      default:
        return line;  // +simple, -error, :integer
    }
  }
  Conn conn_;
  Flusher flusher_;
  OnMessage onMessage_;
  Count received_, replies_;
  bool ok_ = false;
  Reader reader_;
};

}  // namespace peers
