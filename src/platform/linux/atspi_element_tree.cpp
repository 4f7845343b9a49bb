/*
 * Finds the accessible frame that belongs to one window and hands out its elements level by level.
 * open_atspi_window goes from the registry to the applications, keeps those of the wanted process,
 * and lets best_frame choose a top-level frame and its scale. The tree built from it reads
 * children in batches, and ids are positions in its growing list of references, so an element can
 * be expanded only after it has been listed. Element readings share the query's deadline and fail
 * as a whole when it passes, while scrolling runs on a short budget of its own.
 */
#include "platform/linux/atspi_element_tree.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.h"

namespace tovenix::platform::linux {
namespace {

using Clock = std::chrono::steady_clock;

// How many layout containers deep a children list looks, and how many elements one list may read.
constexpr int kMaxPassThroughDepth = 8;
constexpr std::size_t kReadsPerChildAllowed = 4;

constexpr const char* kTimedOut = "the accessibility service did not answer in time";

// A path is unique only within one program's connection, so it takes both parts to address an
// element.
struct ObjectRef {
  std::string bus_name;
  std::string path;
};

// What one reading of an element gives.
struct Props {
  std::optional<std::uint32_t> role;
  std::optional<std::array<std::uint32_t, 2>> states;
  std::optional<ElementBounds> bounds;
  // One answer out of three is enough to show that the element still exists; expand() treats none
  // at all as gone.
  bool readable() const { return role || states || bounds; }
};

// States are numbered across two 32-bit words: state 40 is bit 8 of word 1. The range check comes
// first because a larger number would index past the array.
bool has_state(const std::array<std::uint32_t, 2>& states, AtspiStateType state) {
  const auto bit = static_cast<unsigned>(state);
  return bit < 64 && (states[bit / 32] >> (bit % 32)) & 1u;
}

// A role that is not listed counts as a control, so an unfamiliar kind of element is shown itself
// rather than replaced by its children.
bool is_layout_role(std::uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_INVALID:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_REDUNDANT_OBJECT:
    case ATSPI_ROLE_UNKNOWN:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_GLASS_PANE:
      return true;
    default:
      return false;
  }
}

// Reads a list of (bus name, path) pairs. Entries with an empty name or the null path refer to no
// element and are dropped, so the result can be shorter than the reply's list.
std::vector<ObjectRef> refs_in(GVariant* reply) {
  std::vector<ObjectRef> refs;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(so))", &iter);
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  // "&s" and "&o" borrow from the reply; push_back copies them into strings, so the result may
  // outlive it.
  while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
    if (*name && std::string_view(path) != ATSPI_DBUS_PATH_NULL) refs.push_back({name, path});
  }
  g_variant_iter_free(iter);
  return refs;
}

// The reply gives a position and a size, while ElementBounds holds edges: 10, 20, 300, 40 becomes
// left 10, top 20, right 310, bottom 60.
ElementBounds bounds_in(GVariant* reply) {
  gint32 x = 0, y = 0, width = 0, height = 0;
  g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
  return {x, y, num::saturating_add(x, width), num::saturating_add(y, height)};
}

// Words the reply does not have stay 0, which reads as those states being off; words after the
// second are ignored.
std::array<std::uint32_t, 2> states_in(GVariant* reply) {
  std::array<std::uint32_t, 2> words{};
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(au)", &iter);
  guint32 word = 0;
  for (std::size_t i = 0; i < words.size() && g_variant_iter_next(iter, "u", &word); ++i) words[i] = word;
  g_variant_iter_free(iter);
  return words;
}

// A reading that ran into the deadline is cut short: some of its answers may be missing.
Status in_time(Deadline deadline) {
  // Only the clock decides. A batch that was fully answered but ended late fails too, while a call
  // that failed in good time just leaves its answer empty.
  if (Clock::now() >= deadline) return fail(kTimedOut);
  return {};
}

BusCall accessible_call(const ObjectRef& ref, const char* method, GVariant* parameters, const GVariantType* reply) {
  return {ref.bus_name, ref.path, ATSPI_DBUS_INTERFACE_ACCESSIBLE, method, parameters, reply};
}

