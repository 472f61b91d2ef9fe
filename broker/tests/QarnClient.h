/*
 * Ties together the objects a test client needs, so that a test only names its port, its
 * subscriptions and the moment to connect. One recorder listens to the app and to every
 * subscriber, so it collects both the connection's events and the messages.
 */
#pragma once
// A bus client with its pump and its subscriptions, as the broker's tests
// drive it against a real qarn.
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace bustest {

struct QarnClient {
  QarnClient(int port, const char* name) : app(std::make_unique<UFC::MApp>(port, 8192)) {
    app->SetApplicationName(name);
    app->SetListener(&recorder);
    pump = std::make_unique<Pump>(*app);
  }
  ~QarnClient() {
    // The pump runs on *app and goes first; the app goes before the subscribers whose raw pointers
    // it was given.
    pump.reset();
    app.reset();
  }
  void Subscribe(const char* subject, const char* object) {
    subscribers.push_back(std::make_unique<UFC::MSubscriber>("sub", subject, object));
    subscribers.back()->SetListener(&recorder);
    app->Subscribe(subscribers.back().get());
  }
  void Unsubscribe(const char* subject, const char* object) {
    for (auto& s : subscribers)
      if (std::string(s->Subject().c_str()) == subject && std::string(s->Object().c_str()) == object)
        app->Unsubscribe(s.get());
  }
  bool Connect() {
    // Waits until the recorder has seen the connection too, not just for Connect to return.
    if (app->Connect(10) != 1) return false;
    return recorder.WaitFor([&] { return recorder.connected >= 1; });
  }

  Recorder recorder;
  std::unique_ptr<UFC::MApp> app;
  std::unique_ptr<Pump> pump;
  std::vector<std::unique_ptr<UFC::MSubscriber>> subscribers;
};

}  // namespace bustest
