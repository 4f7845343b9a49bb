// libFuzzer target: page command calls through the dispatcher. The first byte picks a command of the
// table, the rest is its argument body. Every call must be answered exactly once, whatever the body;
// the sanitizers watch the decoding and the dispatcher's own handlers (the overlay geometry in
// particular, which takes page numbers) for undefined behaviour and memory errors.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/task_runtime.h"
#include "core/app.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "platform/fake/fake_platform.h"

namespace {

using namespace tovenix;
using namespace tovenix::core;

// Readers that stand in for the owners': one checks what it reads, one reaches into the value and
// lets the JSON library complain.
void add_readers(CommandRegistry& registry) {
  auto careful = [](const nlohmann::json& v) -> Result<int> {
    if (v.is_object() && !v.contains("kind")) return fail("missing field `kind`");
    return static_cast<int>(v.size());
  };
  auto careless = [](const nlohmann::json& v) -> Result<std::string> { return v.at(0).at("x").dump(); };
  for (ArgType type : {ArgType::MarkInput, ArgType::StyleInput, ArgType::TextInput, ArgType::DocRequest}) {
    (void)registry.add_record_reader<int>(type, careful);
  }
  for (ArgType type : {ArgType::MarkInputList, ArgType::PointInputList, ArgType::ProbeInputList}) {
    (void)registry.add_record_reader<std::string>(type, careless);
  }
}

// Subsystems that let the dispatcher's own handlers run their whole path without a desktop.
struct FuzzCapture final : capture::CaptureService {
  bool built() const override { return true; }
  void show_capture_window(std::optional<capture::OverlayTarget>, capture::OverlayMode) override {}
};

struct FuzzPins final : pins::PinService {
  bool built() const override { return true; }
  std::optional<std::string_view> picture_png(const pins::PinRecord& pin) const override {
    if (pin.label == "pin-1") return std::nullopt;
    return std::string_view("\x89PNG");
  }
};

struct FuzzLongCapture final : longcap::LongCaptureService {
  explicit FuzzLongCapture(App& app) : app(app) {}
  bool built() const override { return true; }
  void apply_scroll_pass_on_main() override {}
  void clear_scroll_pass_on_main() override { app.data.longcap.scroll.pass.set(std::nullopt); }
  App& app;
};

struct FuzzSettings final : settings::SettingsService {
  bool built() const override { return true; }
  std::string settings_view(const Prefs&, const ShortcutSet&, const settings::UpdateStatus&) override { return "{}"; }
};

void fill_services(App& app) {
  app.capture = std::make_unique<FuzzCapture>();
  app.pins = std::make_unique<FuzzPins>();
  app.longcap = std::make_unique<FuzzLongCapture>(app);
  app.settings = std::make_unique<FuzzSettings>();
  app.data.capture.overlay_target.set(capture::OverlayTarget{-3.5e9, 1e-300, 1920, 1080, 2.5});
  app.data.pins.pins.set({pins::PinRecord{.label = "pin-1"}, pins::PinRecord{.label = "pin-2"}});
}

struct Harness {
  platform::fake::FakeDesktop desktop;
  TaskRuntime tasks{2};
  App app{desktop.platform, tasks};
  CommandRegistry registry;

  Harness() {
    app.main_thread_id.set(std::this_thread::get_id());
    add_readers(registry);
    fill_services(app);
  }
};

struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness& harness = *new Harness();
  if (size == 0) return 0;
  auto table = command_table();
  const CommandDef& def = table[data[0] % table.size()];
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto answers = std::make_shared<Answers>();
  dispatch_command(harness.app, harness.registry, {std::string(def.name), std::move(body), "capture"},
                   [answers](platform::CommandReply) {
                     std::lock_guard lock(answers->mutex);
                     ++answers->count;
                     answers->changed.notify_all();
                   });
  harness.desktop.main_loop->pump();
  std::unique_lock lock(answers->mutex);
  if (!answers->changed.wait_for(lock, std::chrono::seconds(10), [&] { return answers->count > 0; })) {
    std::fprintf(stderr, "%.*s was never answered\n", static_cast<int>(def.name.size()), def.name.data());
    std::abort();
  }
  if (answers->count != 1) {
    std::fprintf(stderr, "%.*s was answered %d times\n", static_cast<int>(def.name.size()), def.name.data(),
                 answers->count);
    std::abort();
  }
  return 0;
}
