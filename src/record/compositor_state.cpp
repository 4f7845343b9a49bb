#include "record/compositor_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>

#include "base/numeric.h"
#include "marks/rasterizer.h"

namespace tovenix::record {
namespace {

constexpr MediaTime kTimeTolerance = MediaTime::from_ns(1);

// Whether `event` is due by `t`, within the tolerance.
bool due_by(MediaTime event, MediaTime t) {
  return t >= MediaTime::max() - kTimeTolerance || event <= t + kTimeTolerance;
}

bool is_merge_candidate(const EventBody& body) {
  if (std::holds_alternative<GrowMark>(body)) return true;
  const auto* edit = std::get_if<EditMark>(&body);
  return edit && std::holds_alternative<ShiftBy>(edit->edit);
}

void reset_scene_cache(CompositorState& state, const AnnotationLog& log) {
  rebuild_doc_from_events(state.scene_cache, log);
  ++state.scene_resets;
}

SceneStamp stamp_of(const CompositorState& state) {
  const SceneCache& c = state.scene_cache;
  return SceneStamp{c.generation, state.scene_resets, c.last_sequence, c.applied};
}

std::string missing_text_raster(std::int32_t id) {
  return "The text raster for object " + std::to_string(id) + " is missing.";
}

bool raster_fits(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  return width != 0 && height != 0 && std::uint64_t{width} * height * 4 == bytes;
}

// The raster a text or step-note mark draws, if it has one.
struct RasterView {
  std::span<const std::uint8_t> bytes;
  std::uint32_t width = 0, height = 0;
  bool text = false;
};
std::optional<RasterView> raster_of(const marks::Mark& mark) {
  if (const auto* t = std::get_if<marks::TextMark>(&mark)) return RasterView{t->pixels, t->width, t->height, true};
  if (const auto* s = std::get_if<marks::StepMark>(&mark)) {
    const bool has_note = !s->note_pixels.empty() || s->note_width != 0 || s->note_height != 0;
    if (has_note) return RasterView{s->note_pixels, s->note_width, s->note_height, false};
  }
  return std::nullopt;
}

// Checks the rasters of the scene and keeps each distinct one in the render cache once. A raster whose
// bytes equal those its object had in the previous scene keeps its key without being hashed again: while
// the user draws, the scene changes every frame but its texts do not.
Status register_scene_rasters(CompositorState& state, const std::unordered_map<std::int32_t, RasterView>& before) {
  std::unordered_set<std::uint64_t> in_use;
  for (std::size_t i = 0; i < state.active_scene.size(); ++i) {
    const std::int32_t id = state.scene_ids[i];
    const auto raster = raster_of(state.active_scene[i]);
    if (!raster) continue;
    if (!raster_fits(raster->width, raster->height, raster->bytes.size())) {
      return fail(raster->text ? missing_text_raster(id)
                               : "The step note raster for object " + std::to_string(id) + " is missing.");
    }
    auto known = state.raster_keys.find(id);
    auto old = before.find(id);
    if (known != state.raster_keys.end() && old != before.end() && old->second.width == raster->width &&
        old->second.height == raster->height && std::ranges::equal(old->second.bytes, raster->bytes) &&
        state.render_cache.images.contains(known->second)) {
      in_use.insert(known->second);
      continue;
    }
    const std::uint64_t key = marks::hash_frame_key(raster->width, raster->height, raster->bytes);
    in_use.insert(key);
    if (known != state.raster_keys.end() && known->second == key && state.render_cache.images.contains(key)) continue;
    if (marks::store_in_frame_cache(state.render_cache, key, raster->width, raster->height, raster->bytes)) {
      ++state.rasters_stored;
    } else {
      ++state.rasters_refused;
    }
    state.raster_keys[id] = key;
  }
  state.render_cache.protected_keys = std::move(in_use);
  return {};
}

// Why the active scene cannot be drawn onto a frame, if it cannot.
std::optional<std::string> scene_refusal(CompositorState& state) {
  for (std::size_t i = 0; i < state.active_scene.size(); ++i) {
    const std::int32_t id = state.scene_ids[i];
    if (const auto* erase = std::get_if<marks::EraseMark>(&state.active_scene[i]); erase && erase->original) {
      ++state.erase_refusals;
      return "Erasing the original frame is not available while recording (object " + std::to_string(id) + ").";
    }
    if (raster_of(state.active_scene[i])) {
      auto known = state.raster_keys.find(id);
      if (known == state.raster_keys.end() || !state.render_cache.images.contains(known->second)) {
        return missing_text_raster(id);
      }
    }
  }
  return std::nullopt;
}

// Under the log's lock: the scene of time `t` becomes the active scene, copied out only when it moved.
Status take_scene(CompositorState& state, const AnnotationLog& log, MediaTime t) {
  if (auto brought = bring_scene_cache_to(state, log, t); !brought) return brought;
  const SceneStamp stamp = stamp_of(state);
  state.scene_time = t;
  if (state.scene_stamp == stamp) return {};
  std::vector<marks::Mark> previous = std::move(state.active_scene);
  std::unordered_map<std::int32_t, RasterView> before;
  for (std::size_t i = 0; i < previous.size(); ++i) {
    if (auto raster = raster_of(previous[i])) before.emplace(state.scene_ids[i], *raster);
  }
  state.active_scene.clear();
  state.scene_ids.clear();
  for (auto& [id, mark] : collect_live_marks(state.scene_cache.document)) {
    state.scene_ids.push_back(id);
    state.active_scene.push_back(std::move(mark));
  }
  state.scene_stamp = stamp;
  if (auto registered = register_scene_rasters(state, before); !registered) {
    state.scene_stamp.reset();
    return registered;
  }
  state.scene_render_error = scene_refusal(state);
  return {};
}

// The picture of the next frame: the held capture itself while no mark is on the scene (a copy of a
// whole frame per frame would cost as much as the colour conversion), else the active scene drawn onto
// it in `state.composed`, drawn again only when the capture or the scene changed.
Result<const TimedFrame*> render_frame(CompositorState& state) {
  if (state.scene_render_error) {
    ++state.render_failures;
    return fail(*state.scene_render_error);
  }
  if (state.last_frame_serial == state.held_serial) ++state.duplicated_frames;
  state.last_frame_serial = state.held_serial;
  if (state.active_scene.empty()) return &*state.held;
  const std::pair made_from{state.held_serial, *state.scene_stamp};
  if (state.composed_from != made_from) {
    marks::render_marks_into(state.held->picture, std::span<const marks::Mark>(state.active_scene),
                             state.composed.picture);
    state.composed.time = state.held->time;
    state.composed_from = made_from;
    ++state.frames_rendered;
  }
  return &state.composed;
}

}  // namespace

CompositorState new_compositor_state(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
  CompositorState state;
  state.width = width;
  state.height = height;
  state.fps = fps;
  state.frame_bytes = std::uint64_t{std::max<std::uint32_t>(width, 1)} * std::max<std::uint32_t>(height, 1) * 4;
  return state;
}

Status hold_captured_frame(CompositorState& state, QueuedFrame queued) {
  RgbaImage& picture = queued.frame.picture;
  const std::uint64_t w = picture.width, h = picture.height;
  // Width and height are 32-bit, so the product of both and 4 fits in 64 bits only below 2^62.
  const bool overflows = w != 0 && h > (std::numeric_limits<std::uint64_t>::max() / 4) / w;
  if (overflows || w * h * 4 > picture.pixels.size()) return fail("The captured frame could not be composed.");
  picture.pixels.resize(w * h * 4);
  state.held = std::move(queued.frame);
  ++state.held_serial;
  return {};
}

Status bring_scene_cache_to(CompositorState& state, const AnnotationLog& log, MediaTime t) {
  SceneCache& cache = state.scene_cache;
  if (!cache.valid || cache.generation != log.generation || log.events.size() < cache.applied) {
    reset_scene_cache(state, log);
  } else if (cache.applied > 0) {
    // The page's drags and strokes arrive as many small events that the log merges into the last one;
    // when the last event applied here has grown since, take it back and apply it again whole.
    const AnnotationEvent& last = log.events[cache.applied - 1];
    const bool merged = last.sequence != cache.last_sequence || distance(last.time, cache.last_time) > kTimeTolerance;
    if (merged && is_merge_candidate(last.body)) {
      AnnotationEvent undo{UndoStep{}, log.generation, last.sequence, last.time, last.target};
      if (apply_event(cache.document, undo)) {
        --cache.applied;
      } else {
        reset_scene_cache(state, log);
      }
    }
  }
  while (cache.applied < log.events.size() && due_by(log.events[cache.applied].time, t)) {
    const AnnotationEvent& event = log.events[cache.applied];
    if (auto applied = apply_event(cache.document, event); !applied) {
      // The copy may be half-way through a replay; start it over next time.
      cache.valid = false;
      return fail("The annotation scene could not be folded (" + std::string(format_event_rejection(applied.error())) +
                  ")");
    }
    ++cache.applied;
    cache.last_sequence = event.sequence;
    cache.last_time = event.time;
  }
  return {};
}

Result<std::uint64_t> fold_scenes(CompositorState& state, Locked<AnnotationLog>& log, MediaTime until,
                                  const ComposedFrameSink& write) {
  const MediaTime x = until < MediaTime::max() ? until + MediaTime::from_ns(1) : until;
  std::uint64_t written = 0;
  while (state.next_frame_time <= x) {
    const MediaTime t = state.next_frame_time;
    {
      auto guard = log.lock();
      if (!state.generation) state.generation = guard->generation;
      // A retake restarted the log while this round composed the old take; the compositor starts over.
      if (*state.generation != guard->generation) return written;
      if (auto taken = take_scene(state, *guard, t); !taken) return fail(taken.error());
      if (!state.held) return written;
      // Raised before the lock goes: from here on no change can land in the frame being made.
      if (t > guard->watermark) guard->watermark = t;
    }
    auto picture = render_frame(state);
    if (!picture) return fail(picture.error());
    ++state.frames_composed;
    state.next_frame_time =
        from_ticks(num::saturate_int<std::int64_t>(state.frames_composed), frame_base(state.fps));
    state.queue_peak = std::max<std::uint64_t>(state.queue_peak, 1);
    if (auto wrote = write(**picture, t); !wrote) return fail(wrote.error());
    ++written;
  }
  return written;
}

std::uint64_t count_late_events(const std::vector<AnnotationEvent>& events, std::size_t applied, MediaTime t) {
  std::uint64_t count = 0;
  for (std::size_t i = applied; i < events.size(); ++i) {
    if (due_by(events[i].time, t)) ++count;
  }
  return count;
}

}  // namespace tovenix::record
