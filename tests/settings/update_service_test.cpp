// The update service on the fake desktop: a check finds a signed update, the download shows its
// progress and verifies the package, and the install starts the verified file and ends the program.
// Each way a package or manifest can be wrong is refused, and nothing is started.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/file_io.h"
#include "settings_fixture.h"
#include "update_support.h"

namespace tovenix::settings {
namespace {

using testing::contains;

const testing::SigningKey& signing_key() {
  static const testing::SigningKey key;
  return key;
}

// Holds every transfer that reaches its fourth chunk until the test opens it. The gate lives as long as
// the transport's hook that holds it, and a transfer waits at most 10 s, so a test that ends early never
// leaves a task behind for the fixture's end to wait on.
struct ChunkGate {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool open = false;

  void hold() {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
  }
  bool wait_for_arrivals(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= count; });
  }
  int arrivals() {
    std::lock_guard lock(mutex);
    return arrived;
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class UpdateService_ : public testing::SettingsFixture {
 protected:
  UpdateService_() : SettingsFixture(UpdateConfig{std::string(testing::kHost), signing_key().public_b64(), 1024}) {
    EXPECT_TRUE(desktop_.shell->create_window({.label = "settings"}));
    desktop_.update_transport->chunk_size = 10;
    serve(testing::make_manifest(signing_key(), "0.4.0", package_));
    // Installed as `cmake --install` lays it out, in a prefix the user may write.
    std::filesystem::create_directories(prefix() / "bin");
    desktop_.login_item->executable = (prefix() / "bin" / "tovenix").string();
  }
  ~UpdateService_() override { gate_->release(); }

  std::filesystem::path prefix() const { return temp_.path() / "prefix"; }
  // From here on, transfers wait at their fourth chunk until `gate_` opens.
  void hold_transfers() {
    desktop_.update_transport->before_chunk = [gate = gate_](std::size_t index) {
      if (index == 3) gate->hold();
    };
  }
  void serve(const nlohmann::json& manifest) {
    desktop_.update_transport->responses[testing::manifest_url()] = {200, manifest.dump()};
    desktop_.update_transport->responses[testing::package_url()] = {200, package_};
  }
  // Waits for the panel to leave "downloading" (the download runs on a worker) and for the settings
  // page to have heard the panel it settled on: the worker stores the panel a moment before its event
  // is queued for the page.
  std::optional<UpdatePanel> settled_panel() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto events = panel_events();
      auto panel = app_.data.settings.update_panel.get();
      const bool settled = (!panel || panel->kind != UpdatePanelKind::Downloading) && !app_.data.settings.download_running.load();
      const bool heard = events.empty() ? !panel : events.back() == update_panel_json(panel);
      if ((settled && heard) || std::chrono::steady_clock::now() > limit) return panel;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Check, open the panel and download; the panel the download ended with.
  std::optional<UpdatePanel> check_and_download() {
    EXPECT_TRUE(contains(call("check_for_updates").body, R"("updateStatus":{"kind":"available","version":"0.4.0"})"));
    EXPECT_EQ(call("open_update_panel").body, R"({"kind":"download","version":"0.4.0"})");
    EXPECT_EQ(call("confirm_update_download").body, R"({"kind":"downloading","version":"0.4.0","percent":0})");
    return settled_panel();
  }
  bool launched() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!desktop_.launcher->exit_code && app_.data.settings.install_running.load() &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return desktop_.launcher->exit_code.has_value();
  }
  // A program that cannot replace itself where it runs is told so when it opens the download, in a
  // failed panel that names `reason`; no package is fetched, not even on a direct confirmation, and
  // nothing is started.
  void expect_no_download_offered(std::string_view reason) {
    const std::string failed = R"({"kind":"failed","reason":")" + std::string(reason) + R"("})";
    EXPECT_TRUE(contains(call("check_for_updates").body, R"("updateStatus":{"kind":"available","version":"0.4.0"})"));
    EXPECT_EQ(call("open_update_panel").body, failed);
    EXPECT_EQ(call("confirm_update_download").body, failed);
    EXPECT_EQ(settled_panel(), (UpdatePanel{UpdatePanelKind::Failed, std::string(reason), 0}));
    EXPECT_EQ(std::ranges::count(desktop_.update_transport->requested, testing::package_url()), 0);
    EXPECT_TRUE(contains(log_with(R"("action":"download")").back(), R"("state":"no-prefix")"));
    EXPECT_TRUE(desktop_.launcher->started.empty());
    EXPECT_FALSE(desktop_.launcher->exit_code);
  }
  std::vector<std::string> panel_events() {
    desktop_.main_loop->pump();
    std::vector<std::string> found;
    for (const auto& e : desktop_.shell->events_for("settings")) {
      if (e.event == "update-panel") found.push_back(e.payload_json);
    }
    return found;
  }

  std::shared_ptr<ChunkGate> gate_ = std::make_shared<ChunkGate>();
  // 200 bytes in chunks of 10: the progress passes every tenth percent, 50 among them.
  std::string package_ = testing::marker_installer() + std::string(199 - testing::marker_installer().size(), '#') + "\n";
};

TEST_F(UpdateService_, ANewerSignedVersionIsOfferedDownloadedVerifiedAndStarted) {
  EXPECT_EQ(check_and_download(), (UpdatePanel{UpdatePanelKind::Install, "0.4.0", 0}));
  const auto events = panel_events();
  EXPECT_NE(std::ranges::find(events, R"({"kind":"downloading","version":"0.4.0","percent":50})"), events.end());
  EXPECT_NE(std::ranges::find(events, R"({"kind":"downloading","version":"0.4.0","percent":100})"), events.end());
  EXPECT_EQ(events.back(), R"({"kind":"install","version":"0.4.0"})");

  EXPECT_EQ(call("confirm_update_install").body, "null");
  ASSERT_TRUE(launched());
  EXPECT_EQ(*desktop_.launcher->exit_code, 0);
  ASSERT_EQ(desktop_.launcher->started.size(), 1u);
  const auto& started = desktop_.launcher->started.front();
  EXPECT_EQ(started.program, "/bin/sh");
  const std::filesystem::path file = started.args.at(0);
  EXPECT_EQ(file.filename(), "tovenix-installer.sh");
  EXPECT_EQ(*read_file_prefix(file, 1 << 20), package_);
  EXPECT_TRUE(contains(log_with(R"("action":"install")").back(), R"("state":"installer-launched","version":"0.4.0")"));
}

TEST_F(UpdateService_, BadPackagesAreRefusedAndNothingStarts) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json& manifest, platform::fake::FakeUpdateTransport& host)> change;
  };
  const Case cases[] = {
      {"another package than the signed one", [](auto&, auto& host) {
         host.responses[testing::package_url()].body = "#!/bin/sh\necho another\n";
       }},
      {"redirect to http", [](auto&, auto& host) {
         host.responses[testing::package_url()] = {302, "", "http://updates.test/updates/stable/linux/x86_64/t.sh"};
       }},
      {"redirect to another host", [](auto&, auto& host) {
         host.responses[testing::package_url()] = {302, "", "https://evil.test/updates/stable/linux/x86_64/t.sh"};
       }},
      {"oversize", [&](auto&, auto& host) {
         host.responses[testing::package_url()].announce_length = false;
         host.responses[testing::package_url()].body = std::string(2048, '#');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json manifest = testing::make_manifest(signing_key(), "0.4.0", package_);
    serve(manifest);
    c.change(manifest, *desktop_.update_transport);
    desktop_.update_transport->responses[testing::manifest_url()].body = manifest.dump();
    service_->reset_update_offer();
    const auto panel = check_and_download();
    EXPECT_EQ(panel, (UpdatePanel{UpdatePanelKind::Failed, std::string(kDownloadFailed), 0}));
    EXPECT_FALSE(app_.data.settings.downloaded_update.get());
  }
  EXPECT_TRUE(desktop_.launcher->started.empty());
}

TEST_F(UpdateService_, UntrustedManifestsOfferNothing) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    UpdateStatus status;
  };
  const Case cases[] = {
      {"downgrade", [&](auto& m) { m = testing::make_manifest(signing_key(), "0.2.0", package_); },
       {UpdateStatusKind::UpToDate, "0.3.0"}},
      {"wrong host", [](auto& m) { m["url"] = "https://evil.test/updates/stable/linux/x86_64/t.sh"; },
       {UpdateStatusKind::Failed, "rejected-manifest"}},
      {"path trick", [](auto& m) { m["url"] = testing::package_url("../../../../tmp/x.sh"); },
       {UpdateStatusKind::Failed, "rejected-manifest"}},
      {"other platform", [](auto& m) { m["platform"] = "windows"; }, {UpdateStatusKind::Failed, "rejected-platform"}},
      {"forged signature", [&](auto& m) { m["signature"] = testing::SigningKey().sign("0.4.0", package_); },
       {UpdateStatusKind::Failed, "rejected-signature"}},
      {"signed for another package", [](auto& m) { m["sha256"] = sha256_hex("other"); },
       {UpdateStatusKind::Failed, "rejected-signature"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json manifest = testing::make_manifest(signing_key(), "0.4.0", package_);
    c.change(manifest);
    desktop_.update_transport->responses[testing::manifest_url()].body = manifest.dump();
    call("check_for_updates");
    EXPECT_EQ(app_.data.settings.update_status.get(), c.status);
    EXPECT_FALSE(app_.data.settings.pending_update.get());
    EXPECT_EQ(call("open_update_panel").body, "null");
    EXPECT_EQ(call("confirm_update_download").body, "null");
  }
  EXPECT_EQ(std::ranges::count(desktop_.update_transport->requested, testing::package_url()), 0) << "a package was fetched";
  desktop_.update_transport->responses[testing::manifest_url()].failure = platform::TransferErrorKind::Connect;
  call("check_for_updates");
  EXPECT_EQ(app_.data.settings.update_status.get().kind, UpdateStatusKind::Offline);
  EXPECT_EQ(app_.data.settings.update_times.get().consecutive_failures, 6u);  // five refusals and the offline check
  EXPECT_TRUE(desktop_.launcher->started.empty());
}

TEST_F(UpdateService_, InstallWaitsForRecordingsExportsAndPins) {
  // A recording engine holding a recording nobody has saved yet.
  struct Recorder : record::RecordingService {
    bool unsaved = true;
    bool holds_unsaved_recording() const override { return unsaved; }
  };
  auto recorder = std::make_unique<Recorder>();
  bool& unsaved = recorder->unsaved;
  app_.record = std::move(recorder);
  app_.data.core.export_busy = 1;
  app_.data.pins.pins.lock()->emplace_back().label = "pin-1";
  const struct {
    std::string_view reason;
    std::function<void()> clear;
  } gates[] = {
      {kBusyRecording, [&] { unsaved = false; }},
      {kBusyExport, [&] { app_.data.core.export_busy = 0; }},
      {kBusyPins, [&] { app_.data.pins.pins.lock()->clear(); }},
  };
  for (const auto& gate : gates) {
    ASSERT_EQ(check_and_download(), (UpdatePanel{UpdatePanelKind::Install, "0.4.0", 0}));
    EXPECT_EQ(call("confirm_update_install").body, R"({"kind":"busy","reason":")" + std::string(gate.reason) + R"("})");
    EXPECT_EQ(call("dismiss_update_panel").body, "null");
    EXPECT_FALSE(app_.data.settings.downloaded_update.get());
    gate.clear();
  }
  EXPECT_TRUE(desktop_.launcher->started.empty());
}

TEST_F(UpdateService_, APackageThatIsNoInstallerIsNotStarted) {
  package_ = "\x7f" "ELF not a shell installer";
  serve(testing::make_manifest(signing_key(), "0.4.0", package_));
  ASSERT_EQ(check_and_download(), (UpdatePanel{UpdatePanelKind::Install, "0.4.0", 0}));
  EXPECT_EQ(call("confirm_update_install").body, "null");
  EXPECT_FALSE(launched());
  EXPECT_EQ(settled_panel(), (UpdatePanel{UpdatePanelKind::Failed, std::string(kInstallFailed), 0}));
  EXPECT_TRUE(contains(log_with(R"("action":"install")").back(), "rejected-identity"));
  EXPECT_TRUE(desktop_.launcher->started.empty());
}

TEST_F(UpdateService_, AnOpenSettingsPageHearsEveryStatusChange) {
  call("check_for_updates");
  desktop_.main_loop->pump();
  std::vector<std::string> statuses;
  for (const auto& e : desktop_.shell->events_for("settings")) {
    if (e.event == "update-status") statuses.push_back(e.payload_json);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{R"({"kind":"checking","version":null})",
                                                R"({"kind":"available","version":"0.4.0"})"}));
}

