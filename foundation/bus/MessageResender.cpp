#include "foundation/bus/MessageResender.h"

#include "foundation/bus/MApp.h"

#include <chrono>
#include <random>

namespace UFC {

MessageResender::MessageResender(MApp* app) : app_(app), thread_([this] { Excute(); }) {}

MessageResender::~MessageResender() {
  {
    std::scoped_lock lock(mutex_);
    cancelled_.store(true);
  }
  wake_.notify_all();
  thread_.join();
}

void MessageResender::Excute() {
  // Spread replays out so that they do not arrive as one burst right after the connect.
  thread_local std::minstd_rand random(std::random_device{}());
  const auto delay = std::chrono::milliseconds(2000 + 50 + static_cast<int>(random() % 500));
  {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, delay, [this] { return cancelled_.load(); })) return;
  }
  app_->Resend(&cancelled_);
}

}  // namespace UFC
