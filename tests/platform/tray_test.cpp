// The tray's behaviour, the same for the in-memory tray and the AppIndicator backend (which needs a
// display and a session bus: run under scripts/desktop, where no tray host shows the icon).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/linux/indicator_tray.h"
#include "support/test_env.h"
#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

// Runs one set of typed tests against two tray backends, each wrapped in a struct with the same
// small interface, so the fixture can build either without knowing which. The tests share one
// menu, whose handler appends the id of a picked item to a vector the test owns. Two untyped tests
// follow for what a single backend lets a test see: simulated clicks on the fake, and picture
// files on disk for the indicator.
TrayImage solid_picture(int size) {
  // Four bytes a pixel: size 16 gives 16 * 16 * 4 = 1024 bytes. The cast comes first so that the
  // whole product is computed in std::size_t rather than int.
  TrayImage image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 200)};
  return image;
}

// The handler keeps the raw pointer, so the vector must stay alive for as long as an item can be
// clicked.
TraySpec spec_with(std::vector<std::string>* picked) {
  TraySpec spec;
  spec.id = "menu";
  spec.tooltip = "Tovenix";
  spec.image = solid_picture(16);
  // The tests lean on these starting states: "restore-pin" is disabled, "capture" has an
  // accelerator and "quit" has none.
  spec.menu = {
      TrayMenuEntry::item("capture", "Capture", true, parse_key_combination("Alt+1").value()),
      TrayMenuEntry::item("restore-pin", "Restore Last Pin", false),
      TrayMenuEntry::make_separator(),
      TrayMenuEntry::item("quit", "Quit Tovenix", true),
  };
  spec.on_item = [picked](const std::string& id) { picked->push_back(id); };
  return spec;
}

struct FakeTrayBackend {
  static constexpr const char* kName = "Fake";
  static bool available() { return true; }
  fake::FakeTray tray;
  Tray& service() { return tray; }
};

struct IndicatorTrayBackend {
  static constexpr const char* kName = "Indicator";
  static bool available() { return testing::have_display(); }
  IndicatorTrayBackend() {
    // The pictures go to a private temporary folder of this test.
    auto folders = std::make_unique<fake::FakeFolders>();
    // Set before the move below, which leaves this pointer empty.
    folders->paths.temp_root = temp.path();
    platform.folders = std::move(folders);
    tray = linux::make_tray(platform);
  }
  // Members are destroyed in reverse order: the tray goes first, while the platform it was made
  // from and the folder still exist.
  tovenix::testing::TempDir temp;
  Platform platform;
  std::unique_ptr<Tray> tray;
  Tray& service() { return *tray; }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

template <class Backend>
class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns with backend_ still null; GoogleTest then leaves out the test body, so
    // tray() does not dereference it.
    if (!Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    backend_ = std::make_unique<Backend>();
  }
  Tray& tray() { return backend_->service(); }
  std::unique_ptr<Backend> backend_;
  std::vector<std::string> picked_;
};

using Backends = ::testing::Types<FakeTrayBackend, IndicatorTrayBackend>;
TYPED_TEST_SUITE(TrayTest, Backends, BackendNames);

TYPED_TEST(TrayTest, TheIconIsCreatedOnceAndFoundByItsId) {
  EXPECT_FALSE(this->tray().has_icon("menu"));
  ASSERT_TRUE(this->tray().create(spec_with(&this->picked_)));
  EXPECT_TRUE(this->tray().has_icon("menu"));
  EXPECT_FALSE(this->tray().has_icon("other"));
  // The id is already taken, so a second create is refused.
  EXPECT_FALSE(this->tray().create(spec_with(&this->picked_)));
  EXPECT_GE(this->tray().small_icon_size(), 16);
}

TYPED_TEST(TrayTest, ItemsChangeByIdAndUnknownIdsFail) {
  ASSERT_TRUE(this->tray().create(spec_with(&this->picked_)));
  EXPECT_TRUE(this->tray().set_item_text("capture", "截图"));
  EXPECT_TRUE(this->tray().set_item_enabled("restore-pin", true));
  EXPECT_TRUE(this->tray().set_item_accelerator("capture", parse_key_combination("Ctrl+Shift+PrintScreen").value()));
  EXPECT_TRUE(this->tray().set_item_accelerator("capture", std::nullopt));
  // This item began without an accelerator, so one is added here, where "capture" had its own
  // replaced and then removed.
  EXPECT_TRUE(this->tray().set_item_accelerator("quit", parse_key_combination("Alt+F4").value()));
  EXPECT_FALSE(this->tray().set_item_text("nothing", "x"));
  EXPECT_FALSE(this->tray().set_item_enabled("nothing", true));
  EXPECT_FALSE(this->tray().set_item_accelerator("nothing", std::nullopt));
}

TYPED_TEST(TrayTest, ThePictureIsReplacedWhenWholeAndRefusedOtherwise) {
  TraySpec broken = spec_with(&this->picked_);
  // One byte short: 1023 where 16 x 16 needs 1024.
  broken.image.rgba.pop_back();
  EXPECT_FALSE(this->tray().create(std::move(broken)));
  // The same id works now, so the refused create must not have claimed it.
  ASSERT_TRUE(this->tray().create(spec_with(&this->picked_)));
  EXPECT_TRUE(this->tray().set_image("menu", solid_picture(48)));
  EXPECT_TRUE(this->tray().set_image("menu", solid_picture(20)));
  EXPECT_FALSE(this->tray().set_image("other", solid_picture(20)));
  EXPECT_FALSE(this->tray().set_image("menu", TrayImage{0, 0, {}}));
  // The buffer is complete here, so the refusal comes from the size alone.
  EXPECT_FALSE(this->tray().set_image("menu", solid_picture(2048)));
}

TEST(FakeTray, AClickOnAnEnabledItemReachesTheHandler) {
  fake::FakeTray tray;
  std::vector<std::string> picked;
  ASSERT_TRUE(tray.create(spec_with(&picked)));
  EXPECT_TRUE(tray.click("quit"));
  EXPECT_FALSE(tray.click("restore-pin"));
  EXPECT_FALSE(tray.click("missing"));
  // Comparing the whole vector also proves that the two refused clicks never reached the handler.
  EXPECT_EQ(picked, std::vector<std::string>{"quit"});
}

// The pictures AppIndicator is given are files: one at a time, in the private folder, each under a new
// name so a host never shows a stale picture it cached.
TEST(IndicatorTray, ThePictureIsOneFileUnderANewNameEachTime) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  IndicatorTrayBackend backend;
  std::vector<std::string> picked;
  ASSERT_TRUE(backend.tray->create(spec_with(&picked)));
  const auto folder = *backend.platform.folders->private_temp() / "tovenix-tray";
  // Reads the folder anew at each call. The iterator throws if the folder is missing, so the last
  // check needs it to outlast the tray.
  const auto files = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
    return found;
  };
  const auto first = files();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(backend.tray->set_image("menu", solid_picture(32)));
  const auto second = files();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0], second[0]);
  // Destroyed here, not at the end of the scope, so that the removal of its last picture can be
  // checked.
  backend.tray.reset();
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace tovenix::platform
