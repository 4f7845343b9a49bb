/*
 * Keeps the current notice and brings its dialog window on and off the screen. show_notice closes
 * the capture overlay, stores the notice and passes the window step to the main thread, which
 * reuses an existing window or has a worker build one. Both ways end in present_notice.
 * hide_notice clears the stored notice and marks the numbers given so far as hidden.
 */
#include "capture/notices.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/i18n_message.h"
#include "capture/overlay_window.h"
#include "capture/window_worker.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::capture {
namespace {


WindowKind notice_kind(core::App& app) {
  return {kNoticeLabel, "notice-window", notice_window_options(app), &app.data.capture.notice_generation,
          &app.data.capture.notice_hidden_generation};
}

void present_notice(core::App& app, const Notice& notice) {
  platform::WebviewShell& shell = *app.platform.shell;
  (void)shell.show(kNoticeLabel);
  (void)shell.focus(kNoticeLabel);
  (void)shell.emit(kNoticeUpdatedEvent, notice_json(notice));
}

// Main thread: shows the notice in the existing window, or hands it to the worker that builds one.
void show_or_queue_notice(core::App& app, Notice notice) {
  platform::WebviewShell* shell = app.platform.shell.get();
  // A hidden window counts as existing too, so a dismissed notice's window is used again.
  if (shell && shell->has_window(kNoticeLabel)) {
    present_notice(app, notice);
    core::write_ops_event("notice-window", core::OpsFields().text("stage", "reuse"));
    return;
  }
  // fetch_add returns the old value: a counter at 4 becomes 5, and this notice is number 5.
  const std::uint64_t generation = app.data.capture.notice_generation.fetch_add(1) + 1;
  hand_to_worker(app, app.data.capture.notice_slot, notice_kind(app), std::move(notice), generation,
                 [](core::App& app, const Notice& shown, std::uint64_t) { present_notice(app, shown); });
}

}  // namespace

platform::WindowOptions notice_window_options(core::App& app) {
  platform::WindowOptions options = frontend::window_options(kNoticeLabel, pointer_monitor_scale(app));
  const frontend::WindowStyle& style = frontend::style_of(kNoticeLabel);
  // With no monitor known, the position from the window style's options stays.
  if (auto corner = centre_on_pointer_monitor(app, style.width, style.height)) {
    options.x = corner->first;
    options.y = corner->second;
  }
  return options;
}

std::string notice_json(const Notice& notice) {
  nlohmann::ordered_json json;
  json["kind"] = notice.kind;
  json["message"] = notice.message;
  // Invalid UTF-8 in a message becomes the replacement character; the default handler would throw.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Notice window_error_notice(std::string_view error) {
  return {"error", build_i18n_message("notice.error.window", std::nullopt, error)};
}

void show_notice(core::App& app, Notice notice) {
  app.capture->close_capture_for_notice();
  // Stored before the lambda below moves the notice away.
  app.data.capture.notice.set(notice);
  // The window step runs on the main thread; from another thread it is posted and not waited for.
  (void)core::run_on_main(app, [&app, notice = std::move(notice)]() mutable {
    show_or_queue_notice(app, std::move(notice));
  });
}

void hide_notice(core::App& app) {
  // Cleared first, so a view that asks during the hide gets null.
  app.data.capture.notice.set(std::nullopt);
  // Covers notices still being built: with three handed over, the hidden mark rises to 3.
  raise_generation(app.data.capture.notice_hidden_generation, app.data.capture.notice_generation.load());
  platform::WebviewShell* shell = app.platform.shell.get();
  if (shell && shell->has_window(kNoticeLabel)) (void)shell->hide(kNoticeLabel);
  core::write_ops_event("notice-window", core::OpsFields().text("stage", "hidden"));
}

}  // namespace tovenix::capture
