#pragma once
// The clock that maps the page's time stamps onto the recording's own time line. The page stamps every
// change with its monotonic clock (milliseconds); frames are stamped with recording time (0 at the
// start, paused stretches left out). Clock probes taken by the page around a call to the host tie the two
// together: each start, resume and retake adds one anchor, and page times are mapped through them.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "record/media_time.h"

namespace tovenix::record {

// One clock probe as the page sends it.
struct ProbeInput {
  double front_before_ms = 0;  // page time just before the page asked for the native time
  double front_after_ms = 0;   // page time when the answer arrived
  double native_sec = 0;       // native time in the answer
  bool operator==(const ProbeInput&) const = default;
};

// Page time `page_ms` is recording time `recording`. The last two fields describe how good the probes
// were; they are kept for diagnosis only.
struct ClockAnchor {
  MediaTime recording;
  double page_ms = 0;
  double half_round_trip_sec = 0;
  double round_trip_p95_ms = 0;
  bool operator==(const ClockAnchor&) const = default;
};

enum class ClockError : std::uint8_t { NoProbe = 0, NotFinite = 1, Backwards = 2 };
std::string_view format_clock_error(ClockError error);

// Appends the anchor the probes give for native time `native_sec` = recording time `recording`.
// Nothing is appended on failure. There is no fallback for an empty probe list: an anchor guessed
// without probes would tie the page's clock to an unrelated origin and put every change at 0 or
// never, so the caller has to report NoProbe instead.
std::expected<void, ClockError> add_clock_anchor(std::vector<ClockAnchor>& anchors,
                                                 std::span<const ProbeInput> probes, double native_sec,
                                                 MediaTime recording);

// The recording time of page time `page_ms`: 0 before the first anchor (and with none); between two
// anchors never past the later one's recording time, so a paused stretch maps to the pause.
MediaTime recording_time_of_page(std::span<const ClockAnchor> anchors, double page_ms);

// The page time at which the clock reaches recording time `recording` (the inverse mapping used to
// move a slightly late change onto the next frame).
double page_time_of_recording(std::span<const ClockAnchor> anchors, MediaTime recording);

}  // namespace tovenix::record
