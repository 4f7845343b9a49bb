/*
 * Checks the operations log against real files in a temporary folder. The log settles on a file
 * when it first has a line to write: beside the executable if possible, else in a private fallback
 * folder, else nowhere, and then keeps to that choice. An environment variable can switch the file
 * off and on again between lines. Panic reports take a path of their own, which also echoes them
 * to stderr, and share the file with ordinary writers. Tests that change the environment, the
 * panic hook or the process-wide log reset them afterwards.
 */
#include "core/ops_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <latch>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.h"
#include "platform/folders.h"

namespace tovenix::core {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope of a test and puts the old value back afterwards.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The old text is copied, because the pointer from getenv may no longer be valid after setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // A variable that was not set before is removed again, not left as an empty string.
  ~EnvVar() { set(old_); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> read_lines(const fs::path& path) {
  const std::string text = read_file(path);
  // getline returns a last line without its newline just like a whole one, so a cut-off line has
  // to be caught here.
  EXPECT_TRUE(text.empty() || text.ends_with('\n'));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

nlohmann::json parse(const std::string& line) { return nlohmann::json::parse(line); }

// Keeps the read, write and execute bits and drops others such as set-group-ID, which a new folder
// can inherit from its parent.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// A fresh folder per test, with the log switched on.
class OpsLogTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovenix-opslog-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why pattern is writable and is read
    // back afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    exe_dir_ = root_ / "exe";
    fs::create_directory(exe_dir_);
    // Not created here: the log has to make the missing folders itself, and tests look for "state"
    // to see whether the fallback was used.
    fallback_ = root_ / "state" / "nested" / "Tovenix";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A regular file where the executable's folder should be: no one can create a file inside it, not
  // even a test running as root.
  fs::path blocked_dir() {
    const fs::path file = root_ / "not-a-folder";
    std::ofstream(file) << "x";
    return file;
  }

  // Set explicitly, so that a value in the surrounding environment cannot switch the log off
  // during these tests.
  EnvVar switch_{"TOVENIX_OPS_LOG", "1"};
  fs::path root_;
  fs::path exe_dir_;
  fs::path fallback_;
};

TEST(OpsLogSwitch, OnlyTheOffWordsSwitchTheLogOff) {
  // Case and surrounding white space are ignored, even the ideographic space U+3000, but "o ff"
  // has its space inside and stays on. Unset and empty also mean on.
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {
      {std::nullopt, true}, {"", true},       {"1", true},          {"yes", true},       {"on", true},
      {"o ff", true},       {"\xff", true},   {"0", false},         {"no", false},       {"off", false},
      {"false", false},     {" OFF ", false}, {"\tFalse\n", false}, {"\u3000No", false},
  };
  EnvVar env("TOVENIX_OPS_LOG", std::nullopt);
  for (const auto& c : cases) {
    env.set(c.value);
    EXPECT_EQ(ops_log_enabled(), c.on) << (c.value ? "'" + *c.value + "'" : "unset");
  }
}

TEST_F(OpsLogTest, WritesBesideTheExecutableWithoutAFallbackLine) {
  OpsLog log({exe_dir_, fallback_});
  // The second argument is a run of JSON members without braces, placed after the event name. The
  // path lies in the executable's folder and is logged as "exe-dir" instead of in full.
  log.write_event("capture-start", R"("mode":"region","file":")" + (exe_dir_ / "a.png").string() + "\"");
  log.write_event("capture-end", "");

  const fs::path file = exe_dir_ / "ops.jsonl";
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(parse(lines[0])["event"], "capture-start");
  EXPECT_EQ(parse(lines[0])["file"], "exe-dir");
  // With no members, the object closes right after the event name, without a trailing comma.
  EXPECT_TRUE(lines[1].ends_with(R"(,"event":"capture-end"})"));
  EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(root_ / "state"));
}