// Sends three calls per element in one batch, so the wait is about that of the slowest answer and
// not the sum of all.
Result<std::vector<Props>> read_props(AtspiBus& bus, const std::vector<ObjectRef>& refs, Deadline deadline) {
  std::vector<BusCall> calls;
  for (const ObjectRef& ref : refs) {
    // The order of these three calls fixes where the answers are found below: element 2 has its
    // role at 6, its states at 7 and its extents at 8. A call added here changes that stride.
    calls.push_back(accessible_call(ref, "GetRole", nullptr, G_VARIANT_TYPE("(u)")));
    calls.push_back(accessible_call(ref, "GetState", nullptr, G_VARIANT_TYPE("(au)")));
    // Extents are asked for relative to the screen because best_frame compares them with the
    // window's frame.
    calls.push_back({ref.bus_name, ref.path, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                     g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), G_VARIANT_TYPE("((iiii))")});
  }
  auto answers = bus.call_all(std::move(calls), deadline);
  if (auto on_time = in_time(deadline); !on_time) return fail(on_time.error());
  std::vector<Props> props(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (const auto& role = answers[3 * i]) {
      guint32 value = 0;
      g_variant_get(role->get(), "(u)", &value);
      props[i].role = value;
    }
    if (const auto& states = answers[3 * i + 1]) props[i].states = states_in(states->get());
    if (const auto& extents = answers[3 * i + 2]) props[i].bounds = bounds_in(extents->get());
  }
  return props;
}

// Each element's children; none for an element whose children cannot be read.
Result<std::vector<std::optional<std::vector<ObjectRef>>>> read_children(AtspiBus& bus,
                                                                         const std::vector<ObjectRef>& refs,
                                                                         Deadline deadline) {
  std::vector<BusCall> calls;
  for (const ObjectRef& ref : refs) {
    calls.push_back(accessible_call(ref, "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))")));
  }
  auto answers = bus.call_all(std::move(calls), deadline);
  if (auto on_time = in_time(deadline); !on_time) return fail(on_time.error());
  std::vector<std::optional<std::vector<ObjectRef>>> children;
  for (const auto& answer : answers) {
    // An empty list means the element has no children, none means they could not be read. node_of
    // and open_atspi_window rely on the difference.
    children.push_back(answer ? std::optional(refs_in(answer->get())) : std::nullopt);
  }
  return children;
}

// A process id belongs to a bus connection, not to an element, so elements of one program share a
// name and cost a single question at most.
Result<std::vector<std::optional<std::int32_t>>> read_pids(AtspiBus& bus, const std::vector<ObjectRef>& refs,
                                                           Deadline deadline) {
  std::vector<std::string> names;
  for (const ObjectRef& ref : refs) names.push_back(ref.bus_name);
  auto pids = bus.process_ids(names, deadline);
  if (auto on_time = in_time(deadline); !on_time) return fail(on_time.error());
  return pids;
}

