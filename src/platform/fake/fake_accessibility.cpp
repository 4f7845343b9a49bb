/*
 * Serves accessible element trees from descriptions the test has stored per window. Opening a
 * window copies its description into a tree of its own, which hands out ids as the reader expands
 * elements and makes scrollers for elements that have bars. The window table, the counters and the
 * gate for slow reads sit in the service under one mutex, while each set of scroll bars has its
 * own mutex and stays shared with the test. Trees call back into the service when they read and
 * when they are destroyed, so the service must outlive them.
 */
#include "platform/fake/fake_accessibility.h"

#include <algorithm>
#include <utility>

namespace tovenix::platform::fake {
namespace {

class FakeScroller final : public ElementScroller {
 public:
  explicit FakeScroller(std::shared_ptr<FakeScrollBars> bars) : bars_(std::move(bars)) {}
  bool scrolls(bool vertical) const override {
    std::lock_guard lock(bars_->mutex);
    return (vertical ? bars_->vertical : bars_->horizontal).has_value();
  }
  Result<ScrollPosition> position(bool vertical) override {
    std::lock_guard lock(bars_->mutex);
    const auto& bar = vertical ? bars_->vertical : bars_->horizontal;
    if (bars_->unreadable || !bar) return fail("the scroll bar cannot be read");
    return *bar;
  }
  Status scroll_to(bool vertical, double value) override {
    std::lock_guard lock(bars_->mutex);
    auto& bar = vertical ? bars_->vertical : bars_->horizontal;
    if (bars_->unreadable || !bar) return fail("the scroll bar cannot be moved");
    // The value is recorded as asked, before the clamp: with a range of 0 to 100, a request for
    // 130 leaves 130 in `moves` and 100 as the position.
    bars_->moves.push_back(value);
    bar->value = std::clamp(value, bar->minimum, bar->maximum);
    return {};
  }

 private:
  std::shared_ptr<FakeScrollBars> bars_;
};

}  // namespace

// One reading of a snapshot of the window's tree. Ids are positions in the table of elements handed
// out so far; the window's element is 0.
class FakeElementTree final : public ElementTree {
 public:
  FakeElementTree(FakeAccessibility& owner, FakeElement root) : owner_(owner), root_(std::move(root)) {
    // The table's pointers lead into root_, which is const and lives as long as the tree, so they
    // stay valid.
    handed_out_.push_back(&root_);
  }
  ~FakeElementTree() override { owner_.tree_closed(); }

  Result<ElementNode> window_element() override { return node_of(0); }

  Result<ElementNode> expand(ElementId id) override {
    // Id 0 is refused here because the window's own element is read through window_element.
    if (id == 0 || id >= handed_out_.size()) return fail("no such element");
    return node_of(id);
  }

  Result<std::unique_ptr<ElementScroller>> scroller(ElementId id) override {
    if (id >= handed_out_.size()) return fail("no such element");
    const FakeElement& element = *handed_out_[id];
    if (element.scroll_denied) return fail("access denied");
    // A null scroller means the element has no bars, which is not an error.
    if (!element.scroll) return std::unique_ptr<ElementScroller>();
    return std::unique_ptr<ElementScroller>(std::make_unique<FakeScroller>(element.scroll));
  }

 private:
  ElementInfo info_of(ElementId id) const {
    const FakeElement& e = *handed_out_[id];
    return ElementInfo{id, e.bounds, e.process_id, e.control};
  }

  Result<ElementNode> node_of(ElementId id) {
    const FakeElement& element = *handed_out_[id];
    // The wait comes before the failure check, so a slow element can still fail once it is
    // released.
    owner_.wait_if_slow(element);
    if (element.read_fails) return fail("the element is gone");
    ElementNode node{info_of(id), std::nullopt};
    if (element.children_unreadable) return node;
    // An empty list says the element has no children; the return above leaves the list absent,
    // because they could not be read.
    node.children.emplace();
    for (const FakeElement& child : element.children) {
      // Each reading appends the children again: a window with two children gives ids 1 and 2 at
      // first, then 3 and 4 when read once more. Earlier ids keep working.
      handed_out_.push_back(&child);
      node.children->push_back(info_of(static_cast<ElementId>(handed_out_.size() - 1)));
    }
    return node;
  }

  FakeAccessibility& owner_;
  const FakeElement root_;
  std::vector<const FakeElement*> handed_out_;
};

void FakeAccessibility::set_window(std::uint64_t window, FakeElement root) {
  std::lock_guard lock(mutex_);
  windows_[window] = std::move(root);
}

void FakeAccessibility::deny_process(std::int32_t process_id) {
  std::lock_guard lock(mutex_);
  denied_.insert(process_id);
}

void FakeAccessibility::release_slow() {
  {
    std::lock_guard lock(mutex_);
    slow_released_ = true;
  }
  released_.notify_all();
}

std::size_t FakeAccessibility::trees_alive() const {
  std::lock_guard lock(mutex_);
  return trees_alive_;
}

std::size_t FakeAccessibility::trees_opened() const {
  std::lock_guard lock(mutex_);
  return trees_opened_;
}

std::size_t FakeAccessibility::slow_waiting() const {
  std::lock_guard lock(mutex_);
  return slow_waiting_;
}

std::optional<WindowQuery> FakeAccessibility::last_query() const {
  std::lock_guard lock(mutex_);
  return last_query_;
}

bool FakeAccessibility::process_access_denied(std::int32_t process_id) {
  std::lock_guard lock(mutex_);
  return denied_.contains(process_id);
}

Result<std::unique_ptr<ElementTree>> FakeAccessibility::open_window(const WindowQuery& query) {
  FakeElement root;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so a query that fails is remembered too.
    last_query_ = query;
    auto found = windows_.find(query.window);
    if (found == windows_.end()) return fail("the window has no accessible elements");
    // The copy fixes the tree's shape against later set_window calls, but its scroll pointers
    // still lead to the test's bars.
    root = found->second;
    ++trees_alive_;
    ++trees_opened_;
  }
  return std::make_unique<FakeElementTree>(*this, std::move(root));
}

// A hung provider: the read ignores the query's deadline, as a provider that never answers would if
// the service did not cut it off.
void FakeAccessibility::wait_if_slow(const FakeElement& element) {
  if (!element.slow) return;
  std::unique_lock lock(mutex_);
  ++slow_waiting_;
  // Waiting gives up the mutex, so release_slow and the counters stay usable meanwhile. The flag
  // stays set, so later slow reads pass straight through.
  released_.wait(lock, [this] { return slow_released_; });
  --slow_waiting_;
}

void FakeAccessibility::tree_closed() {
  std::lock_guard lock(mutex_);
  --trees_alive_;
}

}  // namespace tovenix::platform::fake