TEST_F(UpdateService_, CancelDropsTheDownload) {
  call("check_for_updates");
  hold_transfers();
  call("open_update_panel");
  call("confirm_update_download");
  ASSERT_TRUE(gate_->wait_for_arrivals(1));
  EXPECT_EQ(call("cancel_update_download").body, "null");
  gate_->release();
  EXPECT_EQ(settled_panel(), std::nullopt);
  EXPECT_FALSE(app_.data.settings.downloaded_update.get());
  EXPECT_EQ(log_with(R"("cancelled":true)").size(), 1u);
  EXPECT_EQ(gate_->arrivals(), 1);
}

TEST_F(UpdateService_, ACancelledDownloadEndingLateLeavesTheNewerOneAlone) {
  call("check_for_updates");
  const PendingUpdate pending = *app_.data.settings.pending_update.get();
  hold_transfers();
  call("open_update_panel");
  call("confirm_update_download");
  ASSERT_TRUE(gate_->wait_for_arrivals(1));
  const std::uint64_t current = app_.data.settings.download_generation.load();

  // A download of an earlier generation, cancelled before the current one started, ends only now.
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  service_->run_download(pending, current - 1, cancelled);
  EXPECT_TRUE(app_.data.settings.download_running.load());
  EXPECT_TRUE(app_.data.settings.download_job.get());
  EXPECT_EQ(call("confirm_update_download").body, R"({"kind":"downloading","version":"0.4.0","percent":15})");

  // The current download can still be cancelled, and no second one was started.
  EXPECT_EQ(call("cancel_update_download").body, "null");
  gate_->release();
  EXPECT_EQ(settled_panel(), std::nullopt);
  EXPECT_EQ(log_with(R"("cancelled":true)").size(), 1u);
  EXPECT_EQ(gate_->arrivals(), 1);
}