// Rectangles that only touch give 0. Both sides must be positive before multiplying: two
// rectangles 10 apart in both directions give -10 and -10, whose product would pass for an overlap
// of 100.
std::int64_t overlap(const ElementBounds& a, const ElementBounds& b) {
  const std::int64_t width = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t height = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// Edges in the wrong order count as no area, again so that two negative sides do not make a
// positive one.
std::int64_t area(const ElementBounds& b) {
  const std::int64_t width = std::int64_t{b.right} - b.left, height = std::int64_t{b.bottom} - b.top;
  return std::max<std::int64_t>(0, width) * std::max<std::int64_t>(0, height);
}

// ---- the toolkit's scale ----

// GTK 3 lays a window out at a whole-number scale (GDK_SCALE) and reports its elements' extents in its
// own pixels, the physical ones divided by that scale: a dialog at physical 1000,780 620x263 says
// 500,390 310x132 at a scale of 2. The scale is the program's own, not the desktop's (a program started
// without GDK_SCALE reports physical pixels on the same desktop), so it is read off the window itself:
// the factor that lays its frame element over its X11 frame. These are the factors tried.
constexpr int kMaxAppScale = 4;

std::int32_t times(std::int32_t v, int scale) {
  return num::saturate_int<std::int32_t>(std::int64_t{v} * scale);
}

// Scales the edges from the screen's origin, so position and size both grow: 500,390,810,522 at 2
// becomes 1000,780,1620,1044.
ElementBounds scaled(const ElementBounds& b, int scale) {
  return {times(b.left, scale), times(b.top, scale), times(b.right, scale), times(b.bottom, scale)};
}

std::optional<ElementBounds> scaled(const std::optional<ElementBounds>& b, int scale) {
  if (!b) return std::nullopt;
  return scaled(*b, scale);
}

// The scale that makes an element as wide and as tall as the window, for a frame that lies elsewhere.
int scale_by_size(const ElementBounds& element, const ElementBounds& window) {
  // The subtraction is done in double, since edges at the far ends of the integer range would
  // overflow it.
  const double width = double(element.right) - element.left, height = double(element.bottom) - element.top;
  // An element without a size gives no ratio to divide by, so its extents are taken as they are.
  if (!(width > 0) || !(height > 0)) return 1;
  // Averages the two ratios to even out rounding: 310x132 in a 620x263 window gives 2 and about
  // 1.99, which rounds to 2.
  const double ratio = (double(window.right - window.left) / width + double(window.bottom - window.top) / height) / 2;
  // A ratio of 0.3 rounds to 0 and is raised to 1; one of 6 is lowered to 4.
  return std::clamp(static_cast<int>(std::lround(ratio)), 1, kMaxAppScale);
}

// ---- scroll bars ----

constexpr const char* kValueInterface = "org.a11y.atspi.Value";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// Scrolling may come long after the tree was opened, when the query's deadline has passed, so it
// is timed from the moment of the request.
constexpr std::chrono::milliseconds kScrollCallBudget{500};

// The property comes wrapped in a variant, and unpacking it gives a new reference that must be
// dropped. A value of another type gives none, because reading it as a double is an error in GLib.
std::optional<double> double_in(GVariant* reply) {
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::optional<double> value;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_DOUBLE)) value = g_variant_get_double(inner);
  g_variant_unref(inner);
  return value;
}

// A scroll bar's position is its Value interface: the view's offset within the range the bar covers.
class AtspiScroller final : public ElementScroller {
 public:
  // The lengths are those of the bars along their own axis and are expected in physical pixels,
  // already multiplied by the scale. Sharing the bus lets the scroller outlive the tree that made
  // it.
  AtspiScroller(std::shared_ptr<AtspiBus> bus, int app_scale, std::optional<ObjectRef> vertical,
                std::int32_t vertical_length, std::optional<ObjectRef> horizontal, std::int32_t horizontal_length)
      : bus_(std::move(bus)),
        app_scale_(app_scale),
        vertical_(std::move(vertical)),
        horizontal_(std::move(horizontal)),
        vertical_length_(vertical_length),
        horizontal_length_(horizontal_length) {}

  bool scrolls(bool vertical) const override { return (vertical ? vertical_ : horizontal_).has_value(); }

  Result<ScrollPosition> position(bool vertical) override {
    const auto& bar = vertical ? vertical_ : horizontal_;
    if (!bar) return fail("no scroll bar along that axis");
    std::vector<BusCall> calls;
    // This order is what the indices below depend on: read[0] is the minimum, read[1] the maximum
    // and read[2] the current value.
    for (const char* property : {"MinimumValue", "MaximumValue", "CurrentValue"}) {
      calls.push_back({bar->bus_name, bar->path, kPropertiesInterface, "Get", g_variant_new("(ss)", kValueInterface, property),
                       G_VARIANT_TYPE("(v)")});
    }
    auto answers = bus_->call_all(std::move(calls), Clock::now() + kScrollCallBudget);
    std::optional<double> read[3];
    for (std::size_t i = 0; i < 3; ++i) {
      if (answers[i]) read[i] = double_in(answers[i]->get());
      // A position means nothing without its range, so one missing value fails the whole reading.
      if (!read[i]) return fail("the scroll bar's position cannot be read");
    }
    return ScrollPosition{*read[2], *read[0], *read[1], vertical ? vertical_length_ : horizontal_length_,
                          static_cast<double>(app_scale_)};
  }

