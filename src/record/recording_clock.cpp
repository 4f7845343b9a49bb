#include "record/recording_clock.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace tovenix::record {
namespace {

// The anchor list never steps back in page time by more than a microsecond, so rounding in the probe
// arithmetic never counts as going back. Recording time is exact and may not step back at all.
constexpr double kPageSlackMs = 1e-6;

double round_trip_ms(const ProbeInput& p) {
  const double rtt = p.front_after_ms - p.front_before_ms;
  return rtt > 0 ? rtt : 0;
}

bool probe_is_finite(const ProbeInput& p) {
  return std::isfinite(p.front_before_ms) && std::isfinite(p.front_after_ms) && std::isfinite(p.native_sec);
}

double percentile_95(std::vector<double> round_trips) {
  std::sort(round_trips.begin(), round_trips.end());
  const std::size_t last = round_trips.size() - 1;
  const auto index = static_cast<std::size_t>(num::round_half_away(static_cast<double>(last) * 0.95));
  return round_trips[std::min(last, index)];
}

}  // namespace

std::string_view format_clock_error(ClockError error) {
  switch (error) {
    case ClockError::NoProbe: return "NoProbe";
    case ClockError::NotFinite: return "NotFinite";
    case ClockError::Backwards: return "Backwards";
  }
  return "NoProbe";
}

std::expected<void, ClockError> add_clock_anchor(std::vector<ClockAnchor>& anchors,
                                                 std::span<const ProbeInput> probes, double native_sec,
                                                 MediaTime recording) {
  if (!std::isfinite(native_sec)) return std::unexpected(ClockError::NotFinite);
  if (probes.empty()) return std::unexpected(ClockError::NoProbe);

  std::vector<double> round_trips;
  round_trips.reserve(probes.size());
  std::size_t best = 0;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (!probe_is_finite(probes[i])) return std::unexpected(ClockError::NotFinite);
    round_trips.push_back(round_trip_ms(probes[i]));
    if (round_trips[i] < round_trips[best]) best = i;
  }

  // The page time at the middle of the best probe's round trip, moved on by the native time that has
  // passed since that probe was answered.
  const ProbeInput& p = probes[best];
  const double half = round_trips[best] / 2000.0;
  const double page_ms = (native_sec - p.native_sec + p.front_before_ms / 1000.0 + half) * 1000.0;
  if (!std::isfinite(page_ms)) return std::unexpected(ClockError::NotFinite);

  if (!anchors.empty()) {
    const ClockAnchor& last = anchors.back();
    if (last.recording > recording || last.page_ms > page_ms + kPageSlackMs)
      return std::unexpected(ClockError::Backwards);
  }
  anchors.push_back({recording, page_ms, half, percentile_95(std::move(round_trips))});
  return {};
}

MediaTime recording_time_of_page(std::span<const ClockAnchor> anchors, double page_ms) {
  // Leading anchors at or before the page time; a NaN compares with nothing and counts none.
  const auto after = std::partition_point(anchors.begin(), anchors.end(),
                                          [&](const ClockAnchor& a) { return a.page_ms <= page_ms; });
  if (after == anchors.begin()) return {};
  const ClockAnchor& a = *(after - 1);
  // A page time far out saturates rather than overflowing.
  MediaTime r = MediaTime::from_ns(
      num::saturating_add(a.recording.ns(), MediaTime::from_ms_double(page_ms - a.page_ms).ns()));
  if (after != anchors.end() && after->recording < r) r = after->recording;
  return r;
}

double page_time_of_recording(std::span<const ClockAnchor> anchors, MediaTime recording) {
  if (anchors.empty()) return 0;
  const auto after = std::partition_point(anchors.begin(), anchors.end(),
                                          [&](const ClockAnchor& a) { return a.recording <= recording; });
  if (after == anchors.begin()) return anchors.front().page_ms;
  const ClockAnchor& a = *(after - 1);
  return (recording - a.recording).ms() + a.page_ms;
}

}  // namespace tovenix::record
