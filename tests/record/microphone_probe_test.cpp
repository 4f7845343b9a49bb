// The microphone check on the in-memory sound system: heard, silent, missing or failing, the log line of
// every state but usable, and request_microphone's answer.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/app.h"
#include "core/dispatcher.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "record/microphone_commands.h"
#include "record/microphone_probe.h"
#include "support/test_env.h"

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;
using platform::AudioEndpoint;
using platform::fake::FakeAudioDevice;

// Each test gets its own log directory, fake desktop and app, so the log lines it counts cannot
// come from another test.
class MicrophoneProbeTest : public ::testing::Test {
 protected:
  MicrophoneProbeTest() {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    core::OpsLogPlaces places;
    places.exe_dir = ops_dir_.path();
    core::configure_ops_log(places);
    // The test's own thread plays the main thread: it dispatches the commands and pumps the main
    // loop itself.
    app_.main_thread_id.set(std::this_thread::get_id());
  }
  // The body runs before the members are destroyed, so the log is turned away from ops_dir_ while
  // that directory object still exists.
  ~MicrophoneProbeTest() override { core::configure_ops_log({}); }

  void microphone(FakeAudioDevice device) { desktop_.audio_capture->set_device(AudioEndpoint::Recording, device); }
  // Reads the whole log again on each call, so the lines add up over a test in the order they were
  // written. A log file that does not exist gives an empty list.
  std::vector<std::string> state_lines() {
    std::vector<std::string> found;
    std::ifstream in(ops_dir_.path() / "ops.jsonl");
    for (std::string line; std::getline(in, line);)
      if (line.find("microphone-state") != std::string::npos) found.push_back(line);
    return found;
  }

  tovenix::testing::ScopedEnv env_;
  tovenix::testing::TempDir ops_dir_;
  tovenix::testing::TempDir temp_;
  // Declaration order matters from here up and down: desktop_ is built from temp_, and app_ from
  // desktop_ and tasks_.
  platform::fake::FakeDesktop desktop_{temp_.path()};
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
};

TEST_F(MicrophoneProbeTest, AMicrophoneThatDeliversSoundIsUsableAndLogsNothing) {
  FakeAudioDevice talking;
  talking.signal = platform::fake::sine_signal(300, 0.2f, 48000);
  microphone(talking);
  // Usable as soon as sound arrives; the long window only keeps a slow machine from calling it silent.
  const MicrophoneProbe probe = probe_microphone(*desktop_.audio_capture, 10s);
  EXPECT_EQ(probe.state, MicrophoneState::Usable) << probe.text;
  EXPECT_TRUE(probe.text.empty());
  EXPECT_TRUE(state_lines().empty());
  // The probe has to close its stream before it returns, even when it stops early on hearing
  // sound.
  EXPECT_EQ(desktop_.audio_capture->streams_open(), 0);
}

TEST_F(MicrophoneProbeTest, EveryOtherStateHasItsTextAndItsLogLine) {
  struct Case {
    FakeAudioDevice device;
    MicrophoneState state;
    std::string text;
  };
  FakeAudioDevice quiet;
  FakeAudioDevice muted;  // delivers packets the system marks as silence, whatever they hold
  muted.signal = platform::fake::sine_signal(300, 0.2f, 48000);
  muted.flag_silent = true;
  FakeAudioDevice missing;
  // The step that failed picks the state: NoDevice has a state of its own with the system's text
  // in brackets, while Unavailable counts as Failed with that text after the colon.
  missing.open_error = platform::AudioOpenError{platform::AudioOpenStep::NoDevice, "No such entity (5)"};
  FakeAudioDevice unreachable;
  unreachable.open_error = platform::AudioOpenError{platform::AudioOpenStep::Unavailable, "Connection refused (6)"};
  FakeAudioDevice refuses_start;
  // Here opening succeeds and only the start fails, which has its own wording.
  refuses_start.start_error = "Access denied (1)";
  FakeAudioDevice breaks;
  // Fails before the first packet is delivered, so the probe must report the stop and not mistake
  // the lack of sound for silence.
  breaks.fail_after_packets = 0;
  const Case cases[] = {
      {quiet, MicrophoneState::Silent, "No audio arrived from the microphone."},
      {muted, MicrophoneState::Silent, "No audio arrived from the microphone."},
      {missing, MicrophoneState::NoDevice, "Microphone is unavailable: no recording device (No such entity (5))."},
      {unreachable, MicrophoneState::Failed, "Microphone is unavailable: Connection refused (6)"},
      {refuses_start, MicrophoneState::Failed, "Microphone could not start: Access denied (1)"},
      {breaks, MicrophoneState::Failed, "Microphone stopped: The device was removed."},
  };
  for (const Case& c : cases) {
    microphone(c.device);
    // Silence can only be concluded once the window has run out, so the window is kept short for
    // the silent cases.
    const MicrophoneProbe probe = probe_microphone(*desktop_.audio_capture, 60ms);
    EXPECT_EQ(probe.state, c.state) << c.text;
    EXPECT_EQ(probe.text, c.text);
  }
  const auto lines = state_lines();
  // One line for each probe, in table order, so lines[i] belongs to cases[i]: 0 is the quiet
  // device, 2 the missing one and 5 the one that breaks off.
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_NE(lines[0].find("\"usable\":false,\"detail\":\"silent\",\"reason\":"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("\"detail\":\"no-device\""), std::string::npos) << lines[2];
  EXPECT_NE(lines[5].find("\"detail\":\"failed\""), std::string::npos) << lines[5];
}

TEST_F(MicrophoneProbeTest, RequestMicrophoneAnswersOnlyWhetherItIsUsable) {
  ASSERT_TRUE(add_microphone_commands(app_.commands).has_value());
  // Sends the command and waits for its reply, which may come later than the dispatch call and
  // from another thread, hence the mutex around the answer. After 20 seconds it gives up with a
  // text that matches neither expected answer, so a lost reply fails the test instead of hanging
  // it.
  const auto ask = [&] {
    std::optional<platform::CommandReply> answer;
    std::mutex mutex;
    core::dispatch_command(app_, app_.commands, {"request_microphone", "{}", "capture"},
                           [&](platform::CommandReply reply) {
                             std::lock_guard lock(mutex);
                             answer = std::move(reply);
                           });
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
      // Pump before taking the lock: a reply delivered inside pump() runs on this thread and takes
      // the same mutex, which is not recursive.
      desktop_.main_loop->pump();
      std::lock_guard lock(mutex);
      if (answer) return answer->body;
      std::this_thread::sleep_for(1ms);
    }
    return std::string("no answer");
  };
  EXPECT_EQ(ask(), "false");  // the in-memory microphone is silent
  FakeAudioDevice talking;
  talking.signal = platform::fake::sine_signal(300, 0.2f, 48000);
  microphone(talking);
  // The second request must probe again, since an answer remembered from the silent device would
  // still be false.
  EXPECT_EQ(ask(), "true");
}

}  // namespace
}  // namespace tovenix::record
