/*
 * Checks how settings are loaded from a file, saved back, and used to pick the folder for saved
 * pictures. Tests work on real files: the fixture makes a temporary folder, write_config puts
 * exact bytes at config_, and load_prefs turns them into a Prefs that is compared as a whole with
 * the defaults plus the expected changes. Save tests go the other way and read the file's bytes or
 * load it again. The last group wraps the settings in Locked and checks that memory and file
 * change together or not at all. Problem sentences are compared word for word, so rewording one in
 * the program means changing it here too.
 */
#include "core/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folders.h"

namespace tovenix::core {
namespace {
namespace fs = std::filesystem;

constexpr const char* kNoFolderOnLoad = "找不到本机配置目录，这次用默认值，改动也存不下来。";
// This and the next one are beginnings of sentences, to which the loader adds the reason; the one
// above is complete.
constexpr const char* kUnparsable = "配置文件读不懂，这次用默认值：";
constexpr const char* kUnreadable = "配置文件读不出来，这次用默认值：";

// A private folder per test, removed afterwards.
class PrefsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp needs the six X at the end and overwrites them in place, so the pattern has to be a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "tovenix-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    config_ = dir_ / "Tovenix" / "settings.conf";
    // Makes the folder but not the file, so a test that writes nothing sees the state of a first
    // start.
    fs::create_directories(config_.parent_path());
  }
  void TearDown() override {
    std::error_code ignored;
    // The error-code form does not throw, so a failed clean-up cannot fail the test. If SetUp
    // stopped early, dir_ is empty and nothing is removed.
    fs::remove_all(dir_, ignored);
  }

  void write_config(const std::string& bytes) const { write_file(config_, bytes); }

  // Binary mode keeps the bytes as given, and truncation lets a loop of cases reuse one path. A
  // failed assertion here leaves this helper but not the calling test.
  static void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good());
  }

  // Gives an empty string for a file that cannot be opened as well as for an empty one, so tests
  // that care about existence ask fs::exists.
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // The path is filled in because a loaded Prefs carries the path it was asked to read, even when
  // the file was missing or unusable.
  Prefs defaults() const {
    Prefs prefs;
    prefs.config_path = config_;
    return prefs;
  }

  // What a load gives when it throws the whole file away: untouched defaults, the path, and one
  // sentence for the user.
  Prefs defaults_with(std::string problem) const {
    Prefs prefs = defaults();
    prefs.load_problem = std::move(problem);
    return prefs;
  }

  // The root that TearDown removes; everything a test creates should lie below it.
  fs::path dir_;
  fs::path config_;
};

// ---- Loading -------------------------------------------------------------------------------------

TEST_F(PrefsFileTest, NoPathOrNoFileGivesTheDefaults) {
  // Without a path there is none to remember either, so config_path stays unset here, unlike in
  // defaults().
  Prefs no_folder;
  no_folder.load_problem = kNoFolderOnLoad;
  EXPECT_EQ(load_prefs(std::nullopt), no_folder);

  // A first start: the file does not exist yet, which is no problem.
  EXPECT_EQ(load_prefs(config_), defaults());
  // A missing parent folder counts as a first start too, not as an error.
  EXPECT_EQ(load_prefs(dir_ / "missing" / "settings.conf").load_problem, std::nullopt);
}

TEST_F(PrefsFileTest, AFolderInPlaceOfTheFileIsReportedAsUnreadable) {
  fs::create_directories(config_);
  // The reason is taken from the system's own message for EISDIR, so the test does not depend on
  // the C library's wording.
  EXPECT_EQ(load_prefs(config_), defaults_with(kUnreadable + std::error_code(EISDIR, std::generic_category()).message()));
}

// One whole file and the full sentence it must produce. There is no field for settings, because
// all of these cases end in the defaults.
struct ProblemCase {
  const char* name;
  std::string file;
  std::string problem;
};

