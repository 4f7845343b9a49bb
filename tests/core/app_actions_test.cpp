/*
 * Checks how run_app_action turns a slot number into a call on a subsystem entry: which entry
 * runs, on which thread, and what is logged when it fails or is missing. The entries are replaced
 * with doubles that note their name and thread under a mutex, and the tests wait on a condition
 * variable because some slots do their work on a worker. Pins are opened directly in the shared
 * state, since closing them depends on how many there are.
 */
#include "core/app_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "core/app_fixture.h"

namespace tovenix::core {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;

class AppActionsTest : public AppFixture {
 protected:
  // The thread each entry ran on, by entry name, once it has run.
  void note(std::string name) {
    // Entries may call this from a worker while the test's thread is waiting in ran, so the list
    // is changed only under the mutex.
    std::lock_guard lock(mutex_);
    ran_on_.emplace_back(std::move(name), std::this_thread::get_id());
    changed_.notify_all();
  }
  // Waits (boundedly) until `count` entries ran.
  std::vector<std::pair<std::string, std::thread::id>> ran(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so an entry that ran before this call is not
    // missed. After 5 s the list comes back as it is, possibly shorter than asked.
    changed_.wait_for(lock, 5s, [&] { return ran_on_.size() >= count; });
    return ran_on_;
  }
  std::string last_ran() {
    std::lock_guard lock(mutex_);
    return ran_on_.empty() ? std::string() : ran_on_.back().first;
  }
  // Polls `done` for up to 5 s.
  static bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  void open_pins(std::size_t count) {
    // The lock is a temporary that lasts for this one statement, so it is free again before an
    // action needs the pins. Labels start at pin-1.
    for (std::size_t i = 1; i <= count; ++i) app_.data.pins.pins.lock()->emplace_back().label = "pin-" + std::to_string(i);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::thread::id>> ran_on_;
};

// Each action is waited for before the next one starts, so the last entry in the list belongs to
// the action just run even when a worker ran it.
TEST_F(AppActionsTest, EachSlotReachesItsSubsystem) {
  services_.trigger_capture = [this](App&) { note("capture"); };
  services_.pin_from_clipboard = [this](App&) { note("pin"); };
  services_.restore_last_pin = [this](App&) { note("restore"); };
  services_.close_all_pins_on_main = [this](App&, std::size_t count) { note("close " + std::to_string(count)); };
  services_.open_settings_window = [this](App&) { note("settings"); };
  open_pins(2);
  const auto main = std::this_thread::get_id();

  run_app_action(app_, 0);
  ASSERT_EQ(ran(1).back(), std::make_pair(std::string("capture"), main));
  run_app_action(app_, 3);
  ASSERT_EQ(ran(2).back(), std::make_pair(std::string("close 2"), main));
  // The double closes nothing, so the two announced pins are still pending.
  EXPECT_EQ(app_.data.pins.close_all_pending, 2u);

  // Pinning and restoring run on workers of their own.
  run_app_action(app_, 1);
  ASSERT_EQ(ran(3).back().first, "pin");
  EXPECT_NE(ran(3).back().second, main);
  run_app_action(app_, 2);
  ASSERT_EQ(ran(4).back().first, "restore");
  EXPECT_NE(ran(4).back().second, main);
  // The settings subsystem takes the request as it is asked, from the caller's thread.
  run_app_action(app_, 5);
  ASSERT_EQ(ran(5).back(), std::make_pair(std::string("settings"), main));
  EXPECT_TRUE(log().empty());
}

// The second run has no entry to call and still logs nothing, which shows that the number of pins
// is looked at before the entry.
TEST_F(AppActionsTest, ClosingAllPinsWithNoneOpenDoesNothingAtAll) {
  services_.close_all_pins_on_main = [this](App&, std::size_t) { note("close"); };
  run_app_action(app_, 3);
  services_.close_all_pins_on_main = nullptr;
  run_app_action(app_, 3);
  EXPECT_TRUE(ran_on_.empty());
  EXPECT_EQ(app_.data.pins.close_all_pending, 0u);
  EXPECT_TRUE(log().empty());
}

TEST_F(AppActionsTest, ShowingOrHidingTwiceReturnsThePinsToTheirFirstState) {
  std::vector<bool> asked;
  services_.set_pins_visible = [&](App& app, bool hide) -> Status {
    asked.push_back(hide);
    // The double keeps the flag in step with the request, so the second toggle starts from hidden
    // pins and asks for the opposite.
    app.data.pins.pins_hidden = hide;
    return {};
  };
  run_app_action(app_, 4);
  run_app_action(app_, 4);
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
  EXPECT_FALSE(app_.data.pins.pins_hidden);

  services_.set_pins_visible = [](App&, bool) -> Status { return fail("timed out waiting on channel"); };
  run_app_action(app_, 4);
  // This is the whole log, so the two successful toggles before it wrote nothing. The failure is
  // logged by its kind, and the error text itself is left out.
  EXPECT_EQ(log(), std::vector<std::string>{
                       R"({"event":"pin","action":"toggle-all","ok":false,"error":{"kind":"timeout","desc":true}})"});
}

TEST_F(AppActionsTest, AnActionWhoseSubsystemIsMissingIsLoggedAndDoesNothingElse) {
  // One pin must be open, or slot 3 would return before it finds its entry missing.
  open_pins(1);
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) run_app_action(app_, slot);
  run_app_action(app_, 6);
  // The log is read without waiting, so the missing entry has to be noticed before run_app_action
  // returns, also for the slots that otherwise use a worker. Slot 6 adds no line.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       R"({"event":"unavailable","service":"trigger_capture"})",
                       R"({"event":"unavailable","service":"pin_from_clipboard"})",
                       R"({"event":"unavailable","service":"restore_last_pin"})",
                       R"({"event":"unavailable","service":"close_all_pins_on_main"})",
                       R"({"event":"unavailable","service":"set_pins_visible"})",
                       R"({"event":"unavailable","service":"show_settings_window"})",
                   }));
  EXPECT_EQ(app_.data.pins.close_all_pending, 0u);
  // The settings state must be untouched too: no new generation and no worker marked as running.
  EXPECT_EQ(app_.data.settings.settings_generation, 0u);
  EXPECT_FALSE(app_.data.settings.settings_slot.lock()->worker_running);
}

}  // namespace
}  // namespace tovenix::core
