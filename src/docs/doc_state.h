#pragma once
// The documents subsystem's part of the managed state.

#include <optional>
#include <string>

#include "base/lock.h"

namespace tovenix::docs {

// A document to show. Its fields arrive with the documents subsystem.
struct DocRequest {};

struct DocWindow {
  std::string source_label;
  std::optional<DocRequest> current;
};

// Strict: a holder's panic stops later holders.
struct DocWindowState {
  Locked<DocWindow> window{"DocWindowState", DocWindow{}};
};

}  // namespace tovenix::docs