  // `value` is in the bar's own units, the ones position() reports, and is passed on without a
  // range check. Success means that the Set call was answered; the resulting position is not read
  // back.
  Status scroll_to(bool vertical, double value) override {
    const auto& bar = vertical ? vertical_ : horizontal_;
    if (!bar) return fail("no scroll bar along that axis");
    std::vector<BusCall> calls;
    calls.push_back({bar->bus_name, bar->path, kPropertiesInterface, "Set",
                     g_variant_new("(ssv)", kValueInterface, "CurrentValue", g_variant_new_double(value)), G_VARIANT_TYPE("()")});
    auto answers = bus_->call_all(std::move(calls), Clock::now() + kScrollCallBudget);
    if (!answers.front()) return fail("the scroll bar did not move");
    return {};
  }

 private:
  std::shared_ptr<AtspiBus> bus_;
  int app_scale_;
  std::optional<ObjectRef> vertical_, horizontal_;
  std::int32_t vertical_length_ = 0, horizontal_length_ = 0;
};

// Ids index `refs_`, which only grows, so an id stays valid for the tree's life, and expanding an
// element twice gives its children new ids. `refs_` and `reads_left_` change during a reading
// without a lock, so one tree must not run two readings at once.
class AtspiElementTree final : public ElementTree {
 public:
  // `app_scale`: physical pixels per pixel of the extents the application reports.
  AtspiElementTree(std::shared_ptr<AtspiBus> bus, const WindowQuery& query, ObjectRef window, Props window_props,
                   int app_scale)
      : bus_(std::move(bus)), query_(query), window_props_(window_props), app_scale_(app_scale) {
    // The window must be the first entry: id 0 stands for it, and children are numbered from 1.
    refs_.push_back(std::move(window));
  }

  // Uses the properties read when the window was chosen, so only the process id and the children
  // are read here.
  Result<ElementNode> window_element() override { return node_of(0, window_props_); }

  Result<ElementNode> expand(ElementId id) override {
    // Id 0 is refused because window_element() serves the window.
    if (id == 0 || id >= refs_.size()) return fail("no such element");
    // Read again rather than remembered from the listing, since the element may have moved,
    // changed or vanished in the meantime.
    auto props = read_props(*bus_, {refs_[id]}, query_.deadline);
    if (!props) return fail(props.error());
    if (!props->front().readable()) return fail("the element is gone");
    return node_of(id, props->front());
  }

