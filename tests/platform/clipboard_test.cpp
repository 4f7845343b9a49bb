// The clipboard's behaviour, the same for the in-memory clipboard and the GTK backend (which needs a
// display: run under scripts/desktop, where xclip plays the other programs).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "platform/fake/fake_clipboard.h"
#include "platform/linux/gtk_clipboard.h"
#include "support/test_env.h"
#include "x11_desktop.h"
#include "x11_selection_owner.h"

namespace tovenix::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Clipboard::Limit kRead{2000};

struct FakeBackend {
  static constexpr const char* kName = "Fake";
  static bool available() { return true; }
  fake::FakeClipboard clipboard;
  Clipboard& service() { return clipboard; }
  void other_program_copies_text(const std::string& text) { clipboard.put_from_other_program({.text = text}); }
  void other_program_copies_files(const std::vector<fs::path>& files) {
    clipboard.put_from_other_program({.files = files});
  }
  void other_program_holds() { clipboard.hold(); }
  void nobody_owns() {
    clipboard.release();
    clipboard.put_from_other_program({});
  }
  // Work from other threads needs no main loop here; only its own time.
  bool settle(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

// xclip serves one format as another program, in the background, until the clipboard changes hands.
struct GtkBackend {
  static constexpr const char* kName = "Gtk";
  static bool available() { return testing::have_display(); }
  Platform platform;
  linux::GlibMainLoop* loop;
  std::unique_ptr<Clipboard> clipboard;
  testing::OtherClient other;
  tovenix::testing::TempDir temp;

  GtkBackend() {
    auto owned = std::make_unique<linux::GlibMainLoop>();
    loop = owned.get();
    platform.main_loop = std::move(owned);
    clipboard = linux::make_clipboard(platform);
  }
  ~GtkBackend() { other.clear_clipboard(); }
  Clipboard& service() { return *clipboard; }

  void serve(const std::string& type, const std::string& bytes) {
    const fs::path body = temp.path() / "body";
    std::ofstream(body, std::ios::binary) << bytes;
    const std::string command = "xclip -selection clipboard -t '" + type + "' -i '" + body.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // xclip answers from the background once it owns the clipboard.
    ASSERT_TRUE(settle([&] {
      auto formats = clipboard->read_formats(100ms);
      return formats && std::ranges::find(*formats, type) != formats->end();
    }));
  }
  void other_program_copies_text(const std::string& text) { serve("UTF8_STRING", text); }
  // File managers offer this format; the first line says whether the files were copied or cut.
  void other_program_copies_files(const std::vector<fs::path>& files) {
    std::string body = "copy";
    for (const fs::path& file : files) body += "\nfile://" + percent_encoded(file.string());
    serve("x-special/gnome-copied-files", body);
  }
  void other_program_holds() { other.hold_clipboard(); }
  void nobody_owns() { other.clear_clipboard(); }
  bool settle(const std::function<bool()>& done) { return testing::run_until(*loop, done); }

  static std::string percent_encoded(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '/' || c == '-' || c == '.' || c == '_';
      if (plain) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

template <class Backend>
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    backend_ = std::make_unique<Backend>();
  }
  Clipboard& clipboard() { return backend_->service(); }
  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeBackend, GtkBackend>;
TYPED_TEST_SUITE(ClipboardTest, Backends, BackendNames);

// Names with blanks, non-ASCII letters and characters that mean something in addresses.
const std::vector<fs::path> kFiles = {"/tmp/tovenix clip/tovenix+24-05-17 09-30-00.png", "/tmp/图 #1 100%.jpg",
                                      "/tmp/a?b=c&d.gif"};

TYPED_TEST(ClipboardTest, WhatTheProgramWritesReadsBackFormatByFormat) {
  const std::string png("\x89PNG\r\n\x1a\n\0\1\2", 11);
  const std::string bmp("BM\0\0\x10", 5);
  const auto before = this->clipboard().sequence_number();
  ASSERT_TRUE(this->clipboard().write({.png = png, .bmp = bmp, .text = "héllo 你好", .files = kFiles}));
  EXPECT_GT(this->clipboard().sequence_number(), before);

  EXPECT_EQ(this->clipboard().read_bytes(kPngFormat, kRead).value(), png);
  EXPECT_EQ(this->clipboard().read_bytes(kBmpFormat, kRead).value(), bmp);
  EXPECT_EQ(this->clipboard().read_bytes("image/webp", kRead).value(), std::nullopt);
  EXPECT_EQ(this->clipboard().read_text(kRead).value(), "héllo 你好");
  EXPECT_EQ(this->clipboard().read_file_list(kRead).value(), kFiles);
  const auto formats = this->clipboard().read_formats(kRead).value();
  for (std::string_view format : {kPngFormat, kBmpFormat, kFileListFormat, kCopiedFilesFormat}) {
    EXPECT_NE(std::ranges::find(formats, format), formats.end()) << format;
  }
}

TYPED_TEST(ClipboardTest, AFormatMadeOnRequestIsMadeAtEachReadAndOnlyThen) {
  std::atomic<int> made{0};
  const auto count_and_make = [&made] {
    ++made;
    return std::make_shared<const std::string>("BM\x10\0\x20", 5);
  };
  const auto cannot_make = [] { return std::shared_ptr<const std::string>(); };
  ClipboardContent content{.files = kFiles};
  content.on_request = {
      {std::string(kBmpFormat), std::make_shared<const MadeOnRequest::Maker>(count_and_make)},
      {"image/webp", std::make_shared<const MadeOnRequest::Maker>(cannot_make)},
  };
  ASSERT_TRUE(this->clipboard().write(content));
  const auto formats = this->clipboard().read_formats(kRead).value();
  for (std::string_view format : {kBmpFormat, std::string_view("image/webp"), kFileListFormat}) {
    EXPECT_NE(std::ranges::find(formats, format), formats.end()) << format;
  }
  EXPECT_EQ(this->clipboard().read_file_list(kRead).value(), kFiles);
  EXPECT_EQ(made, 0);

  EXPECT_EQ(this->clipboard().read_bytes(kBmpFormat, kRead).value(), std::string("BM\x10\0\x20", 5));
  EXPECT_EQ(this->clipboard().read_bytes(kBmpFormat, kRead).value(), std::string("BM\x10\0\x20", 5));
  EXPECT_EQ(made, 2);
  EXPECT_EQ(this->clipboard().read_bytes("image/webp", kRead).value(), std::nullopt);
}

TYPED_TEST(ClipboardTest, EachWriteReplacesThePreviousContent) {
  ASSERT_TRUE(this->clipboard().write({.files = kFiles}));
  const auto after_first = this->clipboard().sequence_number();
  ASSERT_TRUE(this->clipboard().write({.text = "only text"}));
  EXPECT_GT(this->clipboard().sequence_number(), after_first);
  EXPECT_EQ(this->clipboard().read_file_list(kRead).value(), std::nullopt);
  EXPECT_EQ(this->clipboard().read_text(kRead).value(), "only text");
}

TYPED_TEST(ClipboardTest, AnotherProgramsCopyIsReadAndCounted) {
  ASSERT_TRUE(this->clipboard().write({.text = "ours"}));
  const auto before = this->clipboard().sequence_number();
  this->backend_->other_program_copies_files(kFiles);
  EXPECT_TRUE(this->backend_->settle([&] { return this->clipboard().sequence_number() > before; }));
  EXPECT_EQ(this->clipboard().read_file_list(kRead).value(), kFiles);

  const auto later = this->clipboard().sequence_number();
  this->backend_->other_program_copies_text("theirs");
  EXPECT_TRUE(this->backend_->settle([&] { return this->clipboard().sequence_number() > later; }));
  EXPECT_EQ(this->clipboard().read_text(kRead).value(), "theirs");
  EXPECT_EQ(this->clipboard().read_file_list(kRead).value(), std::nullopt);
}

TYPED_TEST(ClipboardTest, AnOwnerThatDoesNotAnswerMakesReadsFailUntilItLetsGo) {
  this->backend_->other_program_holds();
  EXPECT_FALSE(this->clipboard().read_file_list(Clipboard::Limit(50)));
  EXPECT_FALSE(this->clipboard().read_text(Clipboard::Limit(50)));
  this->backend_->nobody_owns();
  EXPECT_EQ(this->clipboard().read_file_list(kRead).value(), std::nullopt);
  EXPECT_EQ(this->clipboard().read_text(kRead).value(), std::nullopt);
}

TYPED_TEST(ClipboardTest, ReadsAndWritesFromAnotherThreadAreServed) {
  const std::string png("\x89PNG\r\n\x1a\n\0\1\2", 11);
  auto wrote = std::async(std::launch::async,
                          [&] { return this->clipboard().write({.png = png, .text = "from a worker", .files = kFiles}); });
  EXPECT_TRUE(this->backend_->settle([&] { return wrote.wait_for(0s) == std::future_status::ready; }));
  ASSERT_TRUE(wrote.get());
  const auto on_worker = [&](auto read) {
    auto answer = std::async(std::launch::async, read);
    EXPECT_TRUE(this->backend_->settle([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
  };
  EXPECT_EQ(on_worker([&] { return this->clipboard().read_text(kRead); }).value(), "from a worker");
  EXPECT_EQ(on_worker([&] { return this->clipboard().read_bytes(kPngFormat, kRead); }).value(), png);
  EXPECT_EQ(on_worker([&] { return this->clipboard().read_bytes("image/webp", kRead); }).value(), std::nullopt);
  EXPECT_EQ(on_worker([&] { return this->clipboard().read_file_list(kRead); }).value(), kFiles);
  const auto formats = on_worker([&] { return this->clipboard().read_formats(kRead); }).value();
  EXPECT_NE(std::ranges::find(formats, kPngFormat), formats.end());
}

TYPED_TEST(ClipboardTest, NothingToWriteIsRefused) {
  EXPECT_FALSE(this->clipboard().write({}));
}

TYPED_TEST(ClipboardTest, AListedFileIsReadOnlyWhenItIsARegularFileWithinTheLimit) {
  tovenix::testing::TempDir temp;
  const fs::path file = temp.path() / "picture.png";
  std::ofstream(file, std::ios::binary) << std::string(100, 'p');
  EXPECT_EQ(this->clipboard().read_listed_file(file, 100).value(), std::string(100, 'p'));
  EXPECT_EQ(this->clipboard().read_listed_file(file, 99).value(), std::nullopt) << "larger than the limit";
  EXPECT_EQ(this->clipboard().read_listed_file(temp.path(), 1000).value(), std::nullopt) << "a folder";
  EXPECT_EQ(this->clipboard().read_listed_file(temp.path() / "gone.png", 1000).value(), std::nullopt);
  // A pipe without a writer: a plain read would wait for one for ever.
  const fs::path pipe = temp.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return this->clipboard().read_listed_file(pipe, 1000); });
  const bool answered = read.wait_for(5s) == std::future_status::ready;
  if (!answered) std::ofstream(pipe) << "x";
  ASSERT_TRUE(answered);
  EXPECT_EQ(read.get().value(), std::nullopt);
}

// What file managers and browsers put on the clipboard besides local files.
TEST(GtkClipboard, ForeignAddressesInAFileListAreLeftOut) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  GtkBackend backend;
  backend.serve("text/uri-list",
                "# a comment\r\nhttps://example.com/a.png\r\nfile://otherhost/b.png\r\nfile:///tmp/c%20d.png\r\n"
                "file://localhost/tmp/e.png\r\n");
  EXPECT_EQ(backend.clipboard->read_file_list(kRead).value(),
            (std::vector<fs::path>{"/tmp/c d.png", "/tmp/e.png"}));
}

// Bytes that do not compress, of the size of a large screenshot's PNG.
std::string picture_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A large picture in parts, each well within the read's limit while the whole takes longer: the read
// waits as long as parts keep coming, and the main loop keeps running beside it.
// A write from a worker that the main thread does not take up in time fails, and is not carried out
// when the main thread comes to it later: its caller has cleaned up after the failure by then (a copy
// deletes the file it offered), so a late write would offer what is gone.
TEST(GtkClipboard, AWriteGivenUpOnIsNotCarriedOutLater) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  GtkBackend backend;
  backend.other_program_copies_text("theirs");
  const std::uint64_t before = backend.clipboard->sequence_number();
  // The main loop stands still while the worker waits: the write is never taken up.
  const auto wrote = std::async(std::launch::async, [&] { return backend.clipboard->write({.text = "late"}); }).get();
  ASSERT_FALSE(wrote);
  EXPECT_NE(wrote.error().find("in time"), std::string::npos) << wrote.error();
  testing::run_until(*backend.loop, [] { return false; }, 300ms);  // the main loop comes to it now
  EXPECT_EQ(backend.clipboard->sequence_number(), before);
  auto text = std::async(std::launch::async, [&] { return backend.clipboard->read_text(kRead); });
  ASSERT_TRUE(testing::run_until(*backend.loop, [&] { return text.wait_for(0s) == std::future_status::ready; }, 10s));
  EXPECT_EQ(text.get().value(), "theirs");
}

TEST(GtkClipboard, APictureSentInPartsIsReadWholeOnAWorkerWhileTheMainLoopRuns) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  GtkBackend backend;
  const std::string picture = picture_bytes(5u << 20);
  testing::SelectionOwner owner({.format = "image/png", .bytes = picture, .part = 128 * 1024, .pause = 40ms});
  ASSERT_TRUE(owner.owns());
  constexpr Clipboard::Limit kLimit{1000};
  const auto began = std::chrono::steady_clock::now();
  auto read = std::async(std::launch::async, [&] { return backend.clipboard->read_bytes(kPngFormat, kLimit); });
  // A timer of the main loop notes how many parts had come each time it fired. A read that held the main
  // loop would let it fire only before the first part and after the last; one on a worker lets it fire
  // between parts all along, however slowly a loaded machine runs either side.
  std::set<std::size_t> parts_seen_by_the_loop;
  std::function<void()> tick = [&] {
    parts_seen_by_the_loop.insert(owner.parts_sent());
    (void)backend.loop->post_after(5ms, tick);
  };
  (void)backend.loop->post(tick);
  ASSERT_TRUE(testing::run_until(*backend.loop, [&] { return read.wait_for(0s) == std::future_status::ready; }, 60s));
  const auto took = std::chrono::steady_clock::now() - began;
  auto bytes = read.get();
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_TRUE(*bytes);
  EXPECT_EQ((*bytes)->size(), picture.size());
  EXPECT_TRUE(**bytes == picture) << "the parts were not put together in order";
  EXPECT_GT(took, kLimit) << "the owner's pauses should make the whole longer than the limit";
  EXPECT_GE(owner.parts_sent(), 40u);
  EXPECT_GE(parts_seen_by_the_loop.size(), owner.parts_sent() / 4) << "the main loop stood still while the picture arrived";
}

// Reads from a worker do not need the main thread at all: here it is busy waiting for them.
TEST(GtkClipboard, AWorkerReadsAnotherProgramsPictureWhileTheMainThreadIsBusy) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  GtkBackend backend;
  const std::string picture = picture_bytes(3u << 20);
  testing::SelectionOwner owner({.format = "image/png", .bytes = picture, .part = 256 * 1024});
  ASSERT_TRUE(owner.owns());
  auto bytes = std::async(std::launch::async, [&] { return backend.clipboard->read_bytes(kPngFormat, kRead); }).get();
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_TRUE(*bytes);
  EXPECT_TRUE(**bytes == picture);
  auto formats = std::async(std::launch::async, [&] { return backend.clipboard->read_formats(kRead); }).get();
  ASSERT_TRUE(formats) << formats.error();
  EXPECT_NE(std::ranges::find(*formats, kPngFormat), formats->end());
  auto files = std::async(std::launch::async, [&] { return backend.clipboard->read_file_list(kRead); }).get();
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, std::nullopt);
}