TEST_F(PrefsFileTest, AFileThatCannotBeReadAsAWholeGivesAllDefaultsAndOneSentence) {
  // A std::string, because two character pointers could not be joined with + in the table.
  const std::string unparsable = kUnparsable;
  // The problem comes after good lines throughout, so a loader that kept what it read before the
  // problem would fail the comparison with the defaults.
  const std::string good = "version=4\nlaunchAtLogin=true\ncopyAs=webp\nsaveDir=/srv\nshortcut.capture=F1\n";
  // A version is plain digits with at most one plus in front, so "-0" is refused although its
  // value is 0. 4294967296 does not fit 32 bits and cannot be read, while 4294967295 fits and is
  // then refused as newer than 4. A byte-order mark becomes part of the first key, which makes
  // that key unknown and leaves the file without a version. Bytes that are not UTF-8 count as a
  // reading failure, hence the other prefix.
  const std::vector<ProblemCase> cases = {
      {"empty file", "", unparsable + "配置里没有版本号"},
      {"no version line", "launchAtLogin=true\n", unparsable + "配置里没有版本号"},
      {"version not a number", good + "version=four\n", unparsable + "第 6 行的版本号读不出来：four"},
      {"negative version", "version=-0\n", unparsable + "第 1 行的版本号读不出来：-0"},
      {"version wider than 32 bits", "version=4294967296\n",
       unparsable + "第 1 行的版本号读不出来：4294967296"},
      {"lone plus sign", "version=+\n", unparsable + "第 1 行的版本号读不出来：+"},
      {"two plus signs", "version=++4\n", unparsable + "第 1 行的版本号读不出来：++4"},
      {"blank inside the number", "version=4 0\n", unparsable + "第 1 行的版本号读不出来：4 0"},
      {"empty version", "version=\n", unparsable + "第 1 行的版本号读不出来："},
      {"version too new", good + "version=5\n", unparsable + "配置版本 5 比本程序认识的 4 新"},
      {"largest version", "version=4294967295\n", unparsable + "配置版本 4294967295 比本程序认识的 4 新"},
      {"a bad line does not stand for a missing version", "copyAs=bmp\n", unparsable + "配置里没有版本号"},
      {"byte-order mark hides the first key", "\xEF\xBB\xBFversion=4\ncopyAs=jpeg\n",
       unparsable + "配置里没有版本号"},
      {"not UTF-8", good + "saveDir=/home/caf\xE9\n",
       kUnreadable + std::error_code(EILSEQ, std::generic_category()).message()},
  };
  for (const auto& c : cases) {
    write_config(c.file);
    EXPECT_EQ(load_prefs(config_), defaults_with(c.problem)) << c.name;
  }
}

// The bad lines go in the middle of a good file. The reset list names the settings that could not
// be taken from the file, in file order and without repeats.
struct BadLineCase {
  const char* name;
  std::string line;
  std::string problem;  // after the bad-lines prefix
  std::vector<std::string> reset;
};

