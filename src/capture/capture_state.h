#pragma once
// Plain data the capture subsystem keeps in the managed state. No logic here, so the core can hold it
// without depending on capture code.

#include <cstdint>
#include <optional>
#include <string>

namespace tovenix::capture {

// A notice window's content; kind is "permission", "allowed", "secure" or "error".
struct Notice {
  std::string kind;
  std::string message;
  bool operator==(const Notice&) const = default;
};

// Hand-over from a request to show a hint or notice to the window's worker.
template <class Pending>
struct WindowSlot {
  std::optional<Pending> pending;
  std::uint64_t generation = 0;
  bool worker_running = false;
};
using HintSlot = WindowSlot<std::string>;
using NoticeSlot = WindowSlot<Notice>;

// Logical rectangle and scale factor of the monitor area the overlay covers.
struct OverlayTarget {
  double x = 0, y = 0, width = 0, height = 0, scale = 1;
};

// Physical rectangle while the overlay spans a second screen.
struct OverlaySpan {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// The open capture. Its fields arrive with the capture session.
struct CaptureSession {};

}  // namespace tovenix::capture
