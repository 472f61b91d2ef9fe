#pragma once
// What the simulator's tests share: the real qarn on loopback, the simulator
// on it, and a plain bus client standing in for the order connection.
#include "broker/tests/QarnProcess.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "gateway/BusMessage.h"
#include "gateway/GatewaySimulator.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gwtest {

constexpr auto kWait = std::chrono::seconds(20);

// A bus client that keeps every message it receives, fields and all.
class PlainClient : public UFC::MAppListener, public UFC::MessageListener {
 public:
  explicit PlainClient(int port) : app_(std::make_unique<UFC::MApp>(port, 8192)) {
    app_->SetListener(this);
    pump_ = std::make_unique<bustest::Pump>(*app_);
  }
  ~PlainClient() override {
    pump_.reset();
    app_.reset();
  }
  void Subscribe(const std::string& subject, const std::string& object) {
    subscribers_.push_back(std::make_unique<UFC::MSubscriber>("sub", subject.c_str(), object.c_str()));
    subscribers_.back()->SetListener(this);
    app_->Subscribe(subscribers_.back().get());
  }
  bool Connect() {
    if (app_->Connect(10) != 1) return false;
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kWait, [&] { return connected_ > 0; });
  }
  bool Publish(const std::string& subject, const std::string& object, const std::vector<gateway::Field>& fields) {
    UFC::MTree tree;
    gateway::FillTree(fields, tree);
    return app_->Publish(subject.c_str(), object.c_str(), tree, 0) == 1;
  }
  bool WaitCount(size_t n, std::chrono::milliseconds limit = kWait) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return received_.size() >= n; });
  }
  std::vector<gateway::BusMessage> Received() {
    std::scoped_lock lock(mutex_);
    return received_;
  }

  void OnConnected() override {
    {
      std::scoped_lock lock(mutex_);
      ++connected_;
    }
    cv_.notify_all();
  }
  void OnStatus(int) override {}
  void OnDisconnected() override {}
  void OnMessage(const UFC::AnsiString& subject, const UFC::AnsiString& object, UFC::MTree* tree) override {
    auto m = gateway::BusMessage::FromTree(UFC::SafeStr(subject), UFC::SafeStr(object), *tree);
    {
      std::scoped_lock lock(mutex_);
      received_.push_back(std::move(m));
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int connected_ = 0;
  std::vector<gateway::BusMessage> received_;
  std::unique_ptr<UFC::MApp> app_;
  std::unique_ptr<bustest::Pump> pump_;
  std::vector<std::unique_ptr<UFC::MSubscriber>> subscribers_;
};

// The logon command as the order connection writes it.
inline std::vector<gateway::Field> LogonCommand(const std::string& id, const std::string& password) {
  return {gateway::IntField("CMD", 10001),        gateway::IntField("Ver", 100),
          gateway::TextField("ID", id),            gateway::TextField("PASSWD", password),
          gateway::TextField("ACCOUNT", "1234567"), gateway::TextField("IP", "127.0.0.1")};
}

// A log sink that tests can search.
class LogSink {
 public:
  std::function<void(const std::string&)> Callback() {
    return [this](const std::string& line) {
      std::scoped_lock lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> Lines() {
    std::scoped_lock lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& text) {
    for (const auto& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// qarn, the simulator with two users, and helpers to make plain clients.
class GatewayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qarn_ = std::make_unique<bustest::QarnProcess>(dir_.Path());
    port_ = qarn_->WaitListening();
    ASSERT_GT(port_, 0) << qarn_->Log();
  }
  void StartSimulator(gateway::GatewayOptions options = {}) {
    options.port = port_;
    if (options.users.empty()) options.users = {{"A1", "secret-a1", 0}, {"ADM", "secret-adm", 1}};
    if (!options.log) options.log = log_.Callback();
    sim_ = std::make_unique<gateway::GatewaySimulator>(std::move(options));
    ASSERT_TRUE(sim_->Start(kWait));
  }
  std::unique_ptr<PlainClient> Client(const std::vector<std::pair<std::string, std::string>>& subscriptions) {
    auto c = std::make_unique<PlainClient>(port_);
    for (const auto& [subject, object] : subscriptions) c->Subscribe(subject, object);
    EXPECT_TRUE(c->Connect());
    if (!subscriptions.empty()) {
      EXPECT_TRUE(WaitRegistered(*c));
    }
    return c;
  }

  // Logs the user on under `key` from a client of its own (kept until the
  // test ends); the reply's CID, or 0 without a reply.
  int32_t LogOnSession(const std::string& key, const std::string& id, const std::string& password) {
    sessions_.push_back(Client({{"OG.ADMIN", key}}));
    PlainClient& c = *sessions_.back();
    if (!c.Publish("OG.ADMIN", key, LogonCommand(id, password)) || !c.WaitCount(1)) return 0;
    return c.Received()[0].Int("CID");
  }

  // The broker takes one connection's frames in order, so once a probe that
  // `c` publishes reaches another client, the registrations `c` sent at its
  // acknowledgement are in effect and nothing published from then on misses
  // it. The probe repeats until the witness's own registration holds too.
  bool WaitRegistered(PlainClient& c) {
    const std::string object = "probe" + std::to_string(++probes_);
    PlainClient witness(port_);
    witness.Subscribe("TEST.PROBE", object);
    if (!witness.Connect()) return false;
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < until) {
      if (!c.Publish("TEST.PROBE", object, {gateway::IntField("PROBE", 1)})) return false;
      if (witness.WaitCount(1, std::chrono::milliseconds(50))) return true;
    }
    return false;
  }
  int probes_ = 0;
  std::vector<std::unique_ptr<PlainClient>> sessions_;

  bustest::TempDir dir_;
  std::unique_ptr<bustest::QarnProcess> qarn_;
  int port_ = 0;
  LogSink log_;
  std::unique_ptr<gateway::GatewaySimulator> sim_;
};

}  // namespace gwtest
