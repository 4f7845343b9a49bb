// The AT-SPI accessibility backend: which elements count as controls, the access test, and (on a
// desktop with an accessibility bus: run under scripts/desktop) a GTK window's elements read over the
// bus, including a provider that does not answer.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_element_tree.h"
#include "platform/linux/gtk_session.h"

#include "atspi_gtk_window.h"
#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;
using linux::ElementKind;

// Role and state numbers as the accessibility bus carries them.
constexpr std::uint32_t kRoleFiller = 20, kRoleFrame = 23, kRolePanel = 39, kRolePushButton = 43,
                        kRoleUnknown = 67, kRoleSection = 85;
constexpr std::uint32_t kShowing = 1u << 25, kVisible = 1u << 30;

TEST(AtspiElementKinds, ShownElementsAreControlsUnlessTheyOnlyArrangeOthers) {
  using States = std::array<std::uint32_t, 2>;
  const States shown{kShowing | kVisible, 0};
  struct Case {
    std::optional<std::uint32_t> role;
    std::optional<States> states;
    ElementKind kind;
  } cases[] = {
      {kRolePushButton, shown, ElementKind::Control},
      {kRoleFrame, shown, ElementKind::Control},
      {kRoleFiller, shown, ElementKind::PassThrough},
      {kRolePanel, shown, ElementKind::PassThrough},
      {kRoleSection, shown, ElementKind::PassThrough},
      {kRoleUnknown, shown, ElementKind::PassThrough},
      {kRolePushButton, States{kShowing, 0}, ElementKind::Hidden},
      {kRolePushButton, States{kVisible, 0}, ElementKind::Hidden},
      {kRolePanel, States{0, kShowing | kVisible}, ElementKind::Hidden},  // bits of the second word
      {std::nullopt, shown, ElementKind::Hidden},
      {kRolePushButton, std::nullopt, ElementKind::Hidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linux::classify_element(c.role, c.states), c.kind) << c.role.value_or(0);
  }
}

TEST(AtspiAccessDenied, OnlyAProcessOfAUserWeHaveNoRightsOverIsDenied) {
  Platform platform;
  auto service = linux::make_accessibility(platform);
  ASSERT_TRUE(service);
  EXPECT_FALSE(service->process_access_denied(getpid()));
  EXPECT_FALSE(service->process_access_denied(0));
  EXPECT_FALSE(service->process_access_denied(-5));
  EXPECT_FALSE(service->process_access_denied(INT_MAX));  // no such process

  if (geteuid() != 0) {
    struct stat init {};
    if (stat("/proc/1", &init) == 0 && init.st_uid != geteuid()) {
      EXPECT_TRUE(service->process_access_denied(1));
    }
    return;
  }
  // As root every process is ours to look at: look from a child that has given up its rights.
  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(service->process_access_denied(parent) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A GTK window of this process with a button in a box, read over the bus from a worker thread while
// the main loop answers for GTK.
class AtspiDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    if (!linux::ensure_gtk()) GTEST_SKIP() << "GTK cannot open the display";
    service_ = linux::make_accessibility(platform_);
    window_ = std::make_unique<testing::GtkButtonWindow>();
    ASSERT_TRUE(testing::run_until(loop_, [&] { return window_->shown(); }));
  }

  // Call on the main thread: the window's frame comes from GDK, whose X error traps belong to the
  // thread that runs the main loop (one read from a worker interleaves its trap with GTK's own).
  WindowQuery query(std::chrono::milliseconds budget) const {
    WindowQuery q;
    q.process_id = getpid();
    q.frame = window_->frame();
    q.deadline = std::chrono::steady_clock::now() + budget;
    return q;
  }

  // Runs `read` on a worker while the main loop runs, and gives its result.
  template <class F>
  auto off_main(F read) -> decltype(read()) {
    auto result = std::async(std::launch::async, std::move(read));
    EXPECT_TRUE(testing::run_until(
        loop_, [&] { return result.wait_for(0s) == std::future_status::ready; }, 20s));
    return result.get();
  }

  // The window's element with its children, once GTK has published the window (it does so
  // asynchronously after the window appears). Skips the test when no accessibility bus is reachable.
  // The window's element once its children are there and, on a loaded machine where the window manager
  // places the window late, once the widgets named by `placed` stand among them where the window shows
  // them now.
  std::optional<ElementNode> window_node(std::unique_ptr<ElementTree>& tree,
                                         std::function<std::vector<ElementBounds>()> placed = {}) {
    std::string last_error;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < give_up) {
      const WindowQuery q = query(2s);
      auto opened = off_main([&] { return service_->open_window(q); });
      if (opened) {
        tree = std::move(*opened);
        auto node = off_main([&] { return tree->window_element(); });
        if (node && node->children && !node->children->empty()) {
          if (!placed || holds_all(*node->children, placed())) return *node;
          last_error = "the window's children are not yet where the window shows them";
        } else {
          last_error = node ? "the window has no children yet" : node.error();
        }
      } else {
        last_error = opened.error();
        if (last_error.starts_with(linux::kNoAccessibilityBus)) {
          skipped_ = "no AT-SPI bus (install at-spi2-core; scripts/desktop provides a session bus): " + last_error;
          return std::nullopt;
        }
      }
      testing::run_for(loop_, 100ms);
    }
    ADD_FAILURE() << "the window's elements were not found: " << last_error;
    return std::nullopt;
  }

  static bool holds_all(const std::vector<ElementInfo>& children, const std::vector<ElementBounds>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const ElementBounds& bounds) {
      return std::any_of(children.begin(), children.end(), [&](const ElementInfo& child) { return child.bounds == bounds; });
    });
  }

  linux::GlibMainLoop loop_;
  Platform platform_;
  std::unique_ptr<Accessibility> service_;
  std::unique_ptr<testing::GtkButtonWindow> window_;
  std::string skipped_;
};