TEST_F(OpsLogTest, FallsBackToAPrivateFolderWhenTheExecutablesFolderFails) {
  for (const std::optional<fs::path>& exe_dir :
       {std::optional<fs::path>(blocked_dir()), std::optional<fs::path>()}) {
    // Clears what the previous round wrote, so that each log starts from nothing.
    fs::remove_all(root_ / "state");
    OpsLog log({exe_dir, fallback_});
    log.write_event("first", R"("n":1)");
    log.write_event("second", "");

    const fs::path file = fallback_ / "ops.jsonl";
    const auto lines = read_lines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(
        lines[0].ends_with(R"(,"event":"log-fallback","reason":"exe-dir-not-writable","dir":"app-data"})"))
        << lines[0];
    EXPECT_EQ(parse(lines[1])["event"], "first");
    EXPECT_EQ(parse(lines[2])["event"], "second");
    // A parent folder that the log had to create is private as well, not only the last one.
    EXPECT_EQ(mode_of(root_ / "state"), fs::perms::owner_all);
    EXPECT_EQ(mode_of(fallback_), fs::perms::owner_all);
    EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(OpsLogTest, WithNoUsableFolderTheProcessRunsWithoutALog) {
  const fs::path blocker = blocked_dir();
  // Both places fail for the same reason: blocker is a regular file, so nothing can be created
  // beneath it.
  OpsLog log({blocker, blocker / "Tovenix"});
  log.write_event("first", "");
  // The decision stands even when a folder becomes usable later.
  fs::remove(blocker);
  fs::create_directory(blocker);
  log.write_event("second", "");
  EXPECT_TRUE(fs::is_empty(blocker));
  EXPECT_EQ(log.resolve_ops_log_path(), std::nullopt);
}

TEST_F(OpsLogTest, TheDecisionIsKeptForTheProcess) {
  OpsLog log({exe_dir_, fallback_});
  log.write_event("first", "");
  fs::rename(exe_dir_, root_ / "moved");
  log.write_event("second", "");  // the folder is gone: the line is dropped, the log does not move
  EXPECT_FALSE(fs::exists(root_ / "state"));
  EXPECT_EQ(log.resolve_ops_log_path(), exe_dir_ / "ops.jsonl");
  EXPECT_EQ(read_lines(root_ / "moved" / "ops.jsonl").size(), 1u);
}

TEST_F(OpsLogTest, SwitchedOffDropsLinesWithoutDecidingAndSwitchedOnResumes) {
  OpsLog log({exe_dir_, fallback_});
  switch_.set(" OFF ");
  log.write_event("dropped", "");
  EXPECT_FALSE(fs::exists(exe_dir_ / "ops.jsonl"));
  switch_.set("yes");
  log.write_event("kept", "");
  const auto lines = read_lines(exe_dir_ / "ops.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(parse(lines[0])["event"], "kept");
}

TEST_F(OpsLogTest, RotatesOnlyAbove5MiB) {
  const fs::path file = exe_dir_ / "ops.jsonl";
  const std::string line = "{\"t\":1,\"event\":\"e\"}\n";
  std::ofstream(file).close();

  // 5 MiB is 5 * 1024 * 1024 = 5,242,880 bytes. The size before the append counts: at exactly the
  // limit the 20 bytes of line are still added, giving 5,242,900.
  fs::resize_file(file, 5'242'880);
  append_ops_line(file, line);
  EXPECT_EQ(fs::file_size(file), 5'242'880u + line.size());

  // One byte above the limit, the file starts afresh with a log-rotated line, followed by the new
  // one.
  fs::resize_file(file, 5'242'881);
  append_ops_line(file, line);
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(R"(,"event":"log-rotated","note":{"kind":"other","desc":true}})"))
      << lines[0];
  EXPECT_EQ(lines[1] + "\n", line);
}

TEST_F(OpsLogTest, AppendIntoAMissingFolderIsDroppedSilently) {
  append_ops_line(root_ / "missing" / "ops.jsonl", "{}\n");
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// Writers take the log lock; panic reports do not. Both reach the undecided log together, and still
// the log is decided once (one fallback line) and every line arrives whole.
TEST_F(OpsLogTest, ConcurrentWritersAndPanicsDecideOnceAndNeverInterleave) {
  OpsLog log({blocked_dir(), fallback_});
  constexpr int kThreads = 8;
  constexpr int kLines = 50;
  // Long lines make mixed writes easier to notice, as parsing or the line count would then fail.
  const std::string filler(300, 'x');
  // Holds the threads back until all eight are running, so that they meet the log while it is
  // undecided.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  // Panic reports are echoed to stderr; capturing keeps 4 * 50 = 200 of them out of the test
  // output.
  testing::internal::CaptureStderr();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kLines; ++i) {
        if (t % 2 == 0) {
          log.write_event("tick", R"("thread":)" + std::to_string(t) + R"(,"k":")" + filler + "\"");
        } else {
          log.report_panic(PanicInfo{filler, "src/core/app.cpp", 1, 1});
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();

  const auto lines = read_lines(fallback_ / "ops.jsonl");
  // One fallback line plus 8 * 50 = 400 lines, of which the four even-numbered threads write 200
  // ticks.
  ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
  EXPECT_EQ(parse(lines[0])["event"], "log-fallback");
  int ticks = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string event = parse(lines[i])["event"];
    EXPECT_TRUE(event == "tick" || event == "panic") << lines[i];
    ticks += event == "tick";
  }
  EXPECT_EQ(ticks, kThreads / 2 * kLines);
}

TEST_F(OpsLogTest, PanicIsEchoedAndLogged) {
  OpsLog log({exe_dir_, fallback_});
  testing::internal::CaptureStderr();
  log.report_panic(PanicInfo{std::nullopt, "src/core/app.cpp", 12, 5});
  const std::string echoed = testing::internal::GetCapturedStderr();

  const std::string logged = read_file(exe_dir_ / "ops.jsonl");
  EXPECT_TRUE(logged.ends_with(
      R"(,"event":"panic","message":{"kind":"other","desc":true},"location":"src/core/app.cpp:12:5"})"
      "\n"))
      << logged;
  // The logged text already ends in a newline and the echo adds another, so a blank line follows
  // the report.
  EXPECT_EQ(echoed, "[tovenix] " + logged + "\n");
}

TEST_F(OpsLogTest, PanicIsEchoedEvenWhenTheLogIsOff) {
  OpsLog log({exe_dir_, fallback_});
  switch_.set("off");
  testing::internal::CaptureStderr();
  // The switch silences the file but not the echo. The absolute source path is redacted, while the
  // relative one in the test above is kept.
  log.report_panic(PanicInfo{"index-out-of-range", "/home/u/src/x.cpp", 3, 1});
  const std::string echoed = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(echoed.starts_with("[tovenix] {\"t\":")) << echoed;
  EXPECT_TRUE(echoed.ends_with(R"(,"message":"index-out-of-range","location":"<redacted>"})"
                               "\n\n"))
      << echoed;
  EXPECT_FALSE(fs::exists(exe_dir_ / "ops.jsonl"));
}

TEST_F(OpsLogTest, TheProcessWideLogServesWritersAndThePanicHook) {
  // The places are set before the hook, so that the panic below is written to this test's folder.
  configure_ops_log({exe_dir_, fallback_});
  set_panic_hook(report_panic);
  testing::internal::CaptureStderr();
  write_ops_event("started", OpsFields().number("n", 1));
  // run_guarded stops the panic and returns false, so the test goes on and can read the log.
  const bool finished = run_guarded([] { panic("boom"); });
  const std::string echoed = testing::internal::GetCapturedStderr();
  set_panic_hook(nullptr);
  configure_ops_log({});  // later code under test logs nowhere

  EXPECT_FALSE(finished);
  const auto lines = read_lines(exe_dir_ / "ops.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(parse(lines[0])["event"], "started");
  EXPECT_EQ(parse(lines[1])["event"], "panic");
  EXPECT_EQ(parse(lines[1])["message"], "boom");
  // Only the panic is echoed; the started line went to the file alone.
  EXPECT_EQ(echoed, "[tovenix] " + lines[1] + "\n\n");
}

// Answers with two chosen folders and none for the others, so the places in the test below come
// from these two or from the environment.
class FixedFolders : public platform::Folders {
 public:
  FixedFolders(std::optional<fs::path> exe, std::optional<fs::path> state) : exe_(exe), state_(state) {}
  std::optional<fs::path> roaming_app_data() const override { return std::nullopt; }
  std::optional<fs::path> local_app_data() const override { return std::nullopt; }
  std::optional<fs::path> state_home() const override { return state_; }
  std::optional<fs::path> pictures() const override { return std::nullopt; }
  std::optional<fs::path> profile() const override { return std::nullopt; }
  std::optional<fs::path> executable_dir() const override { return exe_; }
  Result<fs::path> private_temp() const override { return fail("not needed"); }

 private:
  std::optional<fs::path> exe_;
  std::optional<fs::path> state_;
};

TEST(OpsLogPlacesTest, PrefersLocalAppDataThenTheStateFolder) {
  const struct {
    std::optional<std::string> local_app_data;
    std::optional<fs::path> state;
    std::optional<fs::path> fallback;
  } cases[] = {
      {"/la", "/st", "/la/Tovenix"},
      {std::nullopt, "/st", "/st/Tovenix"},
      {"", "/st", "/st/Tovenix"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  // The variable itself is read, since FixedFolders reports no local_app_data and the first case
  // still gives /la/Tovenix. An empty value counts as unset, and without a base folder there is no
  // fallback.
  EnvVar env("LOCALAPPDATA", std::nullopt);
  for (const auto& c : cases) {
    env.set(c.local_app_data);
    const OpsLogPlaces places = ops_log_places(FixedFolders("/opt/tovenix", c.state));
    EXPECT_EQ(places.exe_dir, fs::path("/opt/tovenix"));
    EXPECT_EQ(places.app_data_dir, c.fallback);
  }
}

}  // namespace
}  // namespace tovenix::core