  // An element scrolls through the scroll bars among its direct children (a scrolled pane shows its
  // bars beside the content it scrolls).
  Result<std::unique_ptr<ElementScroller>> scroller(ElementId id) override {
    if (id >= refs_.size()) return fail("no such element");
    // One budget covers both readings below, so the children's reading shortens the time left for
    // their properties.
    const Deadline deadline = Clock::now() + kScrollCallBudget;
    auto children = read_children(*bus_, {refs_[id]}, deadline);
    if (!children) return fail(children.error());
    if (!children->front()) return fail("the element's children cannot be read");
    const std::vector<ObjectRef>& refs = *children->front();
    auto props = read_props(*bus_, refs, deadline);
    if (!props) return fail(props.error());
    std::optional<ObjectRef> vertical, horizontal;
    std::int32_t vertical_length = 0, horizontal_length = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const Props& p = (*props)[i];
      // A bar that is not showing, or whose role or states could not be read, cannot be used to
      // scroll.
      if (p.role != ATSPI_ROLE_SCROLL_BAR || !p.states || classify_element(p.role, p.states) == ElementKind::Hidden) continue;
      const std::optional<ElementBounds> bounds = scaled(p.bounds, app_scale_);
      const std::int32_t width = bounds ? bounds->right - bounds->left : 0;
      const std::int32_t height = bounds ? bounds->bottom - bounds->top : 0;
      // The first bar found for each direction wins. Its length is its extent along the scrolling
      // axis: a vertical bar of 15x400 at a scale of 2 has length 800. A bar without bounds still
      // scrolls, with length 0.
      if (has_state(*p.states, ATSPI_STATE_VERTICAL) && !vertical) {
        vertical = refs[i];
        vertical_length = height;
      } else if (has_state(*p.states, ATSPI_STATE_HORIZONTAL) && !horizontal) {
        horizontal = refs[i];
        horizontal_length = width;
      }
    }
    // A null scroller is a success that says the element has no bars; failures are kept for
    // readings that did not work.
    if (!vertical && !horizontal) return std::unique_ptr<ElementScroller>();
    return std::unique_ptr<ElementScroller>(
        std::make_unique<AtspiScroller>(bus_, app_scale_, std::move(vertical), vertical_length, std::move(horizontal),
                                        horizontal_length));
  }

 private:
  // Builds the node shared by window_element() and expand(): the element's own description, then
  // its children if they can be read.
  Result<ElementNode> node_of(ElementId id, const Props& props) {
    auto pid = read_pids(*bus_, {refs_[id]}, query_.deadline);
    if (!pid) return fail(pid.error());
    ElementNode node{info_of(id, props, pid->front()), std::nullopt};
    auto children = read_children(*bus_, {refs_[id]}, query_.deadline);
    if (!children) return fail(children.error());
    // Returns the node with no children list at all, which differs from the empty list set below
    // for an element that has none.
    if (!children->front()) return node;
    node.children.emplace();
    // Renewed for each node and shared by all levels of its list: a child limit of 50 allows 200
    // element readings, however deep the containers go.
    reads_left_ = query_.child_limit * kReadsPerChildAllowed;
    if (auto collected = collect(*children->front(), 0, *node.children); !collected) return fail(collected.error());
    return node;
  }

  ElementInfo info_of(ElementId id, const Props& props, std::optional<std::int32_t> pid) const {
    // Hidden elements get false here, and so do containers that are listed because the depth limit
    // keeps them closed.
    return {id, scaled(props.bounds, app_scale_), pid, classify_element(props.role, props.states) == ElementKind::Control};
  }

  // Appends the elements of `refs` in order, each layout container replaced by its own children.
  Status collect(std::vector<ObjectRef> refs, int depth, std::vector<ElementInfo>& out) {
    if (out.size() >= query_.child_limit || reads_left_ == 0) return {};
    // Cuts the list to what the budget still covers: with 200 readings left, a list of 500 keeps
    // its first 200 and the rest is not listed.
    if (refs.size() > reads_left_) refs.resize(reads_left_);
    // Charged before descending, so nested containers draw on what is left and a wide or cyclic
    // tree cannot go on without end.
    reads_left_ -= refs.size();
    auto props = read_props(*bus_, refs, query_.deadline);
    if (!props) return fail(props.error());
    auto pids = read_pids(*bus_, refs, query_.deadline);
    if (!pids) return fail(pids.error());

    std::vector<ObjectRef> containers;
    std::vector<bool> opened(refs.size(), false);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      // At the depth limit a container is no longer opened and is listed as an element of its own,
      // so a caller can still expand it.
      opened[i] = depth < kMaxPassThroughDepth &&
                  classify_element((*props)[i].role, (*props)[i].states) == ElementKind::PassThrough;
      if (opened[i]) containers.push_back(refs[i]);
    }
    // All containers of this level are asked in one batch, before any is descended into, which
    // costs one wait instead of one per container.
    auto inside = read_children(*bus_, containers, query_.deadline);
    if (!inside) return fail(inside.error());

    std::size_t next_container = 0;
    // The child limit is tested again on each turn because the recursion below appends to the same
    // list.
    for (std::size_t i = 0; i < refs.size() && out.size() < query_.child_limit; ++i) {
      if (opened[i]) {
        // The index counts opened containers only and must advance even for an unreadable one, or
        // the later containers would get each other's children.
        auto& children = (*inside)[next_container++];
        if (!children) continue;
        // Descending right here keeps the order on the screen's tree: for A, P holding x and y,
        // then B, the list becomes A, x, y, B.
        if (auto collected = collect(std::move(*children), depth + 1, out); !collected) return collected;
        continue;
      }
      // The reference is stored first, since the id on the next line is the position it has just
      // taken.
      refs_.push_back(std::move(refs[i]));
      out.push_back(info_of(static_cast<ElementId>(refs_.size() - 1), (*props)[i], (*pids)[i]));
    }
    return {};
  }

  std::shared_ptr<AtspiBus> bus_;
  const WindowQuery query_;
  const Props window_props_;
  const int app_scale_;
  std::vector<ObjectRef> refs_;  // by element id; the window is 0
  std::size_t reads_left_ = 0;
};

// A top-level frame of the process and the scale its extents are reported at.
struct FrameChoice {
  // Position in the list passed to best_frame, which the caller uses for both its references and
  // its properties.
  std::size_t index = 0;
  int app_scale = 1;
};