TEST_F(UpdateService_, AProgramOutsideAnInstallPrefixIsOfferedNoDownloadAndSaysWhy) {
  const std::filesystem::path places[] = {temp_.path() / "src" / "tovenix", prefix() / "bin" / "tovenix-dev"};
  for (const auto& place : places) {
    SCOPED_TRACE(place);
    desktop_.login_item->executable = place.string();
    expect_no_download_offered(kNotInstalled);
  }
}

// A prefix nobody may write, root included: a file stands where its bin folder would be.
void block_bin_folder(const std::filesystem::path& prefix) {
  std::filesystem::remove_all(prefix / "bin");
  ASSERT_TRUE(write_new_file(prefix / "bin", "not a folder", 0600).value_or(false));
}

TEST_F(UpdateService_, AReadOnlyPrefixKeepsTheProgramRunningAndSaysWhy) {
  block_bin_folder(prefix());
  expect_no_download_offered(kPrefixReadOnly);
}

// The folder may change between the download and the install: the install asks again.
TEST_F(UpdateService_, APrefixThatTurnedReadOnlyAfterTheDownloadIsRefusedAtInstall) {
  ASSERT_EQ(check_and_download(), (UpdatePanel{UpdatePanelKind::Install, "0.4.0", 0}));
  block_bin_folder(prefix());
  EXPECT_EQ(call("confirm_update_install").body, R"({"kind":"failed","reason":")" + std::string(kPrefixReadOnly) + R"("})");
  EXPECT_FALSE(launched());
  EXPECT_FALSE(app_.data.settings.install_running.load());
  EXPECT_TRUE(contains(log_with(R"("action":"install")").back(), R"("state":"no-prefix")"));
  EXPECT_TRUE(desktop_.launcher->started.empty());
}