TEST_F(AtspiDesktop, FindsTheWindowAndItsButtonThroughTheBoxAroundIt) {
  std::unique_ptr<ElementTree> tree;
  const std::optional<ElementNode> node = window_node(tree, [&] { return std::vector<ElementBounds>{window_->button()}; });
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  ASSERT_TRUE(node);

  EXPECT_EQ(node->element.process_id, getpid());
  EXPECT_TRUE(node->element.control);
  ASSERT_TRUE(node->element.bounds);
  const ElementBounds frame = window_->frame();
  EXPECT_LT(node->element.bounds->left, frame.right);
  EXPECT_GT(node->element.bounds->right, frame.left);

  // The box is a layout container: the button stands in its place among the window's children.
  const ElementBounds button = window_->button();
  std::optional<ElementInfo> found;
  for (const ElementInfo& child : *node->children) {
    if (child.bounds == button) found = child;
  }
  ASSERT_TRUE(found) << "button at " << button.left << "," << button.top << " " << button.right << ","
                     << button.bottom << " not among " << node->children->size() << " children";
  EXPECT_TRUE(found->control);
  EXPECT_EQ(found->process_id, getpid());

  auto expanded = off_main([&] { return tree->expand(found->id); });
  ASSERT_TRUE(expanded) << expanded.error();
  EXPECT_EQ(expanded->element.bounds, button);
  EXPECT_TRUE(expanded->element.control);
  EXPECT_FALSE(tree->expand(9999));
}

// The pane shows its vertical scroll bar to the bus: its position is read in the bar's units (pixels
// for GTK), and moving it scrolls the pane. The button has no scroll bars.
TEST_F(AtspiDesktop, APanesScrollBarIsReadAndMoved) {
  std::unique_ptr<ElementTree> tree;
  const std::optional<ElementNode> node = window_node(tree, [&] {
    return std::vector<ElementBounds>{window_->pane(), window_->button()};
  });
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  ASSERT_TRUE(node);
  const ElementBounds pane = window_->pane(), button = window_->button();
  std::optional<ElementId> pane_id, button_id;
  for (const ElementInfo& child : *node->children) {
    if (child.bounds == pane) pane_id = child.id;
    if (child.bounds == button) button_id = child.id;
  }
  ASSERT_TRUE(pane_id && button_id) << node->children->size() << " children";

  auto none = off_main([&] { return tree->scroller(*button_id); });
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, nullptr);

  auto scroller = off_main([&] { return tree->scroller(*pane_id); });
  ASSERT_TRUE(scroller) << scroller.error();
  ASSERT_NE(*scroller, nullptr);
  ElementScroller& bars = **scroller;
  EXPECT_TRUE(bars.scrolls(true));
  EXPECT_FALSE(bars.scrolls(false));
  auto start = off_main([&] { return bars.position(true); });
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->value, 0);
  EXPECT_GT(start->maximum, start->minimum + 1000);
  // The bar's length in physical pixels, its values in GTK's (at GDK_SCALE=2 each is two physical ones).
  EXPECT_GT(start->bar_length, 60 * window_->scale());
  EXPECT_LE(start->bar_length, pane.bottom - pane.top);
  EXPECT_EQ(start->app_scale, window_->scale());

  auto moved = off_main([&] { return bars.scroll_to(true, 300); });
  ASSERT_TRUE(moved) << moved.error();
  ASSERT_TRUE(testing::run_until(loop_, [&] { return window_->pane_scroll() == 300; }, 5s));
  auto after = off_main([&] { return bars.position(true); });
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->value, 300);
  EXPECT_FALSE(off_main([&] { return bars.position(false); }));
}

TEST_F(AtspiDesktop, AProcessWithoutElementsIsNotFound) {
  std::unique_ptr<ElementTree> tree;
  (void)window_node(tree);  // the bus and the registry are up
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  WindowQuery q = query(2s);
  q.process_id = getppid();
  auto opened = off_main([&] { return service_->open_window(q); });
  EXPECT_FALSE(opened);
}

// While the main loop does not run, GTK cannot answer: the reading gives up at its deadline instead of
// waiting for an answer. How soon after the deadline depends on the machine's load, so the upper limit
// only tells a reading that waited for an answer (D-Bus's own time-out is 25 s) from one that gave up.
TEST_F(AtspiDesktop, AProviderThatDoesNotAnswerCostsNoMoreThanTheBudget) {
  std::unique_ptr<ElementTree> tree;
  (void)window_node(tree);
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  const auto started = std::chrono::steady_clock::now();
  auto stuck = service_->open_window(query(300ms));
  const auto spent = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(stuck);
  EXPECT_GE(spent, 300ms);
  EXPECT_LT(spent, 20s);
}

}  // namespace
}  // namespace tovenix::platform