// A line that cannot be read costs its own setting only: everything else the file says is kept, so
// the next save does not write the defaults over the user's choices.
TEST_F(PrefsFileTest, ABadLineResetsOnlyItsOwnSetting) {
  const std::string bad_lines = "配置文件有读不懂的行，这几项用默认值：";
  const std::string head = "# settings\nversion=4\ncopyAs=jpeg\nlanguage=zh-CN\n";
  // Stands after the bad line to show that the loader goes on reading.
  const std::string tail = "shortcut.capture=Ctrl+Shift+S\nsaveDir=/srv\n";
  Prefs good = defaults();
  good.copy_as = CopyAs::Jpeg;
  good.language = UiLanguage::ZhCn;
  good.save_dir = "/srv";
  // Slot 0 is the capture shortcut named in the tail.
  good.shortcuts.bindings[0] = "Ctrl+Shift+S";
  // Values must match exactly: "True", "1" and "Auto" are refused. Several problems are joined
  // with "；" in one sentence. A line without an equals sign is reported but names no setting, so
  // its reset list is empty.
  const std::vector<BadLineCase> cases = {
      {"switch launchAtLogin", "launchAtLogin=maybe\n", "第 5 行的开关读不出来（只认 true / false）：maybe",
       {"launchAtLogin"}},
      {"switch autoCheckUpdates", "autoCheckUpdates=True\n", "第 5 行的开关读不出来（只认 true / false）：True",
       {"autoCheckUpdates"}},
      {"switch tourSeen", "tourSeen=1\n", "第 5 行的开关读不出来（只认 true / false）：1", {"tourSeen"}},
      {"textLayout", "textLayout=Auto\n", "第 5 行的 Text layout 读不出来：Auto", {"textLayout"}},
      {"punctuation", "punctuation=half\n", "第 5 行的 Punctuation 读不出来：half", {"punctuation"}},
      {"another slot's shortcut", "shortcut.openSettings = Alt++W\n", "第 5 行的快捷键读不出来：Alt++W",
       {"shortcut.openSettings"}},
      {"no equals sign names no setting", "  just words  \n", "第 5 行不是 key=value：just words", {}},
      {"CR LF endings and two bad lines", "textLayout=x\r\n\r\npunctuation=y\r\n",
       "第 5 行的 Text layout 读不出来：x；第 7 行的 Punctuation 读不出来：y", {"textLayout", "punctuation"}},
      {"one key twice is named once", "tourSeen=no\ntourSeen=nope\n",
       "第 5 行的开关读不出来（只认 true / false）：no；第 6 行的开关读不出来（只认 true / false）：nope",
       {"tourSeen"}},
  };
  for (const auto& c : cases) {
    write_config(head + c.line + tail);
    Prefs expected = good;
    expected.load_problem = bad_lines + c.problem;
    expected.reset_keys = c.reset;
    EXPECT_EQ(load_prefs(config_), expected) << c.name;
  }

  // A bad value of a setting the good lines also name: the earlier line stands, as it would for a
  // later line the program does not know.
  write_config(head + "copyAs=PNG\nlanguage=fr\n" + tail);
  const Prefs kept = load_prefs(config_);
  EXPECT_EQ(kept.copy_as, CopyAs::Jpeg);
  EXPECT_EQ(kept.language, UiLanguage::ZhCn);
  // The keys are listed although the earlier values stand, so the list means "a line for this was
  // refused", not "this now has its default".
  EXPECT_EQ(kept.reset_keys, (std::vector<std::string>{"copyAs", "language"}));

  // Saved, the file keeps the user's choices and writes the default only for the bad line.
  write_config("version=4\nlaunchAtLogin=maybe\ncopyAs=jpeg\nlanguage=zh-CN\nshortcut.capture=Ctrl+Shift+S\n");
  const Prefs loaded = load_prefs(config_);
  // Saves what was loaded, problem and all, since a partly bad file must not block later saves.
  ASSERT_TRUE(save_prefs(config_, loaded));
  const std::string saved = read_file(config_);
  EXPECT_NE(saved.find("launchAtLogin=false\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("copyAs=jpeg\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("language=zh-CN\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("shortcut.capture=Ctrl+Shift+S\n"), std::string::npos) << saved;
  // The rewritten file has no bad line left, so the complaint does not come back at the next
  // start.
  EXPECT_EQ(load_prefs(config_).load_problem, std::nullopt);
}

TEST_F(PrefsFileTest, SizeLimitIsCheckedBeforeReading) {
  // Exactly at the limit: read. The padding is a comment line, so the file still parses.
  const std::string head = "version=4\ntourSeen=true\n#";
  // The 1 taken off makes room for the final newline, so the total is exactly the limit, as the
  // next assertion confirms.
  std::string at_limit = head + std::string(kPrefsMaxBytes - head.size() - 1, 'x') + "\n";
  ASSERT_EQ(at_limit.size(), kPrefsMaxBytes);
  write_config(at_limit);
  const Prefs loaded = load_prefs(config_);
  EXPECT_EQ(loaded.load_problem, std::nullopt);
  EXPECT_TRUE(loaded.tour_seen);

  // One byte more: refused with its size. The bytes are not UTF-8, so a loader that read the file
  // anyway would give the unreadable sentence instead.
  write_config(std::string(kPrefsMaxBytes + 1, '\xFF'));
  // The limit is 65536 bytes, so one more gives the 65537 in the sentence.
  EXPECT_EQ(load_prefs(config_),
            defaults_with("配置文件有 65537 字节，不是一份设置，按坏配置回默认值。"));
}

TEST_F(PrefsFileTest, ReadingStopsOneBytePastTheLimitWhateverTheSizeSaid) {
  // A file that grows between the size check and the read looks, to the reader, like a file whose
  // reported size is too small. The kernel's symbol table is such a file: it reports 0 bytes and
  // holds megabytes.
  const fs::path understated = "/proc/kallsyms";
  std::ifstream probe(understated, std::ios::binary);
  std::string head(kPrefsMaxBytes + 1, '\0');
  probe.read(head.data(), static_cast<std::streamsize>(head.size()));
  std::error_code size_error;
  // The test needs a file that claims 0 bytes but yields more than the limit. If the file is
  // missing or cut short, gcount is too small; if asking for its size fails, the result is not 0.
  // Either way the test is skipped instead of failing.
  if (static_cast<std::size_t>(probe.gcount()) <= kPrefsMaxBytes || fs::file_size(understated, size_error) != 0) {
    GTEST_SKIP() << "this system has no readable file that understates its size";
  }
  Prefs expected;
  expected.config_path = understated;
  // The number is how much was read before stopping, one byte past the limit, not the real size of
  // the file.
  expected.load_problem = "配置文件有 65537 字节，不是一份设置，按坏配置回默认值。";
  EXPECT_EQ(load_prefs(understated), expected);
}

TEST_F(PrefsFileTest, ReadsEveryKeyAroundBlanksAndUnknownLines) {
  // Blanks around keys and values are dropped, including tabs, the carriage return and the wide
  // space U+3000. A line is split at its first equals sign, so the folder keeps the one in
  // "my=pics". The version "+0004" reads as 4. No unknown line may raise a problem, which the
  // comparison of the whole Prefs at the end covers.
  write_config(
      "# written by hand\n"
      "  version = +0004  \n"
      "launchAtLogin= true\n"
      "copyAs =webp\n"
      "\ttextLayout\t=\tpreserveLines\n"
      "punctuation=fullWidth\r\n"
      "autoCheckUpdates=true\n"
      "tourSeen=true\n"
      "language=en\n"
      "language = zh-CN\n"  // the later line wins
      "saveDir=\u3000/home/u/my=pics \n"
      "colour=blue\n"       // unknown keys are ignored
      "shortcut.paint=???\n"  // and so are actions this version does not know
      "Copyas=nonsense\n"     // keys are case-sensitive, so this one is unknown too
      "shortcut.capture = ctrl + shift + a\n");
  Prefs expected = defaults();
  expected.launch_at_login = true;
  expected.copy_as = CopyAs::Webp;
  expected.text_layout = TextLayout::PreserveLines;
  expected.punctuation = Punctuation::FullWidth;
  expected.auto_check_updates = true;
  expected.tour_seen = true;
  expected.language = UiLanguage::ZhCn;
  expected.save_dir = "/home/u/my=pics";
  // The stored binding keeps the file's own text.
  expected.shortcuts.bindings[0] = "ctrl + shift + a";
  EXPECT_EQ(load_prefs(config_), expected);
}

TEST_F(PrefsFileTest, VersionsUpToFourLoad) {
  // The loop variable is a std::string so that it can be joined into the file text. Older versions
  // load like the current one, without a notice.
  for (const std::string version : {"0", "3", "4", "+4", "0004"}) {
    write_config("version=" + version + "\n");
    EXPECT_EQ(load_prefs(config_), defaults()) << version;
  }
}

TEST_F(PrefsFileTest, EmptyValuesMeanNone) {
  // An empty or blank value clears what an earlier line set, so "en" and "/a" must both be gone.
  write_config("version=4\nlanguage=en\nlanguage=\nsaveDir=/a\nsaveDir=  \n");
  const Prefs loaded = load_prefs(config_);
  EXPECT_EQ(loaded.load_problem, std::nullopt);
  EXPECT_EQ(loaded.language, std::nullopt);
  EXPECT_EQ(loaded.save_dir, std::nullopt);
}

TEST_F(PrefsFileTest, SaveFolderWithAControlCharacterIsDropped) {
  // Such a folder could never be saved back; keeping it would make every later save fail.
  write_config("version=4\nsaveDir=/home/u/a\tb\ntourSeen=true\n");
  const Prefs loaded = load_prefs(config_);
  // The folder is dropped without a notice, unlike a value that cannot be parsed.
  EXPECT_EQ(loaded.load_problem, std::nullopt);
  EXPECT_EQ(loaded.save_dir, std::nullopt);
  EXPECT_TRUE(loaded.tour_seen);
}

// Slots are in the order capture, pinFromClipboard, restoreLastPin, closeAllPins, toggleAllPins,
// openSettings. The lines follow a version line that the test adds.
struct SlotCase {
  const char* name;
  std::string lines;
  std::array<std::optional<std::string>, kShortcutSlots> expected;
};

TEST_F(PrefsFileTest, ShortcutSlotsAreFilledFromTheFileThenTheDefaults) {
  const std::optional<std::string> none;
  // Bindings from the file come first, and then slots the file does not name get their default
  // unless its keys are taken. With "shortcut.capture=Alt+W", slot 1 would default to Alt+W too,
  // so it stays unbound. Keys are compared by meaning, so "alt + w" blocks it as well. Position
  // does not matter: Alt+1 on the last slot takes away the first slot's default. Two bindings that
  // both come from the file are left alone.
  const std::vector<SlotCase> cases = {
      {"version line only", "", {"Alt+1", "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}},
      {"an older file takes a default's keys", "shortcut.capture=Alt+W\n",
       {"Alt+W", none, "Alt+2", "Alt+4", "Alt+3", "Alt+5"}},
      {"the same keys written differently", "shortcut.capture= alt + w \n",
       {"alt + w", none, "Alt+2", "Alt+4", "Alt+3", "Alt+5"}},
      {"an empty value leaves the slot unbound", "shortcut.capture=\n",
       {none, "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}},
      {"a later slot's binding blocks an earlier default", "shortcut.openSettings=Alt+1\n",
       {none, "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+1"}},
      {"the file may bind one combination twice", "shortcut.capture=Alt+9\nshortcut.closeAllPins=alt+9\n",
       {"Alt+9", "Alt+W", "Alt+2", "alt+9", "Alt+3", "Alt+5"}},
      {"the later line for a slot wins", "shortcut.capture=F1\nshortcut.capture=\n",
       {none, "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}},
      {"every slot named",
       "shortcut.capture=F1\nshortcut.pinFromClipboard=F2\nshortcut.restoreLastPin=\n"
       "shortcut.closeAllPins=F4\nshortcut.toggleAllPins=F5\nshortcut.openSettings=Alt+1\n",
       {"F1", "F2", none, "F4", "F5", "Alt+1"}},
      // Only the damaged binding is refused: its slot is not named, so it gets its default.
      {"a binding with a control character", "shortcut.capture=Alt+\tW\nshortcut.openSettings=F9\n",
       {"Alt+1", "Alt+W", "Alt+2", "Alt+4", "Alt+3", "F9"}},
      {"a control character in the key", "shortcut.restoreLastPin=Alt+\x01\n",
       {"Alt+1", "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}},
  };
  for (const auto& c : cases) {
    // Version 3 stands for a file from before the current format, which must be filled up in the
    // same way.
    write_config("version=3\n" + c.lines);
    const Prefs loaded = load_prefs(config_);
    EXPECT_EQ(loaded.load_problem, std::nullopt) << c.name;
    EXPECT_EQ(loaded.shortcuts.bindings, c.expected) << c.name;
  }
}

// ---- Saving --------------------------------------------------------------------------------------

TEST_F(PrefsFileTest, SavesFifteenLinesInOrder) {
  Prefs prefs = defaults();
  prefs.shortcuts.bindings[0] = std::nullopt;
  // The problem texts describe this run and are not settings, so they must neither reach the file
  // nor stop the save.
  prefs.load_problem = "ignored";
  prefs.save_problem = "ignored too";
  ASSERT_TRUE(save_prefs(config_, prefs));
  // Settings without a value are written as well. Without its empty line the unbound capture slot
  // would look unnamed at the next load and get Alt+1 back.
  EXPECT_EQ(read_file(config_),
            "version=4\n"
            "launchAtLogin=false\n"
            "copyAs=png\n"
            "textLayout=auto\n"
            "punctuation=halfWidth\n"
            "autoCheckUpdates=false\n"
            "tourSeen=false\n"
            "language=\n"
            "saveDir=\n"
            "shortcut.capture=\n"
            "shortcut.pinFromClipboard=Alt+W\n"
            "shortcut.restoreLastPin=Alt+2\n"
            "shortcut.closeAllPins=Alt+4\n"
            "shortcut.toggleAllPins=Alt+3\n"
            "shortcut.openSettings=Alt+5\n");

  prefs.launch_at_login = true;
  prefs.copy_as = CopyAs::Jpeg;
  prefs.text_layout = TextLayout::RemoveLineBreaks;
  prefs.punctuation = Punctuation::FullWidth;
  prefs.auto_check_updates = true;
  prefs.tour_seen = true;
  prefs.language = UiLanguage::ZhCn;
  prefs.save_dir = "/home/u/图片";
  // The first binding is written with the user's own blanks and small letters, and the fourth slot
  // is unbound to check a gap in the middle.
  prefs.shortcuts.bindings = {"ctrl + q", "F2", "F3", std::nullopt, "F5", "Alt+5"};
  ASSERT_TRUE(save_prefs(config_, prefs));
  EXPECT_EQ(read_file(config_),
            "version=4\n"
            "launchAtLogin=true\n"
            "copyAs=jpeg\n"
            "textLayout=removeLineBreaks\n"
            "punctuation=fullWidth\n"
            "autoCheckUpdates=true\n"
            "tourSeen=true\n"
            "language=zh-CN\n"
            "saveDir=/home/u/图片\n"
            "shortcut.capture=ctrl + q\n"
            "shortcut.pinFromClipboard=F2\n"
            "shortcut.restoreLastPin=F3\n"
            "shortcut.closeAllPins=\n"
            "shortcut.toggleAllPins=F5\n"
            "shortcut.openSettings=Alt+5\n");

  // What was saved loads back as it was, problems aside.
  Prefs reloaded = load_prefs(config_);
  // Loading a good file reports no problem, so both texts are cleared before the two are compared
  // as wholes.
  prefs.load_problem = std::nullopt;
  prefs.save_problem = std::nullopt;
  EXPECT_EQ(reloaded, prefs);
}

TEST_F(PrefsFileTest, SaveCreatesFoldersAndAnOwnerOnlyFile) {
  const fs::path deep = dir_ / "a" / "b" / "settings.conf";
  // A settings.new left behind by an interrupted save is replaced, whatever its mode was.
  fs::create_directories(deep.parent_path());
  write_file(deep.parent_path() / "settings.new", "stale");
  ::chmod((deep.parent_path() / "settings.new").c_str(), 0644);

  // The settings carry config_ as their path, but the file must go where the first argument says.
  ASSERT_TRUE(save_prefs(deep, defaults()));
  struct stat info {};
  ASSERT_EQ(::stat(deep.c_str(), &info), 0);
  // The mask keeps the permission bits alone. The stale file had 0644, so 0600 shows that its mode
  // was not taken over.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(deep.parent_path() / "settings.new"));
  // defaults() would name config_, whereas a load from here reports the deep path, so the expected
  // value is built by hand.
  EXPECT_EQ(load_prefs(deep), [&] {
    Prefs p;
    p.config_path = deep;
    return p;
  }());
}

TEST_F(PrefsFileTest, SaveProblemsLeaveTheOldFile) {
  write_config("version=4\ntourSeen=true\n");
  const std::string old_text = read_file(config_);
  // The new text is written next to the real file and renamed over it, so settings.conf holds
  // either the old text or the new one.
  const fs::path temporary = config_.parent_path() / "settings.new";

  EXPECT_EQ(save_prefs(std::nullopt, defaults()).error(), "找不到本机配置目录，这次改动没有保存。");
  // A bare file name has no parent folder to create or to place the temporary file in, so it is
  // refused.
  EXPECT_EQ(save_prefs(fs::path("settings.conf"), defaults()).error(), "配置文件的落点不对：settings.conf");

  // The folder cannot be made: a file stands where it should be.
  write_file(dir_ / "file", "");
  const auto blocked = save_prefs(dir_ / "file" / "sub" / "settings.conf", defaults());
  ASSERT_FALSE(blocked);
  // Just the beginning is compared, since the system's reason for the failure follows it.
  EXPECT_TRUE(blocked.error().starts_with("建配置目录失败：")) << blocked.error();

  // The temporary file cannot be written: a folder stands in its place.
  fs::create_directory(temporary);
  const auto unwritable = save_prefs(config_, defaults());
  ASSERT_FALSE(unwritable);
  // Opening a folder for writing gives EISDIR. The failure comes before the rename, so the old
  // text is still there.
  EXPECT_EQ(unwritable.error(), "写配置文件失败：" + std::error_code(EISDIR, std::generic_category()).message());
  EXPECT_EQ(read_file(config_), old_text);
  fs::remove(temporary);

  EXPECT_EQ(load_prefs(config_).tour_seen, true);
}

TEST_F(PrefsFileTest, FailedRenameLeavesTheOldFileAndNoTemporaryFile) {
  // settings.conf is a folder with something in it, so nothing can be renamed onto it.
  fs::create_directory(config_);
  // With a file inside, the folder cannot be replaced by any rename, and its content shows
  // afterwards whether it was touched.
  write_file(config_ / "keep", "kept");
  const auto saved = save_prefs(config_, defaults());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("替换配置文件失败：")) << saved.error();
  EXPECT_EQ(read_file(config_ / "keep"), "kept");
  // The temporary file had already been written when the rename failed, so the save has to remove
  // it itself.
  EXPECT_FALSE(fs::exists(config_.parent_path() / "settings.new"));
}

TEST_F(PrefsFileTest, ValuesThatCannotBeReadBackAreRefused) {
  write_config("version=4\ntourSeen=true\n");
  const std::string old_text = read_file(config_);
  const std::string control = "配置里有换行或控制字符，这次改动没有保存。";

  Prefs newline = defaults();
  // Written as it is, this would end the folder at "evil" and add a line that sets copyAs, so one
  // value could change another setting.
  newline.save_dir = "/home/u/evil\ncopyAs=webp";
  Prefs carriage_return = defaults();
  // The loader strips a carriage return at the end of a line, so this folder would come back under
  // a different name.
  carriage_return.save_dir = "/home/u/dir\r";
  Prefs tab_in_binding = defaults();
  tab_in_binding.shortcuts.bindings[3] = "Alt+\t4";
  Prefs not_utf8 = defaults();
  not_utf8.save_dir = "/home/u/caf\xE9";
  Prefs two_keys = defaults();
  // Two main keys in one combination cannot be parsed, and the loader would report the line as bad
  // at the next start.
  two_keys.shortcuts.bindings[1] = "Alt+W+Q";
  Prefs blank_binding = defaults();
  blank_binding.shortcuts.bindings[1] = "  ";

  EXPECT_EQ(save_prefs(config_, newline).error(), control);
  EXPECT_EQ(save_prefs(config_, carriage_return).error(), control);
  EXPECT_EQ(save_prefs(config_, tab_in_binding).error(), control);
  EXPECT_EQ(save_prefs(config_, not_utf8).error(), "配置里有不是 UTF-8 的文字，这次改动没有保存。");
  EXPECT_EQ(save_prefs(config_, two_keys).error(), "配置里有认不出的快捷键，这次改动没有保存。");
  // Compared after all five refusals, so none of them may have replaced the file.
  EXPECT_EQ(read_file(config_), old_text);
  // A blank binding reads back as unbound, so it may be written.
  EXPECT_TRUE(save_prefs(config_, blank_binding));
  EXPECT_FALSE(fs::exists(config_.parent_path() / "settings.new"));
}

// ---- The save folder -----------------------------------------------------------------------------

TEST_F(PrefsFileTest, RememberSaveDirSavesThenReplacesTheSettings) {
  Locked<Prefs> prefs(defaults());
  // The handle from lock() is a temporary that ends with this statement. Keeping it in a variable
  // would hold the lock while remember_save_dir needs it.
  prefs.lock()->save_problem = "an earlier failure";
  // The folder is never created; remembering takes the parent of the path without looking at the
  // disk.
  remember_save_dir(prefs, dir_ / "shots" / "a.png");
  const Prefs after = prefs.get();
  EXPECT_EQ(after.save_dir, (dir_ / "shots").string());
  // A successful save clears the earlier failure, so the user is not shown a problem that is over.
  EXPECT_EQ(after.save_problem, std::nullopt);
  EXPECT_EQ(load_prefs(config_).save_dir, (dir_ / "shots").string());

  // The same folder again writes nothing.
  fs::remove(config_);
  remember_save_dir(prefs, dir_ / "shots" / "b.png");
  EXPECT_FALSE(fs::exists(config_));
  // A bare file name has no folder to remember.
  remember_save_dir(prefs, "c.png");
  EXPECT_EQ(prefs.get(), after);
}

TEST_F(PrefsFileTest, RememberSaveDirKeepsTheSettingsWhenTheSaveFails) {
  Locked<Prefs> no_folder(load_prefs(std::nullopt));
  remember_save_dir(no_folder, dir_ / "a.png");
  EXPECT_EQ(no_folder.get().save_dir, std::nullopt);
  // The folder is not kept in memory when it could not be written; the failure itself is recorded
  // there for showing.
  EXPECT_EQ(no_folder.get().save_problem, "找不到本机配置目录，这次改动没有保存。");

  Prefs start = defaults();
  start.save_dir = "/old";
  Locked<Prefs> prefs(start);
  // A line break is allowed in a Linux path but not in the settings file, so the save is refused.
  remember_save_dir(prefs, dir_ / "line\nbreak" / "a.png");
  start.save_problem = "配置里有换行或控制字符，这次改动没有保存。";
  // Compares everything: the old folder stays and the problem text is the one difference.
  EXPECT_EQ(prefs.get(), start);
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(PrefsFileTest, RememberSaveDirCarriesOnAfterAHolderPanicked) {
  Locked<Prefs> prefs(defaults());
  // The exception destroys the held handle on its way out, which releases the lock. If it stayed
  // locked, the next call would wait forever.
  EXPECT_THROW(
      {
        auto held = prefs.lock();
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  remember_save_dir(prefs, dir_ / "x" / "a.png");
  EXPECT_EQ(prefs.get().save_dir, (dir_ / "x").string());
}

// Answers for the pictures and profile folders are set by the test; the rest report nothing, so a
// result cannot come from another folder unnoticed.
class StubFolders : public platform::Folders {
 public:
  std::optional<fs::path> pictures_dir;
  std::optional<fs::path> profile_dir;

  std::optional<fs::path> roaming_app_data() const override { return std::nullopt; }
  std::optional<fs::path> local_app_data() const override { return std::nullopt; }
  std::optional<fs::path> state_home() const override { return std::nullopt; }
  std::optional<fs::path> pictures() const override { return pictures_dir; }
  std::optional<fs::path> profile() const override { return profile_dir; }
  std::optional<fs::path> executable_dir() const override { return std::nullopt; }
  Result<fs::path> private_temp() const override { return fail("no temporary folder here"); }
};

// An unset field means that the folder is not known, which differs from a path that leads nowhere.
// An unset expected value means no folder can be offered.
struct SaveDirCase {
  const char* name;
  std::optional<std::string> save_dir;
  std::optional<std::string> pictures;
  std::optional<std::string> profile;
  std::optional<std::string> expected;
};

TEST_F(PrefsFileTest, ResolveSaveDirFallsBackInOrder) {
  fs::create_directory(dir_ / "last");
  fs::create_directory(dir_ / "pics");
  // One link serves both rules: as the remembered folder it is refused, as the pictures folder it
  // is accepted.
  fs::create_directory_symlink(dir_ / "last", dir_ / "link");
  write_file(dir_ / "plain", "");
  const std::string last = (dir_ / "last").string();
  const std::string pics = (dir_ / "pics").string();
  const std::string link = (dir_ / "link").string();
  // This name is never created, so it stands for a folder deleted since the last save.
  const std::string gone = (dir_ / "gone").string();
  const std::string plain = (dir_ / "plain").string();
  // The order is remembered folder, pictures, profile. The first two must exist to be chosen,
  // while the profile folder is returned unchecked, as the path "/home/u/not-checked" shows.
  const std::vector<SaveDirCase> cases = {
      {"last folder", last, pics, "/home/u", last},
      {"no last folder", std::nullopt, pics, "/home/u", pics},
      {"last folder gone", gone, pics, "/home/u", pics},
      {"last folder is a file", plain, pics, "/home/u", pics},
      {"last folder is a link", link, pics, "/home/u", pics},
      // Pictures only has to be a folder; a link to one will do.
      {"pictures through a link", std::nullopt, link, "/home/u", link},
      {"pictures missing", gone, gone, "/home/u/not-checked", "/home/u/not-checked"},
      {"pictures unknown", std::nullopt, std::nullopt, "/home/u", "/home/u"},
      {"nothing known", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Prefs start = defaults();
    start.save_dir = c.save_dir;
    Locked<Prefs> prefs(start);
    StubFolders folders;
    if (c.pictures) folders.pictures_dir = *c.pictures;
    if (c.profile) folders.profile_dir = *c.profile;
    const auto resolved = resolve_save_dir(prefs, folders);
    // The result is turned into an optional string so that "no folder" compares equal to an unset
    // expectation.
    EXPECT_EQ(resolved ? std::optional<std::string>(resolved->string()) : std::nullopt, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tovenix::core
