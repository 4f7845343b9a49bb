#pragma once
// Calling page commands the way the shell does, on the fake desktop: each call's answers are collected
// with the thread they came from, so tests can check that a call answered exactly once and where.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/task_runtime.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "support/service_doubles.h"
#include "support/test_env.h"

namespace tovenix::core::testing {

struct Answer {
  platform::CommandReply reply;
  std::thread::id thread;
};

// Every answer of one call.
class AnswerLog {
 public:
  platform::Responder responder() {
    return [this](platform::CommandReply reply) {
      std::lock_guard lock(mutex_);
      answers_.push_back({std::move(reply), std::this_thread::get_id()});
      changed_.notify_all();
    };
  }
  // Waits (at most 10 s) for the first answer.
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); });
  }
  std::vector<Answer> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

// A fake desktop with an application whose main thread is the test's thread.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : desktop_(temp_.path()), app_(desktop_.platform, tasks_) {
    app_.main_thread_id.set(std::this_thread::get_id());
    tovenix::testing::install_service_doubles(app_, services_);
  }

  // Calls `name` and waits for its answer; fails the test unless exactly one arrived. Task commands
  // answer from a worker; the answer is taken once it is there.
  platform::CommandReply call(const CommandRegistry& registry, std::string name, std::string args = "{}",
                              std::string label = "capture") {
    auto log = std::make_shared<AnswerLog>();
    dispatch_command(app_, registry, {std::move(name), std::move(args), std::move(label)}, log->responder());
    desktop_.main_loop->pump();
    EXPECT_TRUE(log->wait());
    auto answers = log->answers();
    EXPECT_EQ(answers.size(), 1u);
    last_thread_ = answers.empty() ? std::thread::id() : answers.front().thread;
    return answers.empty() ? platform::CommandReply::error("no answer") : answers.front().reply;
  }
  platform::CommandReply call(std::string name, std::string args = "{}", std::string label = "capture") {
    return call(registry_, std::move(name), std::move(args), std::move(label));
  }

  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  tovenix::testing::ServiceDoubles services_;
  App app_;
  CommandRegistry registry_;
  std::thread::id last_thread_;
};

// A DispatchTest whose operations log is written to the test's folder.
class LoggedDispatchTest : public DispatchTest {
 protected:
  LoggedDispatchTest() {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    desktop_.folders->paths.executable_dir = temp_.path();
    configure_ops_log(ops_log_places(*desktop_.folders));
  }
  ~LoggedDispatchTest() override { configure_ops_log({}); }

  std::string log() const {
    std::ifstream in(temp_.path() / "ops.jsonl");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  nlohmann::json reply_json(const platform::CommandReply& reply) {
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Json) << reply.body;
    return nlohmann::json::parse(reply.body, nullptr, false);
  }

  tovenix::testing::ScopedEnv env_;
};

inline void expect_error(const platform::CommandReply& reply, const std::string& text) {
  EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error) << reply.body;
  EXPECT_EQ(reply.body, text);
}

inline void expect_json(const platform::CommandReply& reply, const std::string& text) {
  EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Json) << reply.body;
  EXPECT_EQ(reply.body, text);
}

}  // namespace tovenix::core::testing
