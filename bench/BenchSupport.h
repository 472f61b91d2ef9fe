// What the benchmark programs share: a scratch folder, an in-process qarn,
// server programs run beside the benchmark, latency percentiles, pumping this
// thread's messages, bus clients that count what they receive, and a reporter
// that keeps each run's figures for the summary a program prints at its end.
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker/QarnBroker.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MAppListener.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MessageListener.h"
#include "platform/win/WinUser.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Makes a fresh folder from a mkdtemp pattern the working folder (day counters
// and queue files land there) and keeps bus clients from starting a broker of
// their own. Returns the folder.
inline std::string EnterScratchFolder(const char* prefix) {
  std::string pattern = std::string(prefix) + ".XXXXXX";
  const std::string folder = mkdtemp(pattern.data());
  std::filesystem::current_path(folder);
  setenv("QARNLIB_PATH", "/nonexistent", 1);
  return folder;
}

// qarn in this process on a port of the system's choosing; its thread lives
// until the process ends.
class InProcessBroker {
 public:
  explicit InProcessBroker(qarn::QarnOptions options = {}) {
    options.port = 0;
    broker_ = std::make_unique<qarn::QarnBroker>(options);
    broker_->Listen();
    port_ = broker_->Port();
    std::thread thread([this] { broker_->Run(&stop_); });
    pthread_getcpuclockid(thread.native_handle(), &cpuClock_);
    thread.detach();
  }
  int Port() const { return port_; }
  clockid_t CpuClock() const { return cpuClock_; }

 private:
  std::unique_ptr<qarn::QarnBroker> broker_;
  volatile std::sig_atomic_t stop_ = 0;
  int port_ = 0;
  clockid_t cpuClock_{};
};

// A loopback port that was free a moment ago.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// The path of an installed program (PATH, then the system folders), or "".
inline std::string FindProgram(const std::string& name) {
  std::string folders = getenv("PATH") != nullptr ? getenv("PATH") : "";
  folders += ":/usr/sbin:/usr/bin:/sbin:/bin";
  for (size_t at = 0; at <= folders.size();) {
    const size_t end = std::min(folders.find(':', at), folders.size());
    const std::string path = folders.substr(at, end - at) + "/" + name;
    struct stat info {};
    if (end > at && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0)
      return path;
    at = end + 1;
  }
  return "";
}

// A server program run beside the benchmark on a loopback port, its output
// in a log file; stopped with SIGTERM when the object goes.
class ServerProcess {
 public:
  // Ready once the port accepts a connection (within 10 seconds).
  ServerProcess(const std::string& program, const std::vector<std::string>& args, const std::string& log, int port)
      : port_(port) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 2000 && pid_ > 0 && !ready_; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ready_ = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  bool Ready() const { return ready_; }
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // The process's CPU time so far, seconds (user and system).
  double CpuSeconds() const {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (f == nullptr) return 0;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const char* p = std::strrchr(text, ')');  // the name may hold spaces
    unsigned long user = 0, system = 0;
    if (n == 0 || p == nullptr ||
        std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
      return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  int port_;
  bool ready_ = false;
};

// Sorts the samples and sets the p50_us and p99_us counters.
inline void Percentiles(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Times round trips of one tree from a to b, a frame at a time, into p50/p99
// counters; answers the seconds the loop took.
template <class NodeA, class NodeB>
double TimePairRoundTrips(benchmark::State& state, NodeA& a, NodeB& b, const UFC::MTree& tree) {
  const auto start = Clock::now();
  long expected = b.Received().Count();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto sent = Clock::now();
    a.App().Publish("PAIR", "x", tree, 0);
    if (!b.Received().WaitCountFor(++expected)) {
      state.SkipWithError("a frame of the pair did not arrive");
      break;
    }
    micros.push_back(MicrosSince(sent));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Percentiles(state, micros);
  return seconds;
}

// Pumps this thread's messages until pred holds.
template <class Pred>
bool PumpUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = Clock::now() + limit;
  while (!pred()) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (pred()) return true;
    if (Clock::now() >= until) return false;
    WaitMessageTimeout(1);
  }
  return true;
}

// CPU time of a thread (or, with CLOCK_PROCESS_CPUTIME_ID, the process), seconds.
inline double ThreadCpu(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times a thread of this process has gone to sleep (voluntary context switches).
inline long ThreadSleeps(pid_t tid) {
  if (tid <= 0) return 0;
  std::FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/status").c_str(), "r");
  if (f == nullptr) return 0;
  char line[256];
  long n = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1) break;
  std::fclose(f);
  return n;
}

inline pid_t CurrentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Counts a bus client's deliveries and notes its connection. A waiter is
// woken only once its count is reached, so that counting costs the pump no
// wake-up per message.
class Counter : public UFC::MessageListener, public UFC::MAppListener {
 public:
  void OnMessage(const UFC::AnsiString&, const UFC::AnsiString&, UFC::MTree*) override {
    bool reached;
    {
      std::scoped_lock lock(mutex_);
      reached = ++count_ == target_;
    }
    if (reached) changed_.notify_all();
  }
  void OnConnected() override {
    {
      std::scoped_lock lock(mutex_);
      connected_ = true;
    }
    changed_.notify_all();
  }
  void OnStatus(int) override {}
  void OnDisconnected() override {}
  bool IsConnected() {
    std::scoped_lock lock(mutex_);
    return connected_;
  }
  void WaitConnected() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return connected_; });
  }
  void WaitCount(long target) {
    std::unique_lock lock(mutex_);
    target_ = target;
    changed_.wait(lock, [&] { return count_ >= target; });
  }
  bool WaitCountFor(long target, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    target_ = target;
    return changed_.wait_for(lock, limit, [&] { return count_ >= target; });
  }
  long Count() {
    std::scoped_lock lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long count_ = 0;
  long target_ = -1;
  bool connected_ = false;
};