TEST_F(UpdateService_, ConfirmingStartsOneDownloadOfTheOfferedVersion) {
  call("check_for_updates");
  hold_transfers();
  EXPECT_EQ(call("confirm_update_download").body, R"({"kind":"downloading","version":"0.4.0","percent":0})");
  ASSERT_TRUE(gate_->wait_for_arrivals(1));
  EXPECT_TRUE(app_.data.settings.download_running.load());
  EXPECT_TRUE(app_.data.settings.download_job.get());
  const std::uint64_t generation = app_.data.settings.download_generation.load();

  // While it runs, a second confirmation answers the panel and starts nothing.
  EXPECT_TRUE(contains(call("confirm_update_download").body, R"({"kind":"downloading","version":"0.4.0",)"));
  EXPECT_EQ(app_.data.settings.download_generation.load(), generation);
  gate_->release();
  EXPECT_EQ(settled_panel(), (UpdatePanel{UpdatePanelKind::Install, "0.4.0", 0}));
  EXPECT_EQ(gate_->arrivals(), 1);
}

TEST_F(UpdateService_, ConfirmingAVersionWithoutItsCheckedPackageGivesUp) {
  call("check_for_updates");
  PendingUpdate other = *app_.data.settings.pending_update.get();
  other.version = "0.3.9";
  app_.data.settings.pending_update.set(other);
  EXPECT_EQ(call("confirm_update_download").body, R"({"kind":"failed","reason":"No connection."})");
  EXPECT_FALSE(app_.data.settings.download_running.load());
  EXPECT_FALSE(app_.data.settings.download_job.get());
}

}  // namespace
}  // namespace tovenix::settings
