#pragma once
// Driving the in-memory desktop's main loop from a test: pumping it until a condition holds, and calling
// a command the way a window's page does, waiting for its reply even when the command runs as a task.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/fake/fake_platform.h"
#include "support/page_traffic_check.h"

namespace tovenix::testing {

// Pumps `loop` until `done()` holds or `limit` has passed; whether it held.
template <class Pred>
bool pump_until(platform::fake::FakeMainLoop& loop, Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    loop.pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Answers command `name` as the dispatcher does for the page of window `label`, pumping `loop` until
// the reply comes (a task command replies from its worker thread); an empty reply after `limit`. A
// reply that is not what the command table declares fails the test.
inline platform::CommandReply call_as_page(core::App& app, const core::CommandRegistry& registry,
                                           platform::fake::FakeMainLoop& loop, std::string name, std::string args,
                                           std::string label, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::optional<platform::CommandReply> answer;
  std::mutex mutex;
  const std::string command = name;
  core::dispatch_command(app, registry, {std::move(name), std::move(args), std::move(label)},
                         [&](platform::CommandReply reply) {
                           if (auto mismatch = reply_mismatch(command, reply)) {
                             ADD_FAILURE() << "the reply of command " << command << " breaks its declaration: " << *mismatch;
                           }
                           std::lock_guard lock(mutex);
                           answer = std::move(reply);
                         });
  EXPECT_TRUE(pump_until(
      loop,
      [&] {
        std::lock_guard lock(mutex);
        return answer.has_value();
      },
      limit));
  std::lock_guard lock(mutex);
  return answer.value_or(platform::CommandReply{});
}

}  // namespace tovenix::testing
