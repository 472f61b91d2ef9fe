#pragma once
// qarn on loopback in a folder of its own and the gateway simulator
// in-process: the bus that the core's tests connect to.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "broker/tests/QarnProcess.h"
#include "gateway/GatewaySimulator.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/tests/RecordingListener.h"
#include "testing/fakebroker/BusTestSupport.h"

namespace ordertest {

class SimulatorFixture : public ::testing::Test {
 protected:
  // Starts qarn, then the simulator on it with these users.
  void StartQarnAndSimulator(std::vector<gateway::GatewayUser> users) {
    qarn_ = std::make_unique<bustest::QarnProcess>(dir_.Path());
    port_ = qarn_->WaitListening();
    ASSERT_GT(port_, 0) << qarn_->Log();
    gateway::GatewayOptions options;
    options.port = port_;
    options.users = std::move(users);
    sim_ = std::make_unique<gateway::GatewaySimulator>(std::move(options));
    ASSERT_TRUE(sim_->Start(kStartPatience));
  }
  // Connects the core to qarn and pumps until its OnConnected has come.
  bool Connect(UFC::TDunmarConnection& core, coretest::RecordingListener& listener) {
    const int before = listener.Count("connected");
    if (core.Connect("127.0.0.1", port_) != 1) return false;
    return coretest::PumpUntil([&] { return listener.Count("connected") > before; }, kStartPatience);
  }

  static constexpr std::chrono::milliseconds kStartPatience{30000};

  bustest::TempDir dir_;
  std::unique_ptr<bustest::QarnProcess> qarn_;
  int port_ = 0;
  std::unique_ptr<gateway::GatewaySimulator> sim_;
};

}  // namespace ordertest