// A connected bus client with its pump thread and one subscription, whose
// deliveries go to listener or, without one, to its Counter. AppT is MApp or
// a class made from it with the same constructor.
template <class AppT = UFC::MApp>
class BasicNode {
 public:
  BasicNode(int port, const char* subject, const char* appName = "bench", UFC::MessageListener* listener = nullptr)
      : app_(port, 8192), subscriber_("bench", subject, "all") {
    app_.SetApplicationName(appName);
    app_.SetListener(&counter_);
    subscriber_.SetListener(listener != nullptr ? listener : &counter_);
    app_.Subscribe(&subscriber_);
    pump_ = std::thread([this] {
      pumpTid_.store(CurrentTid());
      app_.Start(0);
    });
    pthread_getcpuclockid(pump_.native_handle(), &pumpClock_);
    while (!app_.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app_.Connect(10);
    counter_.WaitConnected();
  }
  ~BasicNode() {
    app_.Stop();
    pump_.join();
  }
  AppT& App() { return app_; }
  const AppT& App() const { return app_; }
  Counter& Received() { return counter_; }
  // The pump thread's CPU, seconds, and the times it went to sleep.
  double PumpCpu() const { return ThreadCpu(pumpClock_); }
  long PumpSleeps() const { return ThreadSleeps(pumpTid_.load()); }

 private:
  Counter counter_;
  AppT app_;
  UFC::MSubscriber subscriber_;
  clockid_t pumpClock_{};
  std::atomic<pid_t> pumpTid_{0};
  std::thread pump_;
};
using Node = BasicNode<>;

// A small tree of four nodes, numbered n.
inline void SmallTree(UFC::MTree& tree, int n) {
  tree.AddInt("N", n);
  tree.Add(new UFC::MNode("55", "TXFF7"));
  tree.Add(new UFC::MNode("44", 17250.5));
  tree.AddInt("38", 3);
}

// Keeps each run's counters and CPU time per iteration, for the summary;
// with repetitions, the median of the runs.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto& values = values_[run.benchmark_name()];
      for (const auto& [name, counter] : run.counters) values[name].push_back(counter.value);
      ns_[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());  // the default unit: ns
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& run, const std::string& counter) const {
    const auto r = values_.find(run);
    if (r == values_.end()) return 0;
    const auto c = r->second.find(counter);
    return c == r->second.end() ? 0 : Median(c->second);
  }
  double Ns(const std::string& run) const {
    const auto it = ns_.find(run);
    return it == ns_.end() ? 0 : Median(it->second);
  }

 private:
  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
  }
  std::map<std::string, std::map<std::string, std::vector<double>>> values_;
  std::map<std::string, std::vector<double>> ns_;
};

// Runs the benchmarks the command line picks, then prints the summary.
template <class Summary>
int RunWithSummary(int argc, char** argv, Summary summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  summary(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
