#include "core/window_reveal.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "core/app.h"

namespace tovenix::core {
namespace {

// Takes the waiting show of `label` out of the book, when it is still the one numbered `generation`
// (any when none is given).
std::function<void()> take_waiting(App& app, std::string_view label, std::optional<std::uint64_t> generation) {
  auto book = app.data.core.reveals.lock();
  auto found = book->find(label);
  if (found == book->end() || !found->second.show) return {};
  if (generation && found->second.generation != *generation) return {};
  return std::exchange(found->second.show, {});
}

// Mapped, so that its page renders, with none of its pixels on the screen and without taking the focus.
void render_unseen(App& app, std::string_view label) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(label) || shell->is_visible(label)) return;
  (void)shell->set_invisible(label, true);
  (void)shell->show_unfocused(label);
}

}  // namespace

void reveal_when_ready(App& app, std::string_view label, std::function<void()> show) {
  std::uint64_t generation = 0;
  bool ready = false;
  {
    auto book = app.data.core.reveals.lock();
    WindowReveal& entry = (*book)[std::string(label)];
    ready = entry.ready;
    entry.show = {};
    if (!ready) {
      entry.show = std::move(show);
      generation = ++entry.generation;
    }
  }
  // Run outside the lock: a show may make the page report at once.
  if (ready) return show();
  render_unseen(app, label);
  (void)app.platform.main_loop->post_after(kRevealFallback, [&app, label = std::string(label), generation] {
    if (auto waiting = take_waiting(app, label, generation)) waiting();
  });
}

void cancel_reveal(App& app, std::string_view label) { (void)take_waiting(app, label, std::nullopt); }

void expect_new_content(App& app, std::string_view label) {
  auto book = app.data.core.reveals.lock();
  (*book)[std::string(label)].ready = false;
}

void view_ready(App& app, std::string_view label) {
  {
    auto book = app.data.core.reveals.lock();
    (*book)[std::string(label)].ready = true;
  }
  if (auto waiting = take_waiting(app, label, std::nullopt)) waiting();
}

bool reveal_waiting(App& app, std::string_view label) {
  auto book = app.data.core.reveals.lock();
  auto found = book->find(label);
  return found != book->end() && static_cast<bool>(found->second.show);
}

void bring_on_screen(App& app, std::string_view label, bool focus) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(label)) return;
  (void)shell->set_invisible(label, false);
  if (!focus) {
    (void)shell->show_unfocused(label);
    return;
  }
  (void)shell->show(label);
  (void)shell->focus(label);
}

}  // namespace tovenix::core
