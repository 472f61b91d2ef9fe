#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/bus/FerkHeader.h"
#include "foundation/net/PClientSocket.h"
#include "foundation/io/SocketException.h"
#include "foundation/net/tests/LoopbackServer.h"
#include "foundation/tree/tests/WireBytes.h"
#include "platform/core/TcpSocket.h"

using namespace UFC;
using namespace std::chrono_literals;

namespace {

// Records the socket's events; OnReceive reads one frame the way the bus
// client does, so a closed peer surfaces as a receive failure.
class Recorder : public SocketClientListener {
 public:
  void OnConnect(PClientSocket*) override { Note(connects_); }
  void OnDisconnect(PClientSocket* s) override {
    stillOpenAtDisconnect_ = s->Handle() >= 0;
    Note(disconnects_);
  }
  int OnReceive(PClientSocket* s) override {
    Note(receives_);
    try {
      std::unique_ptr<FerkHeader> f(FerkHeader::Receive(*s));
      if (f) Note(frames_);
      return 1;
    } catch (const SocketException& e) {
      std::scoped_lock lock(mutex_);
      failure_ = e.what();
      ++failures_;
      cv_.notify_all();
      return 0;  // drop the connection, as the bus client does
    }
  }
  void OnIdle(PClientSocket*) override {}

  // Waits (generously) until the counter reaches n.
  bool WaitFor(const int& counter, int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return counter >= n; });
  }
  int Get(const int& counter) {
    std::scoped_lock lock(mutex_);
    return counter;
  }
  std::string Failure() {
    std::scoped_lock lock(mutex_);
    return failure_;
  }

  int connects_ = 0, disconnects_ = 0, receives_ = 0, frames_ = 0, failures_ = 0;
  std::atomic<bool> stillOpenAtDisconnect_{false};

 private:
  void Note(int& counter) {
    std::scoped_lock lock(mutex_);
    ++counter;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string failure_;
};

