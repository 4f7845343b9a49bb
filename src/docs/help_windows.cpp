// The welcome tour and user guide windows, and where help windows open next to the window that asked.

#include <cmath>

#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/prefs.h"
#include "core/ui_language.h"
#include "core/window_reveal.h"
#include "docs/docs_host.h"

namespace tovenix::docs {
namespace {

using core::write_ops_event;


void log_tour(const core::OpsFields& fields) { write_ops_event("tour", fields); }
void log_guide(const core::OpsFields& fields) { write_ops_event("guide", fields); }

std::optional<tovenix::DesktopRect> monitor_holding(const platform::WebviewShell& shell, std::int32_t x, std::int32_t y) {
  for (const platform::MonitorInfo& m : shell.monitors()) {
    if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height) return tovenix::DesktopRect{m.x, m.y, m.width, m.height};
  }
  return std::nullopt;
}

// The guide's title follows the interface language.
std::string guide_title(core::App& app) {
  const bool chinese = core::resolve_ui_language(app.data.core.prefs, *app.platform.locale) == core::UiLanguage::ZhCn;
  return chinese ? "Tovenix 使用说明" : "Tovenix User Guide";
}

}  // namespace

std::optional<LogicalPoint> DocsHost::placement_next_to(std::string_view label, double width, double height) const {
  const platform::WebviewShell& shell = *app_.platform.shell;
  auto state = shell.window_state(label);
  if (!state) return std::nullopt;
  PlacementSource source;
  source.scale = state->scale_factor > 0 ? std::optional<double>(state->scale_factor) : std::nullopt;
  source.x = state->x;
  source.y = state->y;
  if (auto m = monitor_holding(shell, state->x, state->y)) source.monitor = DesktopRect{m->x, m->y, m->width, m->height};
  return placement_point(source, width, height);
}

std::optional<tovenix::DesktopRect> DocsHost::opening_monitor(std::optional<std::string_view> source) const {
  const platform::WebviewShell& shell = *app_.platform.shell;
  if (auto state = source ? shell.window_state(*source) : std::nullopt) {
    if (auto m = monitor_holding(shell, state->x + state->width / 2, state->y + state->height / 2)) return m;
  }
  if (app_.platform.display) {
    if (auto m = app_.platform.display->monitor_under_pointer()) return tovenix::DesktopRect{m->left, m->top, m->width, m->height};
  }
  const std::vector<platform::MonitorInfo> monitors = shell.monitors();
  if (monitors.empty()) return std::nullopt;
  return tovenix::DesktopRect{monitors.front().x, monitors.front().y, monitors.front().width, monitors.front().height};
}

void DocsHost::centre_new_window(platform::WindowOptions& options, std::optional<std::string_view> source) const {
  const std::optional<tovenix::DesktopRect> monitor = opening_monitor(source);
  if (!monitor) return;  // the window manager places it
  const DesktopPoint corner = centred_on(*monitor, options.width, options.height);
  options.x = corner.x;
  options.y = corner.y;
}

// ---- welcome tour ----

// Shown once its page has something to show (window_reveal.h); a fresh window waits for its page.
void DocsHost::reveal(std::string_view label) {
  core::reveal_when_ready(app_, label, [this, label = std::string(label)] { core::bring_on_screen(app_, label, true); });
}

void DocsHost::show_tour_window() {
  platform::WebviewShell& shell = *app_.platform.shell;
  if (shell.has_window(kTourLabel)) {
    // A hidden tour shows again once its page is back on the first step.
    if (!shell.is_visible(kTourLabel)) core::expect_new_content(app_, kTourLabel);
    (void)shell.emit(core::events::kTourReset, "null");
    reveal(kTourLabel);
    log_tour(core::OpsFields().text("action", "open").flag("created", false));
    return;
  }
  platform::WindowOptions options = frontend::window_options(kTourLabel, platform::new_window_scale(shell));
  // In the middle of the monitor under the pointer: left to itself, a window manager puts the tour
  // wherever it finds room, a corner of the screen when another window holds the middle.
  centre_new_window(options, std::nullopt);
  options.on_event = [this](platform::WindowEvent event) {
    if (event == platform::WindowEvent::CloseRequested) on_tour_close_request();
  };
  if (auto made = shell.create_window(options); !made) {
    log_tour(core::OpsFields().text("action", "open").flag("ok", false).text("error", made.error()));
    return;
  }
  core::expect_new_content(app_, kTourLabel);  // a new page, not ready until it says so
  reveal(kTourLabel);
  log_tour(core::OpsFields().text("action", "open").flag("created", true));
}

