#pragma once
// The compositor's own state and its fold: turning the held screen frame and the annotation scene live
// at each output frame time into the frames of the video, on a fixed grid of 1/fps seconds.
//
// The annotation log is shared with the page's commands, which run on the main thread, so it is held
// only to bring the compositor's replay of it up to a frame time, copy out the scene when it changed
// and raise the watermark; rendering and encoding run outside it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/lock.h"
#include "base/result.h"
#include "marks/frame_cache.h"
#include "marks/mark.h"
#include "record/annotation_log.h"
#include "record/media_time.h"
#include "record/recorder_state.h"
#include "record/timed_frame.h"

namespace tovenix::record {

// What identifies one state of the compositor's replay: a scene is copied out again only when it moved.
struct SceneStamp {
  std::uint64_t generation = 0, resets = 0, last_sequence = 0;
  std::size_t applied = 0;
  bool operator==(const SceneStamp&) const = default;
};

struct CompositorState {
  std::uint32_t width = 0, height = 0, fps = 1;
  std::uint64_t frame_bytes = 0;
  MediaTime next_frame_time;  // on the grid of 1/fps, frames_composed slots from the start
  std::uint64_t frames_composed = 0;

  // The newest captured frame taken from the queue; its time is the capture time. `held_serial`
  // tells one captured frame from the next.
  std::optional<TimedFrame> held;
  std::uint64_t held_serial = 0;

  // The log generation (take) this state composes, fixed at its first fold: a retake starts a new
  // state, and frames of the old take never reach the new take's log.
  std::optional<std::uint64_t> generation;
  SceneCache scene_cache;
  std::uint64_t scene_resets = 0;
  std::optional<SceneStamp> scene_stamp;  // of the active scene
  MediaTime scene_time;
  std::vector<std::int32_t> scene_ids;
  std::vector<marks::Mark> active_scene;
  std::optional<std::string> scene_render_error;  // why the active scene cannot be drawn

  // Per object id the content key of its current text or step-note raster; contents in the cache.
  std::unordered_map<std::int32_t, std::uint64_t> raster_keys;
  marks::FrameCache render_cache;

  // The last picture drawn with marks and what it was made of, so a frame that repeats both is not
  // drawn again.
  TimedFrame composed;
  std::optional<std::pair<std::uint64_t, SceneStamp>> composed_from;
  std::optional<std::uint64_t> last_frame_serial;  // the captured frame the previous output frame showed

  std::uint64_t queue_peak = 0;
  std::uint64_t frames_rendered = 0, rasters_refused = 0, erase_refusals = 0, rasters_stored = 0,
                render_failures = 0;
  std::uint64_t duplicated_frames = 0;  // composed frames that repeated the previous captured frame
};

CompositorState new_compositor_state(std::uint32_t width, std::uint32_t height, std::uint32_t fps);

// Makes `frame` the held frame. Fails with "The captured frame could not be composed." when its size
// does not fit its pixels.
Status hold_captured_frame(CompositorState& state, QueuedFrame frame);

// Where composed frames go, each with its time on the frame grid: the MP4 writer on the recording
// path. The picture's own time is its capture's.
using ComposedFrameSink = std::function<Status(const TimedFrame& picture, MediaTime time)>;

// Composes and writes every frame due up to `until` (1 ns tolerance). Returns the number written;
// fails on a refused event, a missing raster, a frame that cannot be drawn, or the writer's failure.
Result<std::uint64_t> fold_scenes(CompositorState& state, Locked<AnnotationLog>& log, MediaTime until,
                                  const ComposedFrameSink& write);

// Brings the compositor's replay to recording time `t`. The log's lock is held by the caller.
Status bring_scene_cache_to(CompositorState& state, const AnnotationLog& log, MediaTime t);

// Events after the first `applied` whose time is at most t (within a nanosecond).
std::uint64_t count_late_events(const std::vector<AnnotationEvent>& events, std::size_t applied, MediaTime t);

}  // namespace tovenix::record
