#include "record/recording_clock.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace tovenix::record {
namespace {

// The anchor list never steps back by more than these: one ulp-sized step of recording time at 1 s
// and a microsecond of page time, so rounding in the probe arithmetic never counts as going back.
constexpr double kRecordingSlackSec = 2.220446049250313e-16;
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
                                                 double recording_sec) {
  if (!std::isfinite(native_sec) || !std::isfinite(recording_sec)) return std::unexpected(ClockError::NotFinite);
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
    if (last.recording_sec > recording_sec + kRecordingSlackSec || last.page_ms > page_ms + kPageSlackMs)
      return std::unexpected(ClockError::Backwards);
  }
  anchors.push_back({recording_sec, page_ms, half, percentile_95(std::move(round_trips))});
  return {};
}

double convert_to_native_seconds(std::span<const ClockAnchor> anchors, double page_ms) {
  // Leading anchors at or before the page time; a NaN compares with nothing and counts none.
  const auto after = std::partition_point(anchors.begin(), anchors.end(),
                                          [&](const ClockAnchor& a) { return a.page_ms <= page_ms; });
  if (after == anchors.begin()) return 0;
  const ClockAnchor& a = *(after - 1);
  double r = a.recording_sec + (page_ms - a.page_ms) / 1000.0;
  if (after != anchors.end() && after->recording_sec < r) r = after->recording_sec;
  return r;
}

double page_time_of_recording(std::span<const ClockAnchor> anchors, double recording_sec) {
  if (anchors.empty()) return 0;
  const auto after = std::partition_point(anchors.begin(), anchors.end(), [&](const ClockAnchor& a) {
    return a.recording_sec <= recording_sec;
  });
  if (after == anchors.begin()) return anchors.front().page_ms;
  const ClockAnchor& a = *(after - 1);
  return (recording_sec - a.recording_sec) * 1000.0 + a.page_ms;
}

}  // namespace tovenix::record
