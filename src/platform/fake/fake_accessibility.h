#pragma once
// Accessible element trees the test builds: one per window id, with elements that can fail to be
// read, hide their children, or keep the reader waiting (a provider that hangs) until the test lets
// them go.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/accessibility.h"

namespace tovenix::platform::fake {

// A scrolling element's bars as the test sets them up; the element and the test share them, so the
// test sees where automatic scrolling moved the view, and can break the bars (a closed window).
struct FakeScrollBars {
  std::mutex mutex;
  std::optional<ScrollPosition> vertical, horizontal;
  bool unreadable = false;  // reading the position fails
  std::vector<double> moves;  // every value scroll_to asked for, in order
};

struct FakeElement {
  std::optional<ElementBounds> bounds{};
  std::optional<std::int32_t> process_id{};
  bool control = true;
  std::vector<FakeElement> children{};
  bool children_unreadable = false;  // its node comes without children
  bool read_fails = false;           // reading its node fails
  bool slow = false;                 // reading its node waits until release_slow()
  std::shared_ptr<FakeScrollBars> scroll{};  // none: the element has no scroll bars
  bool scroll_denied = false;              // reading its scroll bars fails
};

class FakeAccessibility final : public Accessibility {
 public:
  // The tree of a window; open_window fails for a window without one.
  void set_window(std::uint64_t window, FakeElement root);
  void deny_process(std::int32_t process_id);
  // Lets every slow read go on, now and later.
  void release_slow();

  // Trees handed out and not yet destroyed, and all handed out so far.
  std::size_t trees_alive() const;
  std::size_t trees_opened() const;
  // Slow reads waiting now.
  std::size_t slow_waiting() const;
  std::optional<WindowQuery> last_query() const;

  bool process_access_denied(std::int32_t process_id) override;
  Result<std::unique_ptr<ElementTree>> open_window(const WindowQuery& query) override;

 private:
  friend class FakeElementTree;
  void wait_if_slow(const FakeElement& element);
  void tree_closed();

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::uint64_t, FakeElement> windows_;
  std::set<std::int32_t> denied_;
  bool slow_released_ = false;
  std::size_t trees_alive_ = 0;
  std::size_t trees_opened_ = 0;
  std::size_t slow_waiting_ = 0;
  std::optional<WindowQuery> last_query_;
};

}  // namespace tovenix::platform::fake