// The process's top-level frame that, at one of the whole-number scales, covers the most of the window's
// frame (the one closest in size among equals: the same frame at twice its scale covers as much of a
// window near the desktop's corner). A process with one showing frame that lies elsewhere (its toolkit
// reports another place) still has that frame, at the scale that gives it the window's size.
std::optional<FrameChoice> best_frame(const std::vector<Props>& frames, const ElementBounds& window) {
  std::optional<FrameChoice> best;
  std::int64_t best_overlap = 0, best_gap = 0;
  std::size_t showing = 0;
  std::optional<std::size_t> only;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Props& frame = frames[i];
    // Skipped frames do not count as showing either, so a hidden second frame does not prevent the
    // fallback at the end.
    if (!frame.bounds || classify_element(frame.role, frame.states) == ElementKind::Hidden) continue;
    ++showing;
    only = i;
    for (int scale = 1; scale <= kMaxAppScale; ++scale) {
      const ElementBounds bounds = scaled(*frame.bounds, scale);
      const std::int64_t covered = overlap(bounds, window);
      const std::int64_t gap = std::abs(area(bounds) - area(window));
      // For a window at 1000,780 sized 620x263 and a frame reported at 500,390 sized 310x132,
      // scales 1, 3 and 4 miss the window and 2 covers it all. With both at 0,0, scales 2 to 4 all
      // cover it; the area is off by 620 at 2 and by 205220 at 3, so 2 stays. On a full tie the
      // earlier candidate is kept.
      if (covered > 0 && (!best || covered > best_overlap || (covered == best_overlap && gap < best_gap))) {
        best = FrameChoice{i, scale};
        best_overlap = covered;
        best_gap = gap;
      }
    }
  }
  // With two or more showing frames and no overlap there is no telling which is meant, so the
  // result is none.
  if (!best && showing == 1) return FrameChoice{*only, scale_by_size(*frames[*only].bounds, window)};
  return best;
}

}  // namespace

ElementKind classify_element(std::optional<std::uint32_t> role, std::optional<std::array<std::uint32_t, 2>> states) {
  if (!role || !states) return ElementKind::Hidden;
  // Both states are needed. This test comes before the role, so a container that is not showing is
  // Hidden and is not opened.
  if (!has_state(*states, ATSPI_STATE_SHOWING) || !has_state(*states, ATSPI_STATE_VISIBLE)) return ElementKind::Hidden;
  return is_layout_role(*role) ? ElementKind::PassThrough : ElementKind::Control;
}

Result<std::unique_ptr<ElementTree>> open_atspi_window(std::shared_ptr<AtspiBus> bus, const WindowQuery& query) {
  const Deadline deadline = query.deadline;
  // The children of the registry's root object are the applications on the bus.
  const ObjectRef desktop{ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT};
  auto apps = read_children(*bus, {desktop}, deadline);
  if (!apps) return fail(apps.error());
  if (!apps->front()) return fail("the accessibility registry does not list the applications");

  const std::vector<ObjectRef>& app_refs = *apps->front();
  auto pids = read_pids(*bus, app_refs, deadline);
  if (!pids) return fail(pids.error());
  // A list, because one process may appear as several applications; the frames of all of them
  // compete below.
  std::vector<ObjectRef> owned;
  for (std::size_t i = 0; i < pids->size(); ++i) {
    if ((*pids)[i] == query.process_id) owned.push_back(app_refs[i]);
  }
  if (owned.empty()) return fail("the process shows no accessible elements");

  auto top_levels = read_children(*bus, owned, deadline);
  if (!top_levels) return fail(top_levels.error());
  std::vector<ObjectRef> frames;
  for (auto& list : *top_levels) {
    // An application that does not answer is left out, and the frame is looked for among the
    // others.
    if (list) frames.insert(frames.end(), list->begin(), list->end());
  }
  auto props = read_props(*bus, frames, deadline);
  if (!props) return fail(props.error());
  const std::optional<FrameChoice> chosen = best_frame(*props, query.frame);
  if (!chosen) return fail("no top-level frame of the process lies over the window");
  // `frames` and `props` run in parallel, so one index picks the reference and its properties. The
  // properties go along so that the window need not be read again.
  return std::make_unique<AtspiElementTree>(std::move(bus), query, std::move(frames[chosen->index]),
                                            (*props)[chosen->index], chosen->app_scale);
}

}  // namespace tovenix::platform::linux
