#pragma once
// What the hint and notice tests share: an application on the in-memory desktop whose log goes to a scratch
// folder, the page commands, and readers for one message window (label "hint" or "notice"): its log lines,
// the events it received and whether it is visible.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/hint_notice_commands.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "support/service_doubles.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "support/test_env.h"

namespace tovenix::capture {

class MessageWindowTest : public ::testing::Test {
 protected:
  explicit MessageWindowTest(std::string label) : label_(std::move(label)), desktop_(temp_.path()) {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    core::OpsLogPlaces places;
    places.exe_dir = temp_.path();
    core::configure_ops_log(places);
    app_.main_thread_id.set(std::this_thread::get_id());
    tovenix::testing::install_service_doubles(app_, services_);
    EXPECT_TRUE(desktop_.shell->start({}));
    EXPECT_TRUE(add_hint_and_notice_commands(registry_));
  }
  ~MessageWindowTest() override { core::configure_ops_log({}); }

  template <class Pred>
  bool pump_until(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit) {
      desktop_.main_loop->pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The window's "<label>-window" log lines, each from just after its event name.
  std::vector<std::string> window_lines() const {
    std::vector<std::string> found;
    std::ifstream in(temp_.path() / "ops.jsonl");
    const std::string event = R"("event":")" + label_ + R"(-window")";
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(event);
      if (at != std::string::npos) found.push_back(line.substr(at + event.size()));
    }
    return found;
  }
  std::size_t count_stage(std::string_view stage) const {
    std::size_t n = 0;
    for (const std::string& line : window_lines()) {
      n += line.find(std::string(R"("stage":")") + std::string(stage) + '"') != std::string::npos;
    }
    return n;
  }
  // The payloads of the "<label>-updated" events the window received.
  std::vector<std::string> payloads() const {
    std::vector<std::string> found;
    for (const platform::fake::HostEvent& event : desktop_.shell->events_for(label_)) {
      if (event.event == label_ + "-updated") found.push_back(event.payload_json);
    }
    return found;
  }
  bool visible() const {
    auto state = desktop_.shell->window_state(label_);
    return state && state->visible;
  }
  // Answers a page command as the dispatcher would for the window's page.
  std::string dispatch(std::string name) {
    std::optional<platform::CommandReply> answer;
    core::dispatch_command(app_, registry_, {std::move(name), "{}", label_},
                           [&](platform::CommandReply reply) { answer = std::move(reply); });
    return answer ? answer->body : "<no reply>";
  }

  const std::string label_;
  tovenix::testing::ScopedEnv env_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  tovenix::testing::ServiceDoubles services_;
  core::App app_{desktop_.platform, tasks_};
  core::CommandRegistry registry_;
};

}  // namespace tovenix::capture
