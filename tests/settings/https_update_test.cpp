// The update service against a local HTTPS host: a test certificate authority signs the host's
// certificate, the transport trusts only that authority, and a test key signs the package. The verified
// installer is started for real and leaves a marker file.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/file_io.h"
#include "platform/linux/curl_update_transport.h"
#include "platform/linux/spawn_launcher.h"
#include "settings_fixture.h"
#include "update_support.h"

extern char** environ;

namespace tovenix::settings {
namespace {

namespace fs = std::filesystem;
using testing::contains;

// Starts for real, but stays: the test process must outlive the install.
class SpawnButStay final : public platform::ProcessLauncher {
 public:
  Status start(const fs::path& program, const std::vector<std::string>& args) override {
    ++started;
    return real_.start(program, args);
  }
  void exit_now(int code) override { exit_code = code; }
  std::atomic<int> started{0};
  std::atomic<int> exit_code{-1};

 private:
  platform::linux::SpawnLauncher real_;
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Generous: a download from the local server, checked and verified, can take tens of seconds on a loaded
// machine; the wait ends as soon as it is done.
bool wait_for(const std::function<bool()>& done) {
  for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90); std::chrono::steady_clock::now() < limit;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

const testing::SigningKey& signing_key() {
  static const testing::SigningKey key;
  return key;
}

class HttpsUpdate : public testing::SettingsFixture {
 protected:
  HttpsUpdate() : SettingsFixture(UpdateConfig{std::string(testing::kHost), signing_key().public_b64(), 4096}) {
    make_certificates();
    start_server();
    desktop_.platform.update_transport = std::make_unique<platform::linux::CurlUpdateTransport>(
        platform::linux::CurlTransportOptions{(pki() / "ca.pem").string(),
                                              "::127.0.0.1:" + std::to_string(port_)});
    auto launcher = std::make_unique<SpawnButStay>();
    launcher_ = launcher.get();
    desktop_.platform.launcher = std::move(launcher);
    env_.set("TOVENIX_TEST_MARKER", temp_.path().string());
    EXPECT_TRUE(desktop_.shell->create_window({.label = "settings"}));
    // Installed as `cmake --install` lays it out, in a prefix the user may write.
    fs::create_directories(temp_.path() / "prefix" / "bin");
    desktop_.login_item->executable = (temp_.path() / "prefix" / "bin" / "tovenix").string();
  }
  ~HttpsUpdate() override {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }

  fs::path pki() const { return temp_.path() / "pki"; }
  fs::path site() const { return temp_.path() / "site"; }

  void make_certificates() {
    fs::create_directories(pki());
    const std::string d = pki().string();
    const std::string quiet = " >/dev/null 2>&1";
    ASSERT_TRUE(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Tovenix-test-CA -keyout " + d +
                    "/ca.key -out " + d + "/ca.pem" + quiet));
    ASSERT_TRUE(run("openssl req -newkey rsa:2048 -nodes -subj /CN=updates.test -keyout " + d + "/server.key -out " + d +
                    "/server.csr" + quiet));
    // The host also answers, with a valid certificate, as a mirror the update host does not name.
    std::ofstream(pki() / "san.ext") << "subjectAltName=DNS:updates.test,DNS:mirror.test\n";
    ASSERT_TRUE(run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                    "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + d + "/server.pem" + quiet));
  }

