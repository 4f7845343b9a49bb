#pragma once
// The core's own part of the managed state: the settings in force, the shortcut bindings (with the
// click-through exit key's registration) and the count of runs that hold off the update installer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/lock.h"
#include "core/prefs.h"
#include "core/shortcut_set.h"

namespace tovenix::core {

// One window that is shown when its page has something to show (window_reveal.h).
struct WindowReveal {
  bool ready = false;          // its page has rendered what it should show
  std::function<void()> show;  // the show that waits for it, if any
  std::uint64_t generation = 0;  // numbers the waiting shows, so a late fallback runs only its own
};

struct CoreState {
  Locked<std::optional<std::string>> shortcut_error{"shortcut error", std::nullopt};
  Locked<Prefs> prefs{initial_prefs()};
  Locked<ShortcutSet> shortcuts{make_default_shortcuts()};
  std::atomic<bool> shortcuts_paused{false};
  std::atomic<bool> shortcut_capture_active{false};
  // The pins' click-through exit key, registered beside the bindings while some pin lets clicks through:
  // registered, or held back (wanted, but a binding or another program has those keys).
  std::atomic<bool> through_key_registered{false};
  std::atomic<bool> through_key_held{false};
  // A count of running recording exports, copies and saves (not a flag): one finished export must not
  // release another's hold. The update installer does not start while it is above zero.
  std::atomic<std::uint32_t> export_busy{0};
  // By window label; see window_reveal.h.
  Locked<std::map<std::string, WindowReveal, std::less<>>> reveals{"reveals", {}};

  // The settings before set-up loads the file: the defaults, with the no-folder load problem.
  static Prefs initial_prefs();
};

}  // namespace tovenix::core
