/*
 * Checks the life of the global shortcuts: validating a set, wording its problems, registering it
 * with rollback, reporting failures, pausing and resuming, and the extra click-through key that
 * comes and goes with the pins. The last part tests how work from another thread is handed to the
 * main loop and how its outcome returns. The fake hotkeys stand in for the system: a test marks a
 * key as taken by another program, runs the operation, then compares the registered keys, the log,
 * the hints and the tray menu. The set in force lives in the app state, apart from the keys
 * actually registered, so tests that pause, resume or sync have to prepare the state as well.
 */
#include "core/shortcuts.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/app_fixture.h"
#include "core/main_thread.h"
#include "core/tray_menu.h"

namespace tovenix::core {
namespace {

using testing::AppFixture;

ShortcutSet set_of(std::array<std::optional<std::string>, kShortcutSlots> bindings) { return ShortcutSet{bindings}; }

// Changes one slot and leaves the other five at their defaults, so the new text can collide with
// one of them: alt+1 in slot 5 meets the default Alt+1 of slot 0.
ShortcutSet defaults_with(std::size_t slot, std::optional<std::string> binding) {
  ShortcutSet set = make_default_shortcuts();
  set.bindings[slot] = std::move(binding);
  return set;
}

// ---- checks and texts ----

TEST(ShortcutCheck, FindsReservedAndDuplicateBindings) {
  using P = ShortcutProblem;
  // An empty problem means that the set has to pass the check.
  struct Case {
    ShortcutSet set;
    std::optional<ShortcutProblem> problem;
  };
  // A duplicate is reported in the later slot and names the earlier one: " ALT + w " in slot 4 has
  // the same canonical form as Alt+W in slot 1 and gives Duplicate{1}. A reserved problem carries
  // the text as the user wrote it, so alt+tab keeps its small letters. Reserved F12, Alt+F4 and
  // PrintScreen are matched as whole combinations, which is why Shift+F12, Ctrl+Alt+F4 and
  // Alt+PrintScreen pass.
  const std::vector<Case> cases = {
      {make_default_shortcuts(), std::nullopt},
      {defaults_with(5, "alt+1"), P{P::Duplicate{0}}},
      {defaults_with(4, " ALT + w "), P{P::Duplicate{1}}},
      {defaults_with(3, "F12"), P{P::Reserved{"F12"}}},
      {defaults_with(3, "Alt+F4"), P{P::Reserved{"Alt+F4"}}},
      {defaults_with(3, "alt+tab"), P{P::Reserved{"alt+tab"}}},
      {defaults_with(3, "PrintScreen"), P{P::Reserved{"PrintScreen"}}},
      {defaults_with(3, "Win+A"), P{P::Reserved{"Win+A"}}},
      {defaults_with(3, "Ctrl+Super+1"), P{P::Reserved{"Ctrl+Super+1"}}},
      {defaults_with(3, "Shift+F12"), std::nullopt},
      {defaults_with(3, "Alt+PrintScreen"), std::nullopt},
      {defaults_with(3, "Ctrl+Alt+F4"), std::nullopt},
      // Texts without a canonical form are left for registration to refuse, even twice.
      {defaults_with(3, "Alt+"), std::nullopt},
      {set_of({"Alt++", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Alt++"}), std::nullopt},
      // The earlier of two problems wins: a reserved slot 2 before a duplicate in slot 5.
      {set_of({"Alt+1", std::nullopt, "F12", std::nullopt, std::nullopt, "Alt+1"}), P{P::Reserved{"F12"}}},
      {set_of({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}), std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases share the lines below, so the trace names the set that a failure belongs to.
    SCOPED_TRACE(describe_shortcut_bindings(c.set));
    const auto checked = check_shortcut_text(c.set);
    if (c.problem) {
      // Leaves the test before error() is read from a result that has none.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), *c.problem);
    } else {
      EXPECT_TRUE(checked);
    }
  }
}

TEST(ShortcutCheck, FormatsEachProblemAsATranslatableMessage) {
  using P = ShortcutProblem;
  // A message is a key, then parameters after a question mark, then free detail after a hash. The
  // detail is trimmed, and if nothing is left the hash goes too: " disk full " becomes #disk full,
  // and two blanks add nothing.
  const std::vector<std::pair<ShortcutProblem, std::string>> cases = {
      {P{P::Duplicate{0}}, "i18n:hint.shortcut.duplicate?user=capture"},
      {P{P::Duplicate{5}}, "i18n:hint.shortcut.duplicate?user=openSettings"},
      {P{P::Reserved{"F12"}}, "i18n:hint.shortcut.reserved.win"},
      {P{P::Register{"Alt+1", "Alt+1 is already in use", 0}}, "i18n:hint.shortcut.register#Alt+1 is already in use"},
      {P{P::Register{"Alt+1", "  ", 0}}, "i18n:hint.shortcut.register"},
      {P{P::NotSaved{" disk full "}}, "i18n:hint.shortcut.not-saved#disk full"},
  };
  for (const auto& [problem, message] : cases) EXPECT_EQ(format_shortcut_problem(problem), message);
}

TEST(ShortcutCheck, DescribesBindingsAsStoredWithNoneForEmptySlots) {
  EXPECT_EQ(describe_shortcut_bindings(make_default_shortcuts()),
            "capture=Alt+1 pinFromClipboard=Alt+W restoreLastPin=Alt+2 closeAllPins=Alt+4 toggleAllPins=Alt+3 "
            "openSettings=Alt+5");
  // Stored text is printed untouched: the leading blank of " Alt+Q" stays, and an empty string
  // prints as nothing, which keeps it apart from none for a slot without a binding.
  EXPECT_EQ(describe_shortcut_bindings(set_of({" Alt+Q", std::nullopt, "", std::nullopt, std::nullopt, "F9"})),
            "capture= Alt+Q pinFromClipboard=none restoreLastPin= closeAllPins=none toggleAllPins=none openSettings=F9");
}

TEST(ShortcutCheck, FindsTheFirstSlotUsingTheClickThroughKey) {
  EXPECT_EQ(slot_using_through_key(make_default_shortcuts()), std::nullopt);
  // The comparison uses the canonical form, so order, blanks and case do not matter. An additional
  // modifier makes another combination, as the last case shows with Alt added.
  EXPECT_EQ(slot_using_through_key(defaults_with(3, "shift + ctrl + f4")), 3u);
  EXPECT_EQ(slot_using_through_key(set_of({std::nullopt, "Control+Shift+F4", std::nullopt, std::nullopt, "Ctrl+Shift+F4",
                                           std::nullopt})),
            1u);
  EXPECT_EQ(slot_using_through_key(defaults_with(3, "Ctrl+Alt+Shift+F4")), std::nullopt);
}

// The X server keeps Ctrl+Alt+F-keys for switching virtual terminals: a key it never passes on would leave
// the handle promising a way out that does not exist.
TEST(ShortcutCheck, TheClickThroughKeyReachesTheProgramAndIsNoBindingTheDesktopKeeps) {
  const auto key = platform::parse_key_combination(kClickThroughKey);
  ASSERT_TRUE(key);
  EXPECT_FALSE(platform::kept_by_display_server(*key));
  // The check lets a user bind the click-through key. That conflict is settled later, in
  // sync_click_through_shortcut, which holds the key back while a binding uses it.
  EXPECT_EQ(check_shortcut_text(defaults_with(3, std::string(kClickThroughKey))), ShortcutResult<>{});
  EXPECT_EQ(slot_using_through_key(make_default_shortcuts()), std::nullopt);
}

// ---- registration ----

class ShortcutsTest : public AppFixture {
 protected:
  ShortcutsTest() {
    record_hints_and_notices();
    // Records the capture but does not release the held input, which the input test below relies
    // on.
    services_.trigger_capture = [this](App&) { calls_.add("capture"); };
  }
  platform::fake::FakeGlobalHotkeys& keys() { return *desktop_.hotkeys; }
  // Registers a set as the one in force, as set-up leaves it.
  void put_in_force(const ShortcutSet& set) {
    // The old set is empty, so there is nothing to release first. A failed ASSERT here leaves only
    // this helper; the calling test goes on, with the failure recorded.
    ASSERT_TRUE(register_shortcuts(app_, ShortcutSet{}, set));
    // Registering is only half of the work: pausing, resuming and the click-through key go by the
    // set stored in the state.
    app_.data.core.shortcuts.set(set);
  }
};

TEST_F(ShortcutsTest, APressRunsTheActionOnceAndAReleaseNothing) {
  ASSERT_TRUE(install_shortcut_handler(app_, 0, "Alt+1"));
  // The key was installed as Alt+1 and is pressed as alt+1: the fake matches the combination, not
  // its spelling.
  EXPECT_TRUE(keys().press("alt+1"));
  EXPECT_TRUE(keys().release("Alt+1"));
  EXPECT_EQ(calls_.taken(), std::vector<std::string>{"capture"});
}

// The capture's binding holds the user's input from its press until the capture lets it go (a drag
// begun at once then reaches the overlay); the other bindings let it flow. Without a capture to take
// it, the input goes on at once.
TEST_F(ShortcutsTest, OnlyTheCaptureBindingHoldsTheInputUntilACaptureLetsItGo) {
  put_in_force(make_default_shortcuts());
  EXPECT_TRUE(keys().press("Alt+W"));
  EXPECT_FALSE(keys().input_held());
  EXPECT_TRUE(keys().press("Alt+1"));
  EXPECT_TRUE(keys().input_held()) << "the capture double does not let it go";
  // Lets the input go by hand, so that the check after the next press cannot be answered by this
  // one's leftover state.
  keys().release_held_input();

  // The binding stays registered and its press is still accepted; only the service behind it is
  // gone. If the input stayed held in that case, nothing would ever let it go.
  services_ = {};  // no capture in this build
  EXPECT_TRUE(keys().press("Alt+1"));
  EXPECT_FALSE(keys().input_held());
  EXPECT_EQ(keys().input_releases(), 2u);
}

TEST_F(ShortcutsTest, AnUnreadableTextFailsWithTheParsersWords) {
  auto done = install_shortcut_handler(app_, 0, "Alt+Hyper");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "unknown key name: Hyper");
  // The text is parsed before the system is asked, so an unreadable one costs no registration
  // attempt.
  EXPECT_EQ(keys().attempts(), 0u);
}

TEST_F(ShortcutsTest, ANewSetReplacesTheOldOne) {
  put_in_force(make_default_shortcuts());
  // One slot gets a new key and one is emptied. Alt+4, the old key of slot 3, has to disappear,
  // and the rest stays in slot order.
  ShortcutSet next = defaults_with(0, "Ctrl+Shift+A");
  next.bindings[3] = std::nullopt;
  ASSERT_TRUE(register_shortcuts(app_, make_default_shortcuts(), next));
  EXPECT_EQ(keys().registered(),
            (std::vector<std::string>{"Ctrl+Shift+A", "Alt+W", "Alt+2", "Alt+3", "Alt+5"}));
}

TEST_F(ShortcutsTest, AFailedBindingRollsBackToTheOldSet) {
  put_in_force(make_default_shortcuts());
  keys().take("Alt+Q");
  // Slot 0 gets a free key, so the change fails only at slot 1. Ctrl+1 must not survive the
  // rollback, and all six old keys have to be back.
  ShortcutSet next = defaults_with(0, "Ctrl+1");
  next.bindings[1] = "Alt+Q";

  auto done = register_shortcuts(app_, make_default_shortcuts(), next);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), (ShortcutProblem{ShortcutProblem::Register{"Alt+Q", "Alt+Q is already in use by another program", 1}}));
  EXPECT_EQ(keys().registered(), (std::vector<std::string>{"Alt+1", "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}));
  // A rollback that succeeds writes no line of its own; the failed registration is the only entry.
  EXPECT_EQ(log_with(R"("event":"shortcut")"),
            std::vector<std::string>{
                R"({"event":"shortcut","action":"register","ok":false,"combination":"Alt+Q","error":{"kind":"busy","desc":true}})"});
}

TEST_F(ShortcutsTest, OldBindingsLostInTheRollbackAreNamedAndLoseTheirAccelerator) {
  put_in_force(make_default_shortcuts());
  ASSERT_TRUE(create_tray(app_, make_default_shortcuts(), UiLanguage::En));
  ShortcutSet next = defaults_with(2, "Alt+Q");
  // Another program grabs two of the old keys while they are released for the change.
  keys().take("Alt+1");
  keys().take("Alt+3");

  auto done = register_shortcuts(app_, make_default_shortcuts(), next);
  ASSERT_FALSE(done);
  const auto& problem = std::get<ShortcutProblem::Register>(done.error().kind);
  // Slot 2 is the one being changed, yet the failure is in slot 0: unchanged bindings are released
  // and registered again too, from the first slot on.
  EXPECT_EQ(problem.slot, 0);
  EXPECT_EQ(problem.combination, "Alt+1");
  // The first error comes first, then one part for each old binding that could not be restored.
  // Alt+1 is therefore named twice, once as the failure and once for the rollback.
  EXPECT_EQ(problem.error,
            "Alt+1 is already in use by another program; "
            "rollback capture (Alt+1) failed: Alt+1 is already in use by another program; "
            "rollback toggleAllPins (Alt+3) failed: Alt+3 is already in use by another program");
  EXPECT_EQ(log_with(R"("action":"rollback")").size(), 2u);
  // Menu items whose key was lost stop showing it, while those whose key came back keep it.
  EXPECT_EQ(desktop_.tray->item("capture")->accelerator, std::nullopt);
  EXPECT_EQ(desktop_.tray->item("toggle-pins")->accelerator, std::nullopt);
  EXPECT_EQ(platform::format_key_combination(*desktop_.tray->item("pin")->accelerator), "Alt+W");
}

// A duplicate carries a slot and no key text, so its log line has a null combination; a reserved
// key is logged as written.
TEST_F(ShortcutsTest, RejectingAProblemLogsItAndShowsItsHint) {
  reject_shortcut(app_, ShortcutProblem{ShortcutProblem::Duplicate{0}});
  reject_shortcut(app_, ShortcutProblem{ShortcutProblem::Reserved{"F12"}});
  EXPECT_EQ(log_with("reject"),
            (std::vector<std::string>{
                R"({"event":"shortcut","action":"reject","combination":null,"error":{"kind":"other","desc":true}})",
                R"({"event":"shortcut","action":"reject","combination":"F12","error":{"kind":"other","desc":true}})"}));
  EXPECT_EQ(calls_.hints, (std::vector<std::string>{"i18n:hint.shortcut.duplicate?user=capture",
                                                    "i18n:hint.shortcut.reserved.win"}));
}

TEST_F(ShortcutsTest, TheFirstStartUpFailureIsShownAndEveryOneLogged) {
  // First means first in the list, not the lowest slot: Alt+2 of slot 2 is shown although the
  // capture in slot 0 failed as well. With the capture in second place there is neither a notice
  // nor a shortcut error.
  report_shortcut_failures(app_, {{"Alt+2", 2, "taken"}, {"Alt+1", 0, "also taken"}});
  EXPECT_EQ(calls_.hints, std::vector<std::string>{"i18n:hint.shortcut.register#taken"});
  EXPECT_TRUE(calls_.notices.empty());
  EXPECT_EQ(app_.data.core.shortcut_error.get(), std::nullopt);
  // The log does not always hold the raw error: "taken" appears as it is, while "also taken" is
  // reduced to a kind and a flag that a description exists.
  EXPECT_EQ(log_with("install-failed"),
            (std::vector<std::string>{
                R"({"event":"shortcut","action":"install-failed","action_id":"restoreLastPin","combination":"Alt+2","error":"taken"})",
                R"({"event":"shortcut","action":"install-failed","action_id":"capture","combination":"Alt+1","error":{"kind":"other","desc":true}})"}));
}

TEST_F(ShortcutsTest, AFailedCaptureBindingIsANoticeAndTheShortcutError) {
  report_shortcut_failures(app_, {{"Ctrl+Alt+A", 0, "in use"}});
  ASSERT_EQ(calls_.notices.size(), 1u);
  // The label is a parameter of the message, so its plus signs are encoded: Ctrl+Alt+A becomes
  // Ctrl%2BAlt%2BA. The detail after the hash is left as it is.
  EXPECT_EQ(calls_.notices[0], (capture::Notice{"error", "i18n:notice.shortcut.register?label=Ctrl%2BAlt%2BA#in use"}));
  EXPECT_TRUE(calls_.hints.empty());
  EXPECT_EQ(app_.data.core.shortcut_error.get(), "in use");
  // An empty list of failures adds no notice.
  report_shortcut_failures(app_, {});
  EXPECT_EQ(calls_.notices.size(), 1u);
}

TEST_F(ShortcutsTest, WithoutTheCaptureSubsystemAHintIsLoggedAsUnavailable) {
  services_.show_hint = nullptr;
  report_shortcut_failures(app_, {{"Alt+2", 2, "taken"}});
  // The logged key is the bare message key, without the i18n prefix and without the detail after
  // the hash.
  EXPECT_EQ(log_with("unavailable"),
            std::vector<std::string>{R"({"event":"unavailable","service":"show_hint","key":"hint.shortcut.register"})"});
}

TEST_F(ShortcutsTest, PausingReleasesEveryBindingAndResumingRestoresThem) {
  put_in_force(make_default_shortcuts());
  ASSERT_TRUE(create_tray(app_, make_default_shortcuts(), UiLanguage::En));
  const std::string bindings = describe_shortcut_bindings(make_default_shortcuts());

  // The same call pauses and resumes, depending on shortcuts_paused. Pausing releases the keys but
  // leaves the stored set alone, which is what the next call registers again.
  toggle_global_shortcuts(app_);
  EXPECT_TRUE(app_.data.core.shortcuts_paused);
  EXPECT_TRUE(keys().registered().empty());
  EXPECT_EQ(desktop_.tray->item("toggle-shortcuts")->text, "✓ Enable Global Shortcuts");

  toggle_global_shortcuts(app_);
  EXPECT_FALSE(app_.data.core.shortcuts_paused);
  EXPECT_EQ(keys().registered().size(), 6u);
  EXPECT_EQ(desktop_.tray->item("toggle-shortcuts")->text, "Disable Global Shortcuts");

  // The round goes up with each toggle, so the begin and end lines of one toggle share a number.
  EXPECT_EQ(log_with(R"("event":"shortcut")"),
            (std::vector<std::string>{
                R"({"event":"shortcut","action":"pause","round":1,"stage":"release-begin"})",
                R"({"event":"shortcut","action":"pause","ok":true,"round":1,"stage":"ok","bindings":")" + bindings + R"("})",
                R"({"event":"shortcut","action":"resume","round":2,"stage":"restore-begin"})",
                R"({"event":"shortcut","action":"resume","ok":true,"round":2,"stage":"restore-ok","bindings":")" +
                    bindings + R"("})"}));
}

TEST_F(ShortcutsTest, AFailedResumeStaysPausedAndShowsTheRejectHint) {
  put_in_force(make_default_shortcuts());
  ASSERT_TRUE(create_tray(app_, make_default_shortcuts(), UiLanguage::En));
  toggle_global_shortcuts(app_);
  // Taken while the shortcuts are paused, so the key is free to be grabbed and the resume is the
  // first to notice.
  keys().take("Alt+2");

  toggle_global_shortcuts(app_);
  EXPECT_TRUE(app_.data.core.shortcuts_paused);
  // Resuming is all or nothing: one lost key leaves the other five unregistered too, and the state
  // and the menu text both still say paused.
  EXPECT_TRUE(keys().registered().empty());
  EXPECT_EQ(desktop_.tray->item("toggle-shortcuts")->text, "✓ Enable Global Shortcuts");
  EXPECT_EQ(calls_.hints,
            std::vector<std::string>{"i18n:hint.shortcut.register#Alt+2 is already in use by another program"});
  EXPECT_EQ(log_with("restore-fail").size(), 1u);
  EXPECT_EQ(log_with(R"("action":"reject","combination":"Alt+2")").size(), 1u);
}

// ---- the click-through key ----

class ThroughKeyTest : public ShortcutsTest {
 protected:
  ThroughKeyTest() {
    // Only the pin labelled pin-1 counts as click-through, so a test picks the kind of pin by its
    // label.
    services_.pin_is_click_through = [](const pins::PinRecord& pin) { return pin.label == "pin-1"; };
    services_.handle_click_through_shortcut = [this](App&, bool pressed) {
      calls_.add(pressed ? "through-press" : "through-release");
    };
  }
  void open_pin(std::string label) { app_.data.pins.pins.lock()->emplace_back().label = std::move(label); }
  bool through_registered() { return keys().is_registered(*platform::parse_key_combination(kClickThroughKey)); }
};

TEST_F(ThroughKeyTest, TheKeyIsRegisteredOnlyWhileAShownPinIsClickThroughAndShortcutsRun) {
  open_pin("pin-2");
  sync_click_through_shortcut(app_);
  EXPECT_FALSE(through_registered());
  // With no click-through pin and nothing registered, a sync changes nothing and logs nothing.
  EXPECT_TRUE(log_with("through").empty());

  open_pin("pin-1");
  sync_click_through_shortcut(app_);
  EXPECT_TRUE(through_registered());
  EXPECT_TRUE(app_.data.core.through_key_registered);
  EXPECT_FALSE(app_.data.core.through_key_held);
  EXPECT_TRUE(keys().press(kClickThroughKey));
  EXPECT_EQ(calls_.taken(), std::vector<std::string>{"through-press"});

  // Hiding the pins does not release the key by itself; the sync that follows does, and the same
  // holds for showing them again.
  app_.data.pins.pins_hidden = true;
  sync_click_through_shortcut(app_);
  EXPECT_FALSE(through_registered());
  EXPECT_FALSE(app_.data.core.through_key_registered);
  app_.data.pins.pins_hidden = false;
  sync_click_through_shortcut(app_);
  EXPECT_TRUE(through_registered());
  // Two registrations are logged, the first one and the one after the pins are shown again.
  EXPECT_EQ(log_with(R"("action":"through","registered":true,"error":null)").size(), 2u);
}

TEST_F(ThroughKeyTest, PausingReleasesTheKeyAndResumingRegistersItAgain) {
  put_in_force(make_default_shortcuts());
  open_pin("pin-1");
  sync_click_through_shortcut(app_);
  ASSERT_TRUE(through_registered());
  // There is no sync between the toggles, so pausing and resuming have to take care of the
  // click-through key themselves.
  toggle_global_shortcuts(app_);
  EXPECT_FALSE(through_registered());
  toggle_global_shortcuts(app_);
  EXPECT_TRUE(through_registered());
}

TEST_F(ThroughKeyTest, ABindingOfTheSameKeysHoldsItBackOnEveryCall) {
  // The binding is only stored, never registered with the fake, so the conflict has to be found in
  // the state and not through a refused registration.
  app_.data.core.shortcuts.set(defaults_with(4, "ctrl+shift+f4"));
  open_pin("pin-1");
  sync_click_through_shortcut(app_);
  sync_click_through_shortcut(app_);
  EXPECT_FALSE(through_registered());
  EXPECT_TRUE(app_.data.core.through_key_held);
  EXPECT_EQ(log_with("held-by-binding"),
            std::vector<std::string>(2, R"({"event":"shortcut","action":"through","registered":false,"stage":"held-by-binding","binding":"toggleAllPins"})"));
  // With no pin left the key is no longer wanted, so it no longer counts as held back.
  app_.data.pins.pins.lock()->clear();
  sync_click_through_shortcut(app_);
  EXPECT_FALSE(app_.data.core.through_key_held);
}

TEST_F(ThroughKeyTest, AKeyTakenElsewhereIsHeldAndTriedAgain) {
  keys().take(kClickThroughKey);
  open_pin("pin-1");
  sync_click_through_shortcut(app_);
  EXPECT_FALSE(app_.data.core.through_key_registered);
  EXPECT_TRUE(app_.data.core.through_key_held);
  // Each sync makes one more attempt, hence two attempts and two log lines. A key that is free
  // again is thus picked up at the next sync.
  sync_click_through_shortcut(app_);
  EXPECT_EQ(keys().attempts(), 2u);
  EXPECT_EQ(log_with(R"("action":"through","registered":false,"error":{"kind":"busy","desc":true})").size(), 2u);
}

// ---- main-thread hand-over ----

// A loop that throws away whatever is posted to it, as a loop that is shutting down would.
class DroppingLoop final : public platform::MainLoop {
 public:
  // Reports success and then destroys the work on return, so the caller cannot learn of the loss
  // from the status of post.
  Status post(Work) override { return {}; }
  Status post_after(std::chrono::milliseconds, Work) override { return {}; }
  int run() override { return 0; }
  void quit(int) override {}
  void on_termination_request(Work) override {}
  Clock::time_point now() const override { return {}; }
};

class HandOverTest : public AppFixture {
 protected:
  Status from_worker(std::function<Status()> work) {
    // The calling thread blocks in get() and is the one that would pump the loop, so posted work
    // cannot start before the worker gives up. The references stay valid because get() waits for
    // the worker.
    return std::async(std::launch::async, [&] { return run_on_main_for_outcome(app_, std::move(work)); }).get();
  }
};

TEST_F(HandOverTest, WorkFromAnotherThreadRunsOnTheLoopAndItsOutcomeComesBack) {
  std::thread::id ran_on;
  // Does not use from_worker, which would block this thread; here it has to stay free to pump the
  // loop while the worker waits.
  auto reply = std::async(std::launch::async, [&] {
    return run_on_main_for_outcome(app_, [&]() -> Status {
      ran_on = std::this_thread::get_id();
      return fail("refused");
    });
  });
  while (desktop_.main_loop->pending() == 0) std::this_thread::yield();
  // The loop above has waited until the work is posted; pumping any earlier would find nothing to
  // run and leave the worker to time out.
  desktop_.main_loop->pump();
  EXPECT_EQ(reply.get(), Status(fail("refused")));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(HandOverTest, WorkNotStartedInTimeNeverRuns) {
  bool ran = false;
  EXPECT_EQ(from_worker([&]() -> Status {
              ran = true;
              return {};
            }),
            Status(fail(kTimedOutWaiting)));
  // The abandoned work is pumped only now, after its caller has its answer. It must not run any
  // more, since the references it holds may belong to a caller that has moved on.
  desktop_.main_loop->pump();
  EXPECT_FALSE(ran);
}

TEST_F(HandOverTest, WorkTheLoopDropsIsReportedAtOnce) {
  desktop_.platform.main_loop = std::make_unique<DroppingLoop>();
  // The error differs from kTimedOutWaiting: the destroyed work closes the way back, and the
  // worker sees that without waiting out its time limit.
  EXPECT_EQ(from_worker([] { return Status(); }), Status(fail("receiving on a closed channel")));
}

}  // namespace
}  // namespace tovenix::core