  void start_server() {
    fs::create_directories(site() / "updates/stable/linux/x86_64");
    const std::string script = std::string(TOVENIX_SOURCE_DIR) + "/tests/settings/tools/https_update_server.py";
    const fs::path port_file = temp_.path() / "port";
    std::vector<std::string> args = {"python3", script, site().string(), (pki() / "server.pem").string(),
                                     (pki() / "server.key").string(), port_file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&server_, "python3", nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(wait_for([&] { return fs::exists(port_file); }));
    port_ = std::stoi(*read_file_prefix(port_file, 16));
  }

  void put(const std::string& path, const std::string& bytes) {
    std::ofstream(site() / path.substr(1), std::ios::binary) << bytes;
  }
  void publish(const nlohmann::json& manifest, const std::string& package) {
    put(std::string(kManifestPath), manifest.dump());
    put(std::string(kPackagePathPrefix) + "tovenix-0.4.0.sh", package);
  }
  std::optional<UpdatePanel> download() {
    call("check_for_updates");
    call("open_update_panel");
    call("confirm_update_download");
    wait_for([&] {
      desktop_.main_loop->pump();
      return !app_.data.settings.download_running.load();
    });
    return app_.data.settings.update_panel.get();
  }

  pid_t server_ = 0;
  int port_ = 0;
  SpawnButStay* launcher_ = nullptr;
  const std::string package_ = testing::marker_installer();
};

TEST_F(HttpsUpdate, ASignedUpdateIsDownloadedVerifiedAndItsInstallerStarted) {
  publish(testing::make_manifest(signing_key(), "0.4.0", package_), package_);
  EXPECT_EQ(download(), (UpdatePanel{UpdatePanelKind::Install, "0.4.0", 0}));
  EXPECT_EQ(call("confirm_update_install").body, "null");
  ASSERT_TRUE(wait_for([&] { return launcher_->exit_code.load() == 0; }));
  // The installer hears where the program is installed and which program to start again. It writes
  // what it heard into a file that exists before its words are in it.
  EXPECT_TRUE(wait_for([&] {
    const auto heard = read_file_prefix(temp_.path() / "installed", 4096);
    return heard && contains(*heard, "--prefix");
  }));
}

TEST_F(HttpsUpdate, TheTransportRefusesWhatTheHostMustNotDo) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::string package_path = std::string(kPackagePathPrefix) + "tovenix-0.4.0.sh";
  const Case cases[] = {
      {"redirect to http", [&] { put(package_path + ".redirect", "http://updates.test" + package_path); }},
      {"redirect to another host", [&] { put(package_path + ".redirect", "https://evil.test" + package_path); }},
      {"oversize", [&] { put(package_path, package_ + std::string(8192, '#')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(testing::make_manifest(signing_key(), "0.4.0", package_), package_);
    fs::remove(site() / (package_path.substr(1) + ".redirect"));
    c.arrange();
    EXPECT_EQ(download(), (UpdatePanel{UpdatePanelKind::Failed, std::string(kDownloadFailed), 0}));
  }
  EXPECT_EQ(launcher_->exit_code.load(), -1);
}

TEST_F(HttpsUpdate, ATamperedUpdateIsRefusedAndNothingIsInstalled) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::string package_path = std::string(kPackagePathPrefix) + "tovenix-0.4.0.sh";
  const testing::SigningKey other;
  const Case cases[] = {
      {"package bytes that differ from the signed hash",
       [&] { put(package_path, package_ + "echo tampered >> \"$TOVENIX_TEST_MARKER/installed\"\n"); }},
      {"a signature by another key", [&] { put(std::string(kManifestPath), testing::make_manifest(other, "0.4.0", package_).dump()); }},
      // The mirror serves the very package, correctly signed: only where it comes from is wrong.
      {"a redirect to another host", [&] { put(package_path + ".redirect", "https://mirror.test" + package_path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(testing::make_manifest(signing_key(), "0.4.0", package_), package_);
    fs::remove(site() / (package_path.substr(1) + ".redirect"));
    c.arrange();
    EXPECT_EQ(download(), (UpdatePanel{UpdatePanelKind::Failed, std::string(kDownloadFailed), 0}));
    EXPECT_FALSE(app_.data.settings.downloaded_update.get());
    // Asking to install now starts nothing: the panel still says why.
    call("confirm_update_install");
    EXPECT_EQ(app_.data.settings.update_panel.get(), (UpdatePanel{UpdatePanelKind::Failed, std::string(kDownloadFailed), 0}));
  }
  // No installer was started, and the program was never asked to exit for an install.
  EXPECT_EQ(launcher_->started.load(), 0);
  EXPECT_EQ(launcher_->exit_code.load(), -1);
  EXPECT_FALSE(fs::exists(temp_.path() / "installed"));
}

TEST_F(HttpsUpdate, AHostTheAuthorityDidNotCertifyIsNotTrusted) {
  publish(testing::make_manifest(signing_key(), "0.4.0", package_), package_);
  // Same server, but the transport trusts only the system's authorities.
  desktop_.platform.update_transport = std::make_unique<platform::linux::CurlUpdateTransport>(
      platform::linux::CurlTransportOptions{std::nullopt, "updates.test:443:127.0.0.1:" + std::to_string(port_)});
  call("check_for_updates");
  EXPECT_EQ(app_.data.settings.update_status.get().kind, UpdateStatusKind::Failed);
}

}  // namespace
}  // namespace tovenix::settings
