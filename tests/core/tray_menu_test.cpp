/*
 * Checks the tray at two levels. The first tests call plain functions that turn a shortcut set and
 * a language into menu entries, or an icon width into a picture. The fixture tests then create a
 * tray on the fake desktop, change the application's state or the small icon size, refresh, and
 * read the fake tray back. A refresh made off the main thread waits in the main loop, so the tests
 * that rely on one pump the loop themselves. Items must have been created before their texts or
 * states are read.
 */
#include "core/tray_menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/app_fixture.h"
#include "core/shortcuts.h"
#include "core/tray_picture.h"

namespace tovenix::core {
namespace {

using namespace std::chrono_literals;
using platform::TrayMenuEntry;
using testing::AppFixture;

// A menu entry reduced to plain values, with the accelerator as text, so that a whole expected
// menu can be written as a table of literals.
struct Row {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled;
  std::string accelerator;  // empty for none
};

// A separator becomes one fixed row whatever its other fields hold, so the tables check a
// separator's place and nothing else about it. An entry without an accelerator gives an empty
// text.
std::vector<Row> rows_of(const std::vector<TrayMenuEntry>& menu) {
  std::vector<Row> rows;
  for (const TrayMenuEntry& e : menu) {
    if (e.separator) {
      rows.push_back({"", "", true, ""});
      continue;
    }
    rows.push_back({e.id, e.text, e.enabled, e.accelerator ? platform::format_key_combination(*e.accelerator) : ""});
  }
  return rows;
}

void expect_rows(const std::vector<TrayMenuEntry>& menu, const std::vector<Row>& expected) {
  const auto rows = rows_of(menu);
  // A difference in length ends this helper before the loop could index past the shorter list. It
  // does not end the calling test, which goes on after the call.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].text, expected[i].text);
    EXPECT_EQ(rows[i].enabled, expected[i].enabled);
    EXPECT_EQ(rows[i].accelerator, expected[i].accelerator);
  }
}

TEST(TrayMenu, TheMenuAtCreationInEnglishWithTheRegisteredBindings) {
  ShortcutSet registered = make_default_shortcuts();
  // Index 2 is the binding of restore-pin and index 5 that of settings. With the defaults they
  // show Alt+2 and Alt+5, as in the Chinese table below. Here both entries keep their place and
  // lose just the accelerator, and settings stays enabled.
  registered.bindings[2] = std::nullopt;        // failed at start-up
  registered.bindings[5] = "Alt+NoSuchKey";     // the accelerator parser refuses it
  expect_rows(build_tray_menu(registered, UiLanguage::En),
              {
                  {"capture", "Capture", true, "Alt+1"},
                  {"pin", "Pin from Clipboard", true, "Alt+W"},
                  {"restore-pin", "Restore Last Pin", false, ""},
                  {"toggle-pins", "Hide All Pins", false, "Alt+3"},
                  {"close-all-pins", "Close All Pins", false, "Alt+4"},
                  {"", "", true, ""},
                  {"settings", "Settings…", true, ""},
                  {"toggle-shortcuts", "Disable Global Shortcuts", true, ""},
                  {"", "", true, ""},
                  {"user-guide", "User Guide", true, ""},
                  {"show-welcome-tour", "Show Welcome Tour", true, ""},
                  {"quit", "Quit Tovenix", true, ""},
              });
}

TEST(TrayMenu, TheMenuAtCreationInChinese) {
  expect_rows(build_tray_menu(make_default_shortcuts(), UiLanguage::ZhCn),
              {
                  {"capture", "截图", true, "Alt+1"},
                  {"pin", "从剪贴板贴图", true, "Alt+W"},
                  {"restore-pin", "恢复上一张贴图", false, "Alt+2"},
                  {"toggle-pins", "隐藏全部贴图", false, "Alt+3"},
                  {"close-all-pins", "关闭全部贴图", false, "Alt+4"},
                  {"", "", true, ""},
                  {"settings", "设置…", true, "Alt+5"},
                  {"toggle-shortcuts", "停用全局快捷键", true, ""},
                  {"", "", true, ""},
                  {"user-guide", "使用说明", true, ""},
                  {"show-welcome-tour", "显示欢迎引导", true, ""},
                  {"quit", "退出 Tovenix", true, ""},
              });
  // These two texts replace the usual ones while pins are hidden or shortcuts are paused, so the
  // menu at creation above does not show them.
  EXPECT_EQ(tray_label(TrayText::ShowPins, UiLanguage::ZhCn), "✓ 显示全部贴图");
  EXPECT_EQ(tray_label(TrayText::EnableShortcuts, UiLanguage::ZhCn), "✓ 启用全局快捷键");
}

TEST(TrayPicture, TheVariantFollowsTheSmallIconWidth) {
  // Pairs of small icon width and expected variant. The smallest picture at least as wide as the
  // icon is taken: 16 fits variant 0, while 17 already needs variant 1, which is 20 wide. Zero and
  // negative widths fall to variant 0, and widths beyond the largest picture, such as 480, stay at
  // variant 4.
  const std::vector<std::pair<int, int>> cases = {{-3, 0}, {0, 0}, {1, 0},  {16, 0}, {17, 1}, {20, 1}, {21, 2},
                                                  {24, 2}, {25, 3}, {32, 3}, {33, 4}, {40, 4}, {480, 4}};
  for (const auto& [width, variant] : cases) EXPECT_EQ(tray_icon_variant_for(width), variant) << width;
}

TEST(TrayPicture, EachSizeIsAWholePictureWithTransparentCornersAndOpaqueMiddle) {
  for (int size : kTrayVariantSizes) {
    const platform::TrayImage image = draw_tray_picture(size);
    ASSERT_TRUE(platform::is_whole_tray_image(image));
    EXPECT_EQ(image.width, size);
    // Pixels lie row by row, four bytes each with alpha last. For size 16 the middle pixel (8, 8)
    // has its alpha at (8 * 16 + 8) * 4 + 3 = 547. The assertion above comes first, so a picture
    // that is not whole is not indexed.
    const auto alpha = [&](int x, int y) { return image.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << size;
    EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
    EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
  }
}

class TrayTest : public AppFixture {
 protected:
  TrayTest() {
    // create() passes a language in, but refresh_tray_menu takes none. The fake system is set to
    // English so that the texts expected after a refresh are the English ones.
    desktop_.locale->ui_languages = {"en-US"};
    record_hints_and_notices();
  }
  void create(UiLanguage language = UiLanguage::En) {
    // A failed assertion leaves this helper alone: the test is marked as failed but its body
    // carries on.
    ASSERT_TRUE(create_tray(app_, make_default_shortcuts(), language));
  }
  platform::fake::FakeTray& tray() { return *desktop_.tray; }
  // The item found is dereferenced unchecked, here and in enabled(), so the id must belong to an
  // item of a tray already created.
  std::string text(std::string_view id) { return tray().item(id)->text; }
  bool enabled(std::string_view id) { return tray().item(id)->enabled; }
};

TEST_F(TrayTest, TheIconHasItsIdTooltipAndTheVariantOfTheSmallIconSize) {
  // The size has to be set before create(), because the picture is chosen during creation.
  tray().set_small_icon_size(24);
  create();
  EXPECT_EQ(tray().icon_id(), "menu");
  EXPECT_EQ(tray().tooltip(), "Tovenix");
  EXPECT_EQ(tray().image().width, 24);
  EXPECT_EQ(shown_tray_icon_variant(), 2);
  // The check right after creation finds the variant shown and changes nothing.
  EXPECT_EQ(tray().image_changes(), 0u);
  EXPECT_TRUE(log().empty());
}

TEST_F(TrayTest, AFailedCreationIsTheTraysError) {
  tray().fail_create("no tray for you");
  // The tray's own error text must come back unchanged, and no items may stay recorded, which is
  // what makes the refresh below harmless.
  EXPECT_EQ(create_tray(app_, make_default_shortcuts(), UiLanguage::En), Status(fail("no tray for you")));
  EXPECT_FALSE(tray_items_recorded(app_));
  refresh_tray_menu(app_);  // before the items exist: nothing to do, and no failure
}

TEST_F(TrayTest, EnabledStatesAndTextsFollowThePinsAndShortcuts) {
  create();
  refresh_tray_menu(app_);
  EXPECT_FALSE(enabled("restore-pin"));
  EXPECT_FALSE(enabled("toggle-pins"));
  EXPECT_FALSE(enabled("close-all-pins"));

  // The temporary from lock() ends with this statement, so the pin list is no longer held when the
  // refresh runs. One open pin enables hiding and closing; restoring depends on a closed pin,
  // which is set further down.
  app_.data.pins.pins.lock()->emplace_back().label = "pin-1";
  refresh_tray_menu(app_);
  EXPECT_FALSE(enabled("restore-pin"));
  EXPECT_TRUE(enabled("toggle-pins"));
  EXPECT_TRUE(enabled("close-all-pins"));

  app_.data.pins.restore.set(pins::ClosedPin{});
  app_.data.pins.pins_hidden = true;
  app_.data.core.shortcuts_paused = true;
  refresh_tray_menu(app_);
  EXPECT_TRUE(enabled("restore-pin"));
  EXPECT_EQ(text("toggle-pins"), "✓ Show All Pins");
  EXPECT_EQ(text("toggle-shortcuts"), "✓ Enable Global Shortcuts");

  // Both flags go back to show that a refresh derives the texts from the current state and can
  // undo an earlier change.
  app_.data.pins.pins_hidden = false;
  app_.data.core.shortcuts_paused = false;
  refresh_tray_menu(app_);
  EXPECT_EQ(text("toggle-pins"), "Hide All Pins");
  EXPECT_EQ(text("toggle-shortcuts"), "Disable Global Shortcuts");
  for (std::string_view id : {"capture", "pin", "settings", "toggle-shortcuts", "user-guide", "show-welcome-tour", "quit"}) {
    EXPECT_TRUE(enabled(id)) << id;
  }
}

TEST_F(TrayTest, AChangeOfLanguageChangesEveryTextButNoAccelerator) {
  create();
  app_.data.core.prefs.lock()->language = UiLanguage::ZhCn;
  refresh_tray_menu(app_);
  // The tray was created in English, so equality with a menu built afresh in Chinese proves that
  // the texts were replaced. Comparing whole entries covers the accelerators too.
  auto expected = build_tray_menu(make_default_shortcuts(), UiLanguage::ZhCn);
  EXPECT_EQ(tray().menu(), expected);
}

TEST_F(TrayTest, ARefreshFromAnotherThreadIsMadeOnTheMainThread) {
  create();
  app_.data.core.shortcuts_paused = true;
  std::thread([&] { refresh_tray_menu(app_); }).join();
  // The other thread has been joined, so its refresh call has returned, yet the old text is still
  // there: the call just queued the work, and pump() carries it out.
  EXPECT_EQ(text("toggle-shortcuts"), "Disable Global Shortcuts");
  desktop_.main_loop->pump();
  EXPECT_EQ(text("toggle-shortcuts"), "✓ Enable Global Shortcuts");
}

TEST_F(TrayTest, TheIconFollowsTheSmallIconSizeAndRetriesAfterAFailure) {
  create();
  ASSERT_EQ(tray().image().width, 16);
  tray().set_small_icon_size(20);
  refresh_tray_icon(app_);
  EXPECT_EQ(tray().image().width, 20);
  refresh_tray_icon(app_);
  // The count does not include the picture set at creation. The first refresh changed 16 to 20 and
  // the second found the right variant shown, so one change remains.
  EXPECT_EQ(tray().image_changes(), 1u);

  tray().set_small_icon_size(40);
  tray().fail_image_changes("the host went away");
  refresh_tray_icon(app_);
  // A failed change forgets the shown variant. If the old or the wanted one were kept, a later
  // refresh could take the icon for up to date and not try again.
  EXPECT_EQ(shown_tray_icon_variant(), kUnknownTrayVariant);
  tray().fail_image_changes(std::nullopt);
  refresh_tray_icon(app_);
  // A 40 wide icon takes the largest picture, which is 48 wide.
  EXPECT_EQ(tray().image().width, 48);
  EXPECT_EQ(shown_tray_icon_variant(), 4);
  EXPECT_TRUE(log().empty());
}

TEST_F(TrayTest, TheRefresherPicksUpASizeChangeOnItsOwn) {
  create();
  tray().set_small_icon_size(32);
  // The refresher hands the change to the main thread: play the main loop until it arrives.
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  // The test makes no refresh call of its own, so the new width has to come from the refresher.
  // The deadline turns a refresher that does nothing into a failed expectation instead of a hang.
  while (tray().image().width != 32 && std::chrono::steady_clock::now() < give_up) {
    desktop_.main_loop->pump();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(tray().image().width, 32);
}

TEST_F(TrayTest, MenuItemsRunTheirActions) {
  services_.trigger_capture = [this](App&) { calls_.add("capture"); };
  services_.show_user_guide_window_on_main = [this](App&, std::optional<std::string> source) {
    calls_.add(source ? "guide from " + *source : "guide");
  };
  services_.show_tour_window_on_main = [this](App&) { calls_.add("tour"); };
  create();
  app_.data.core.shortcuts.set(make_default_shortcuts());
  EXPECT_TRUE(tray().click("capture"));
  EXPECT_TRUE(tray().click("user-guide"));
  EXPECT_TRUE(tray().click("show-welcome-tour"));
  EXPECT_TRUE(tray().click("toggle-shortcuts"));
  // Ids are matched exactly: neither the capitalised id nor the empty one runs an action, so the
  // recorded calls hold a single capture.
  on_tray_menu_event(app_, "Capture");
  on_tray_menu_event(app_, "");
  EXPECT_EQ(calls_.taken(), (std::vector<std::string>{"capture", "guide", "tour"}));
  EXPECT_TRUE(app_.data.core.shortcuts_paused);
  // The test does not refresh here; the toggle action brings the menu text up to date itself.
  EXPECT_EQ(text("toggle-shortcuts"), "✓ Enable Global Shortcuts");
  EXPECT_FALSE(tray().click("restore-pin"));  // disabled
}

TEST_F(TrayTest, QuitEndsTheLoopWithCodeZeroAndTwoLinesOfOneRound) {
  create();
  // This uses up round 1, so the quit click takes round 2 and both of its own lines must carry
  // that number.
  app_.next_round();
  EXPECT_TRUE(tray().click("quit"));
  EXPECT_TRUE(app_.quitting);
  EXPECT_EQ(desktop_.main_loop->quit_code(), 0);
  // The exit-requested line stands between the two because the exit request is handled while the
  // quit action is still running, before it logs its last line.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       R"({"event":"quit","round":2,"stage":"received"})",
                       R"({"event":"quit","stage":"exit-requested","blocked":false,"code":0})",
                       R"({"event":"quit","round":2,"stage":"requested"})",
                   }));
}

TEST_F(TrayTest, AcceleratorsChangeAndClear) {
  create();
  EXPECT_TRUE(set_tray_item_accelerator(app_, "settings", std::string("Ctrl+Shift+S")));
  EXPECT_EQ(platform::format_key_combination(*tray().item("settings")->accelerator), "Ctrl+Shift+S");
  // No key follows the plus sign, so the text does not parse. The item then loses its accelerator
  // and the call still succeeds; failure is reported for an unknown id, as in the last line.
  EXPECT_TRUE(set_tray_item_accelerator(app_, "settings", std::string("Ctrl+")));
  EXPECT_EQ(tray().item("settings")->accelerator, std::nullopt);
  EXPECT_TRUE(set_tray_item_accelerator(app_, "capture", std::nullopt));
  EXPECT_EQ(tray().item("capture")->accelerator, std::nullopt);
  EXPECT_FALSE(set_tray_item_accelerator(app_, "no-such-item", std::string("Alt+1")));
}

}  // namespace
}  // namespace tovenix::core