std::string ErrorOf(PClientSocket& s, const AnsiString& host, int port, int timeout) {
  try {
    s.Connect(host, port, timeout);
  } catch (const SocketException& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(PClientSocket, InvalidTargetIsRefusedWithoutASocket) {
  Recorder r;  // outlives the socket, which notifies it when destroyed
  PClientSocket s("127.0.0.1", 0, 0);
  s.SetListener(&r);
  EXPECT_EQ("Invalidate port number or IP address.", ErrorOf(s, "127.0.0.1", 0, 1));
  EXPECT_EQ("Invalidate port number or IP address.", ErrorOf(s, "127.0.0.1", -5, 1));
  EXPECT_EQ("Invalidate port number or IP address.", ErrorOf(s, "", 80, 1));
  EXPECT_EQ(-1, s.Handle());
  EXPECT_EQ(0, s.Disconnect(1)) << "not connected";
  EXPECT_EQ(0, r.Get(r.disconnects_));
}

TEST(PClientSocket, UnresolvableNameIsReportedWithTheName) {
  PClientSocket s("127.0.0.1", 0, 0);
  EXPECT_EQ("Resolve URL[no-such-host.invalid] failed.", ErrorOf(s, "no-such-host.invalid", 80, 1));
  EXPECT_EQ(0, s.IsConnected());
  EXPECT_EQ(-1, s.Handle());
}

TEST(PClientSocket, RefusedPortIsReportedAtOnce) {
  LoopbackServer notListening(0, false);  // bound, so the port is ours, but no listen
  PClientSocket s("127.0.0.1", 0, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("connect exception in non-blocking mode", ErrorOf(s, "127.0.0.1", notListening.port(), 10));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "did not wait for the time-out";
  EXPECT_EQ(-1, s.Handle());
  EXPECT_EQ(0, s.IsNonBlocking()) << "blocking mode restored";
}

TEST(PClientSocket, SilentHostTimesOut) {
  // A listener whose queue is full drops further connection attempts.
  LoopbackServer server(0);
  std::vector<std::unique_ptr<PClientSocket>> fillers;
  std::string error = "no error";
  for (int i = 0; i < 8 && error == "no error"; ++i) {
    auto s = std::make_unique<PClientSocket>("127.0.0.1", 0, 0);
    error = ErrorOf(*s, "127.0.0.1", server.port(), 1);
    fillers.push_back(std::move(s));
  }
  EXPECT_EQ("Connect Timeout 1 seconds", error);
}

TEST(PClientSocket, ConnectByNameStoresThePeerAndNotifies) {
  LoopbackServer server;
  Recorder r;  // outlives the socket, which notifies it when destroyed
  PClientSocket s("localhost", server.port(), 1);
  s.SetListener(&r);
  s.Connect("localhost", server.port(), 10);
  EXPECT_EQ(1, s.IsConnected());
  EXPECT_EQ(AnsiString("127.0.0.1"), s.Host());
  EXPECT_EQ(server.port(), s.Port());
  EXPECT_EQ(1, r.Get(r.connects_)) << "OnConnect ran on the connecting thread";
  ASSERT_TRUE(server.Accept());

  // the receive thread hands each frame to the listener
  ASSERT_TRUE(server.Send(wire::Bytes{0, 0, 0, 81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 81}));
  EXPECT_TRUE(r.WaitFor(r.frames_, 1));
  s.Connect("localhost", server.port(), 10);  // already connected: nothing happens
  EXPECT_EQ(1, r.Get(r.connects_));
}

TEST(PClientSocket, PeerCloseReachesTheListener) {
  LoopbackServer server;
  Recorder r;  // outlives the socket, which notifies it when destroyed
  PClientSocket s("127.0.0.1", server.port(), 1);
  s.SetListener(&r);
  s.Open(10);
  ASSERT_TRUE(server.Accept());
  server.CloseClient();
  ASSERT_TRUE(r.WaitFor(r.disconnects_, 1));
  EXPECT_EQ("the connection has been gracefully closed", r.Failure());
  EXPECT_TRUE(r.stillOpenAtDisconnect_) << "the listener may still send a last frame";
  EXPECT_EQ(0, s.IsConnected());
  // The descriptor is closed right after the listener returns, on the
  // receive thread: wait for it rather than race it.
  for (int i = 0; i < 500 && s.Handle() != -1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(-1, s.Handle());
}

TEST(PClientSocket, OwnDisconnectWakesTheBlockedReceiveWithoutAFailure) {
  LoopbackServer server;
  Recorder r;  // outlives the socket, which notifies it when destroyed
  PClientSocket s("127.0.0.1", server.port(), 1);
  s.SetListener(&r);
  s.Open(10);
  ASSERT_TRUE(server.Accept());
  std::this_thread::sleep_for(200ms);  // let the receive thread block in its wait
  EXPECT_EQ(1, s.Disconnect(1));
  EXPECT_EQ(0, s.Disconnect(1));
  EXPECT_TRUE(server.SeesClose());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(1, r.Get(r.disconnects_));
  EXPECT_EQ(0, r.Get(r.receives_)) << "no spurious receive after our own close";
  EXPECT_EQ(0, r.Get(r.failures_));

  // the same object connects again with a new socket
  s.Open(10);
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send(wire::Bytes{0, 0, 0, 81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 81}));
  EXPECT_TRUE(r.WaitFor(r.frames_, 1));
}

TEST(PClientSocket, ConcurrentDisconnectsNotifyOnce) {
  for (int round = 0; round < 20; ++round) {
    LoopbackServer server;
    Recorder r;  // outlives the socket, which notifies it when destroyed
    PClientSocket s("127.0.0.1", server.port(), 1);
    s.SetListener(&r);
    s.Open(10);
    ASSERT_TRUE(server.Accept());
    std::atomic<int> closed{0};
    std::thread a([&] { closed += s.Disconnect(1); });
    std::thread b([&] { closed += s.Disconnect(1); });
    a.join();
    b.join();
    EXPECT_EQ(1, closed.load());
    EXPECT_EQ(1, r.Get(r.disconnects_));
    s.SetListener(nullptr);
  }
}

TEST(PClientSocket, DestroyingWhileTheThreadWaitsReturns) {
  LoopbackServer server;
  Recorder r;
  {
    PClientSocket s("127.0.0.1", server.port(), 1);
    s.SetListener(&r);
    s.Open(10);
    ASSERT_TRUE(server.Accept());
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(1, r.Get(r.disconnects_));
  EXPECT_TRUE(server.SeesClose());
}

TEST(PClientSocket, WithoutListenerDataIsDrained) {
  LoopbackServer server;
  PClientSocket s("127.0.0.1", server.port(), 1);
  s.Open(10);
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Send(wire::Bytes(100, 7)));
  server.CloseClient();
  // the drained end of the connection disconnects the socket
  for (int i = 0; i < 100 && s.IsConnected(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(0, s.IsConnected());
}

TEST(PClientSocket, SocketOptionsAndCallsWithoutSocket) {
  PSocket raw(platform::kSockStream, 0);
  try {
    raw.SetNoDelay(1);
    FAIL();
  } catch (const SocketException& e) {
    EXPECT_STREQ("Set socket option TCP_NODELAY failed.", e.what());
  }
  try {
    raw.SetNonBlocking(1);
    FAIL();
  } catch (const SocketException& e) {
    EXPECT_STREQ("Invalid socket handle.", e.what());
  }
  EXPECT_THROW(raw.Connect("127.0.0.1", 1, 1, -1), SocketException);
  EXPECT_THROW(raw.SetIntOption(1, 1), SocketException);

  LoopbackServer server;
  PClientSocket s("127.0.0.1", server.port(), 0);
  s.Open(10);
  s.SetNoDelay(1);
  EXPECT_GE(s.SetIntOption(platform::kSoReceiveBuffer, 1048576), 1048576);
  s.SetNonBlocking(1);
  EXPECT_EQ(1, s.IsNonBlocking());
  char b;
  EXPECT_EQ(0, s.ReceiveSome(&b, 1)) << "nothing to read yet";
  EXPECT_EQ(0, s.WaitReadable(0, 1000));
}

TEST(PClientSocket, SignalsInterruptNeitherWaitsNorSends) {
  // A handler without SA_RESTART, as a host program may install one.
  struct sigaction sa {};
  sa.sa_handler = [](int) {};
  sigemptyset(&sa.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));

  LoopbackServer server;
  const int small = 4096;  // a fixed, small window that fills for good
  ::setsockopt(server.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  PClientSocket s("127.0.0.1", server.port(), 0);
  s.Open(10);
  ASSERT_TRUE(server.Accept());

  // a wait for data that a signal cuts short is still just a wait
  s.SetNonBlocking(1);
  std::string waitError = "none";
  int waited = -1;
  std::thread waiter([&] {
    try {
      waited = s.WaitReadable(1, 0);
    } catch (const SocketException& e) {
      waitError = e.what();
    }
  });
  std::this_thread::sleep_for(300ms);
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();
  EXPECT_EQ("none", waitError);
  EXPECT_EQ(0, waited);

  // a blocked send that a signal interrupts goes on once the peer reads
  std::vector<char> chunk(65536, 'f');
  size_t queued = 0;
  for (int round = 0; round < 200; ++round) {  // until the peer's window stays shut
    for (int n; (n = s.SendSome(chunk.data(), static_cast<int>(chunk.size()))) > 0;) queued += static_cast<size_t>(n);
    std::this_thread::sleep_for(20ms);
    const int more = s.SendSome(chunk.data(), static_cast<int>(chunk.size()));
    if (more == 0) break;
    queued += static_cast<size_t>(more);
  }
  s.SetNonBlocking(0);
  std::string sendError = "none";
  std::thread sender([&] {
    try {
      s.SendAll(chunk.data(), 4096);
    } catch (const SocketException& e) {
      sendError = e.what();
    }
  });
  std::this_thread::sleep_for(300ms);
  pthread_kill(sender.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(queued + 4096, server.Read(queued + 4096).size());
  sender.join();
  EXPECT_EQ("none", sendError);
  sigaction(SIGUSR1, &old, nullptr);
}

TEST(PClientSocket, CloseWakesASendBlockedOnAPeerThatNeverReadsInEitherMode) {
  // The send holds the descriptor until it ends: Close must end it, not wait for it.
  for (const int nonBlocking : {0, 1}) {
    SCOPED_TRACE(nonBlocking);
    LoopbackServer server;
    PClientSocket s("127.0.0.1", server.port(), 0);
    s.Open(10);
    ASSERT_TRUE(server.Accept());
    s.SetNonBlocking(nonBlocking);
    const std::vector<char> big(32 << 20, 'b');  // far more than both sides' buffers
    std::string error = "none";
    std::thread sender([&] {
      try {
        s.SendAll(big.data(), static_cast<int>(big.size()));
      } catch (const SocketException& e) {
        error = e.what();
      }
    });
    pollfd started{server.client(), POLLIN, 0};
    ASSERT_EQ(1, ::poll(&started, 1, 10000)) << "the send began";
    s.Close();
    sender.join();
    EXPECT_EQ(0u, error.rfind("SendBuffer failed. Error code:", 0)) << error;
  }
}

TEST(HostFunctions, LocalAddressIsDottedAndNotLoopbackUnlessAlone) {
  const AnsiString ip = GetLocalIP();
  ASSERT_GT(ip.Length(), 6);
  int parts = 0;
  for (const char* p = ip.c_str(); *p; ++p) parts += *p == '.';
  EXPECT_EQ(3, parts) << ip.c_str();
  EXPECT_NE(AnsiString("0.0.0.0"), ip);
  EXPECT_GT(GetHostName().Length(), 0);
}