// Read from a worker: a clipboard with nothing in the format is none at once; an owner that goes quiet
// fails the read once the limit has passed since its last word, not after a whole transfer's time.
TEST(GtkClipboard, AWorkersReadTellsNothingThereFromAnOwnerThatWentQuiet) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  struct Case {
    const char* name;
    std::optional<testing::OwnerPlan> owner;
    bool fails;
  };
  const std::string picture = picture_bytes(1u << 20);
  const Case cases[] = {
      {"nobody owns the clipboard", std::nullopt, false},
      {"the owner offers text only", testing::OwnerPlan{.format = "UTF8_STRING", .bytes = "text"}, false},
      {"the owner never answers", testing::OwnerPlan{.format = "image/png", .bytes = picture, .silent = true}, true},
      {"the owner stops part-way",
       testing::OwnerPlan{.format = "image/png", .bytes = picture, .part = 64 * 1024, .stop_after_parts = 3}, true},
  };
  constexpr Clipboard::Limit kLimit{300};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GtkBackend backend;
    backend.nobody_owns();
    std::optional<testing::SelectionOwner> owner;
    if (c.owner) owner.emplace(*c.owner);
    const auto began = std::chrono::steady_clock::now();
    auto bytes = std::async(std::launch::async, [&] { return backend.clipboard->read_bytes(kPngFormat, kLimit); });
    ASSERT_TRUE(testing::run_until(*backend.loop, [&] { return bytes.wait_for(0s) == std::future_status::ready; }, 20s));
    const auto took = std::chrono::steady_clock::now() - began;
    auto answer = bytes.get();
    EXPECT_EQ(!answer, c.fails) << (answer ? "none or bytes" : answer.error());
    if (answer) {
      EXPECT_EQ(*answer, std::nullopt);
    }
    EXPECT_LT(took, 5s);
  }
}

// The program's end must not wait for a read that is waiting for another program.
TEST(GtkClipboard, AWorkersReadEndsWhenTheClipboardGoesAway) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  GtkBackend backend;
  testing::SelectionOwner owner({.format = "image/png", .bytes = "png", .silent = true});
  ASSERT_TRUE(owner.owns());
  const auto began = std::chrono::steady_clock::now();
  auto bytes = std::async(std::launch::async, [&] { return backend.clipboard->read_bytes(kPngFormat, 30s); });
  ASSERT_TRUE(testing::run_until(*backend.loop, [&] { return owner.requests() > 0; })) << "the read never asked";
  backend.clipboard.reset();
  const bool ended = bytes.wait_for(5s) == std::future_status::ready;
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "the read held the test's thread";
  ASSERT_TRUE(ended) << "the read went on after its clipboard was gone";
  EXPECT_FALSE(bytes.get());
}

}  // namespace
}  // namespace tovenix::platform