void DocsHost::on_tour_close_request() {
  log_tour(core::OpsFields().text("action", "close-requested"));
  set_tour_seen();
  core::cancel_reveal(app_, kTourLabel);
  (void)app_.platform.shell->hide(kTourLabel);
}

void DocsHost::set_tour_seen() {
  // The lock is held across the file write, so two callers write the file once between them.
  auto prefs = app_.data.core.prefs.lock();
  if (prefs->tour_seen) {
    log_tour(core::OpsFields().text("action", "seen").flag("already", true));
    return;
  }
  core::Prefs next = *prefs;
  next.tour_seen = true;
  if (auto saved = core::save_prefs(next.config_path, next); !saved) {
    prefs->save_problem = saved.error();
    log_tour(core::OpsFields().text("action", "seen").flag("ok", false).text("error", saved.error()));
    return;
  }
  next.save_problem.reset();
  *prefs = std::move(next);
  log_tour(core::OpsFields().text("action", "seen"));
}

void DocsHost::show_tour_window_on_main() {
  (void)core::run_on_main_and_wait(app_, [this] { show_tour_window(); });
}

// ---- user guide ----

void DocsHost::show_user_guide_window(std::optional<std::string> source) {
  *guide_source_.lock() = source;
  platform::WebviewShell& shell = *app_.platform.shell;
  const bool source_exists = source && shell.has_window(*source);
  const std::optional<LogicalPoint> placement =
      source_exists ? placement_next_to(*source, frontend::style_of(kGuideLabel).width, frontend::style_of(kGuideLabel).height) : std::nullopt;
  const bool created = !shell.has_window(kGuideLabel);
  if (created) {
    platform::WindowOptions options = frontend::window_options(kGuideLabel, platform::new_window_scale(shell));
    options.title = guide_title(app_);
    options.keep_above = source_exists;
    if (!placement) centre_new_window(options, source_exists ? source : std::nullopt);
    options.on_event = [this](platform::WindowEvent event) {
      if (event == platform::WindowEvent::CloseRequested) on_guide_close_request();
    };
    if (auto made = shell.create_window(options); !made) {
      log_guide(core::OpsFields().text("action", "open").flag("ok", false).text("error", made.error()));
      return;
    }
    core::expect_new_content(app_, kGuideLabel);  // a new page, not ready until it says so
    log_guide(core::OpsFields().text("action", "create"));
  }
  const auto state = shell.window_state(kGuideLabel);
  // A window made just now counts as visible: its fresh page needs no reset.
  const bool was_visible = created || !state || state->visible;
  if (placement) {
    const double scale = state ? state->scale_factor : 1.0;
    (void)shell.place(kGuideLabel, platform::physical_length(placement->x, scale),
                      platform::physical_length(placement->y, scale));
  }
  (void)shell.set_keep_above(kGuideLabel, placement.has_value());
  (void)shell.set_title(kGuideLabel, guide_title(app_));
  // Reset before it shows, so a guide shown again does not first show where it was left.
  if (!was_visible) {
    core::expect_new_content(app_, kGuideLabel);
    (void)shell.emit(core::events::kGuideReset, "null");
  }
  reveal(kGuideLabel);
  log_guide(core::OpsFields().text("action", "open"));
}

void DocsHost::language_changed() {
  platform::WebviewShell* shell = app_.platform.shell.get();
  if (shell && shell->has_window(kGuideLabel)) (void)shell->set_title(kGuideLabel, guide_title(app_));
}

void DocsHost::on_guide_close_request() {
  std::optional<std::string> source = *guide_source_.lock();
  (void)core::run_on_main_and_wait(app_, [this, source] { hide_user_guide_window(source); });
}

void DocsHost::hide_user_guide_window(std::optional<std::string> source) {
  platform::WebviewShell& shell = *app_.platform.shell;
  core::cancel_reveal(app_, kGuideLabel);
  if (shell.has_window(kGuideLabel)) (void)shell.hide(kGuideLabel);
  if (source && shell.has_window(*source)) {
    (void)shell.show(*source);
    (void)shell.focus(*source);
  }
  log_guide(core::OpsFields().text("action", "hide").text("by", "close-requested"));
}

void DocsHost::show_user_guide_window_on_main(std::optional<std::string> source) {
  (void)core::run_on_main_and_wait(app_, [this, source = std::move(source)] { show_user_guide_window(source); });
}

}  // namespace tovenix::docs
