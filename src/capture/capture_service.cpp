/*
 * Gives the rest of the program its access to the capture state: whether a capture is open, its
 * picture, its clipboard writes, and listeners for its beginning and ending. The functions share
 * `app.data.capture`, whose session and listener lists each have their own lock. For a long edit,
 * close_capture_for_long_edit sets `handed_over` and ends the capture but keeps the session;
 * take_capture_session later clears the flag and disposes of the session.
 */
#include "capture/capture_service.h"

#include <utility>

#include "capture/capture_render.h"
#include "capture/capture_session.h"
#include "capture/grab_geometry.h"
#include "capture/screen_grabber.h"
#include "core/app.h"

namespace tovenix::capture {
namespace {

template <class Listener>
std::uint64_t add_listener(SignalListeners<Listener>& list, Listener listener) {
  // Numbers are not reused: with `next` at 3 the listener gets 3 and the following one 4, so an
  // old number cannot remove a newer listener.
  const std::uint64_t subscription = list.next++;
  list.listeners.emplace_back(subscription, std::move(listener));
  return subscription;
}

template <class Listener>
void remove_listener(SignalListeners<Listener>& list, std::uint64_t subscription) {
  // An unknown or already removed number matches nothing and changes nothing.
  std::erase_if(list.listeners, [subscription](const auto& entry) { return entry.first == subscription; });
}

}  // namespace

bool capture_is_open(const core::App& app) { return app.data.capture.capture_open.load(); }

std::uint64_t capture_generation(const core::App& app) { return app.data.capture.capture_generation.load(); }

bool read_session_picture(core::App& app, const std::function<void(const SessionPicture&)>& read) {
  auto session = app.data.capture.session.lock();
  if (!*session) return false;
  const CaptureSession& s = **session;
  // `read` runs with the session lock held, so it should be short and must not call functions that
  // take this lock, such as replace_session_picture.
  read(SessionPicture{*s.image, s.selection_image, s.marks, s.selection_rect, s.monitor_rect});
  return true;
}

void note_session_clipboard_write(core::App& app, picture::CapturePut put,
                                  std::shared_ptr<const picture::CopiedPicture> copied) {
  auto session = app.data.capture.session.lock();
  // If the session has gone meanwhile, the write is not recorded.
  if (*session) note_clipboard_write(**session, std::move(put), std::move(copied));
}

Status replace_session_picture(core::App& app, RgbaImage picture) {
  // The pixels are copied before the lock is taken, which keeps the wait of others short.
  auto shared = std::make_shared<const RgbaImage>(picture);
  auto guard = app.data.capture.session.lock();
  if (!guard->has_value()) return fail(std::string(kNothingCapturedText));
  CaptureSession& s = **guard;
  s.image = shared;
  s.selection_image = std::move(picture);
  s.frame_size = {shared->width, shared->height};
  // The whole picture becomes the selection: one of 1200 x 5000 gives {0, 0, 1200, 5000}. Marks
  // and targets are dropped because they were placed on the old picture.
  s.selection_rect = {0, 0, shared->width, shared->height};
  s.marks.clear();
  s.targets.clear();
  s.last_png.reset();
  // The clipboard holds what the capture's last change put there, not this picture.
  s.change_copy.reset();
  return {};
}

void close_capture_for_long_edit(core::App& app) {
  // Set before the capture is marked ended, so that whoever reacts to the ending already finds the
  // picture handed over.
  app.data.capture.handed_over.store(true);
  mark_capture_ended(app);
  park_capture_window(app);
}

void take_capture_session(core::App& app) {
  app.data.capture.handed_over.store(false);
  // A capture that is open again owns the session now, so only the flag is cleared.
  if (app.data.capture.capture_open.load()) return;
  // The session is moved out within this statement, so its clip file is dealt with after the lock
  // is released.
  std::optional<CaptureSession> session = std::exchange(*app.data.capture.session.lock(), std::nullopt);
  if (session) release_clip_file(*session, app.platform.clipboard.get());
}

std::uint64_t subscribe_capture_ending(core::App& app, CaptureEndingListener listener) {
  return add_listener(*app.data.capture.ending_listeners.lock(), std::move(listener));
}

// Each list counts for itself, so a number from subscribe_capture_beginning must not be passed
// here: it could name another listener.
void unsubscribe_capture_ending(core::App& app, std::uint64_t subscription) {
  remove_listener(*app.data.capture.ending_listeners.lock(), subscription);
}

std::uint64_t subscribe_capture_beginning(core::App& app, CaptureBeginningListener listener) {
  return add_listener(*app.data.capture.beginning_listeners.lock(), std::move(listener));
}

void unsubscribe_capture_beginning(core::App& app, std::uint64_t subscription) {
  remove_listener(*app.data.capture.beginning_listeners.lock(), subscription);
}

// Replaces any earlier offer; an empty `take` withdraws it, and copy and save use the selection
// again.
void offer_capture_picture(core::App& app, PictureTaker take) { *app.data.capture.picture_taker.lock() = std::move(take); }

std::optional<OverlayTarget> overlay_target(core::App& app) { return app.data.capture.overlay_target.get(); }

std::optional<platform::MonitorRecord> monitor_at_logical_point(const std::vector<platform::MonitorRecord>& monitors,
                                                                double x, double y) {
  return monitor_at_point(monitors, std::nullopt, x, y);
}

}  // namespace tovenix::capture
