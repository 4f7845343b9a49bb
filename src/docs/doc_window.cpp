// The document window: `open_doc`'s steps after the checks, the window itself and the back step.

#include <cmath>

#include "base/file_io.h"
#include "base/text.h"
#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/window_reveal.h"
#include "docs/doc_request.h"
#include "docs/docs_host.h"

namespace tovenix::docs {
namespace {

using core::write_ops_event;


void log_doc(const core::OpsFields& fields) { write_ops_event("doc", fields); }

}  // namespace

// `stage` is a verb that fits after "could not", such as "open" or "prepare".
std::string doc_window_error(std::string_view stage, std::string_view reason) {
  return "Tovenix could not " + std::string(stage) + " the document window: " + std::string(reason);
}

DocsHost::DocsHost(core::App& app, std::optional<std::filesystem::path> resource_folder)
    : app_(app), resource_folder_(std::move(resource_folder)) {}

// Gives none when there is no resource folder, the file cannot be read or its text is not valid
// UTF-8. build_doc_record then leaves the record without a body and not ready.
std::optional<std::string> DocsHost::read_licences() const {
  if (!resource_folder_) return std::nullopt;
  // A little more than the cap, so the cut can find the character boundary before the check.
  auto text = read_file_prefix(*resource_folder_ / "licenses" / "THIRD-PARTY-LICENSES.txt", kMaxDocBodyBytes + 4);
  if (!text) return std::nullopt;
  std::string cut = cut_on_utf8_boundary(std::move(*text), kMaxDocBodyBytes);
  // Checked after the cut: the prefix read may itself stop inside a character, which would make a
  // good file look invalid.
  if (!is_valid_utf8(cut)) return std::nullopt;
  return cut;
}

// Runs in a fixed order: check, find a place, build the record, store it, show the window. The
// record is stored before the page is told to read, so read_current already returns the new
// document by then.
Status DocsHost::open_doc(std::string_view caller_label, const DocRequest& request) {
  if (auto checked = check_doc_request(request, caller_label); !checked) return checked;
  // Set only for a request from onboarding, and only if a place was found. Its presence later also
  // decides whether the window is kept above others.
  std::optional<LogicalPoint> placement;
  if (request.from == kOnboardingLabel) {
    auto found = core::run_on_main_and_wait(app_, [this] { return placement_next_to(kTourLabel, frontend::style_of(kDocLabel).width, frontend::style_of(kDocLabel).height); });
    if (found) placement = *found;
  }
  // Built outside the main-thread calls, so a read of the licence file is not part of their work.
  DocRecord record = build_doc_record(request, [this] { return read_licences(); });
  // Copied now because the record is moved away in the next step.
  const std::string id = record.id;
  // The lock is released when this lambda ends, which matters because show_doc_window may take it
  // again.
  auto stored = core::run_on_main_and_wait(app_, [this, source = request.from, record = std::move(record)]() mutable {
    auto window = app_.data.docs.window.lock();
    window->source = std::move(source);
    window->current = std::move(record);
  });
  if (!stored) return fail(doc_window_error("prepare", stored.error()));
  auto shown = core::run_on_main_and_wait(app_, [this, placement, id] { return show_doc_window(placement, id); });
  // This covers only a failed main-thread call. A failure inside show_doc_window is already worded
  // there and is returned as it is, so the prefix is not added twice.
  if (!shown) return fail(doc_window_error("open", shown.error()));
  return *shown;
}

// The lock is held until the copy is made, so the caller gets a whole record and no reference into
// shared state.
std::optional<DocRecord> DocsHost::read_current() { return app_.data.docs.window.lock()->current; }

// Called on the main thread by open_doc. An existing window is reused and a missing one created;
// both then go through the same placing, notice and reveal.
Status DocsHost::show_doc_window(std::optional<LogicalPoint> placement, std::string_view id) {
  platform::WebviewShell& shell = *app_.platform.shell;
  if (shell.has_window(kDocLabel)) {
    log_doc(core::OpsFields().text("action", "reuse"));
  } else {
    platform::WindowOptions options = frontend::window_options(kDocLabel, platform::new_window_scale(shell));
    options.keep_above = placement.has_value();
    if (!placement) {
      // Copies the label and lets go of the lock within this statement, before the centring call.
      const std::string source = app_.data.docs.window.lock()->source;
      centre_new_window(options, source);
    }
    // The callback keeps `this`, so the host must live as long as the window can raise events.
    options.on_event = [this](platform::WindowEvent event) {
      if (event == platform::WindowEvent::CloseRequested) on_doc_close_request();
    };
    // On failure the record stored by open_doc stays in place, so read_current still returns it.
    if (auto made = shell.create_window(options); !made) {
      log_doc(core::OpsFields().text("action", "open").flag("ok", false).text("error", made.error()));
      return fail(doc_window_error("open", made.error()));
    }
    core::expect_new_content(app_, kDocLabel);  // a new page, not ready until it says so
    log_doc(core::OpsFields().text("action", "create"));
  }
  // Read after the window exists, since the placement is in logical units and the shell wants
  // physical ones. Without a placement, a reused window is not moved.
  const double scale = shell.window_state(kDocLabel).value_or(platform::WindowState{}).scale_factor;
  if (placement) {
    (void)shell.place(kDocLabel, platform::physical_length(placement->x, scale),
                      platform::physical_length(placement->y, scale));
  }
  (void)shell.set_keep_above(kDocLabel, placement.has_value());
  // The page is told what to show before the window is: a hidden window shows again once its page has
  // read and rendered the new document, not with the one it showed last. A window on the screen shows
  // the change in place.
  if (!shell.is_visible(kDocLabel)) core::expect_new_content(app_, kDocLabel);
  (void)shell.emit(core::events::kDocOpen, "null");
  core::reveal_when_ready(app_, kDocLabel, [this] { core::bring_on_screen(app_, kDocLabel, true); });
  // Logged once the reveal has been requested, which can be before the window is on the screen.
  log_doc(core::OpsFields().text("action", "open").text("id", id));
  return {};
}

void DocsHost::go_back() {
  const std::string source = app_.data.docs.window.lock()->source;
  (void)core::run_on_main_and_wait(app_, [this, source] {
    platform::WebviewShell& shell = *app_.platform.shell;
    // Comes before the hide, as a reveal still pending from show_doc_window could otherwise bring
    // the window back afterwards.
    core::cancel_reveal(app_, kDocLabel);
    if (shell.has_window(kDocLabel)) {
      (void)shell.hide(kDocLabel);
      log_doc(core::OpsFields().text("action", "hide").text("by", "back"));
    }
    // The source is empty before the first document, and its window may be gone by now; in both
    // cases the document window is just hidden.
    if (!source.empty() && shell.has_window(source)) {
      (void)shell.show(source);
      (void)shell.focus(source);
      log_doc(core::OpsFields().text("action", "show-source").text("source", source));
    } else {
      log_doc(core::OpsFields().text("action", "back").text("source", source));
    }
  });
}

// Closing acts as the back step, which hides the window instead of destroying it, so the next
// open_doc can reuse it.
void DocsHost::on_doc_close_request() {
  log_doc(core::OpsFields().text("action", "close-requested").text("handled", "back"));
  go_back();
}

}  // namespace tovenix::docs
