/*
 * Checks for a newer version, records the outcome and tells the settings page. run_checker wakes
 * at intervals and checker_pass starts a check when one is due; run_check then clears the old
 * offer, fetches and judges the manifest, and stores the result. The shared state lives in the
 * app's settings data, where update_check_running keeps two checks from overlapping. Status
 * changes here go through set_status, so the stored status and the page's event stay in step.
 */
#include "settings/update_service.h"

#include <thread>

#include "core/event_table.h"
#include "core/ops_log.h"
#include "settings/settings_view.h"

namespace tovenix::settings {
namespace {

using std::chrono::system_clock;

// The pause between looks at the clock, not between checks: is_check_due decides those, and a due
// check starts at most about this much late when the thread is idle.
constexpr std::chrono::seconds kCheckerWake{30};

core::OpsFields check_line(const UpdateStatus& status, std::uint32_t fails) {
  core::OpsFields line;
  line.text("action", "check");
  switch (status.kind) {
    case UpdateStatusKind::UpToDate: return line.text("state", "up-to-date").text("version", status.text);
    case UpdateStatusKind::Available: return line.text("state", "available").text("version", status.text);
    case UpdateStatusKind::Offline: return line.text("state", "offline").number("fails", fails);
    // Failed is the one remaining kind that check_remote_update returns.
    default: return line.text("state", "failed").number("fails", fails).text("error", status.text);
  }
}

}  // namespace

UpdateStatus UpdateService::check_remote_update(const UpdateSource& source, std::optional<PendingUpdate>& offer) {
  platform::UpdateTransport* transport = app_.platform.update_transport.get();
  if (!transport) return {UpdateStatusKind::Failed, "no update transport"};
  platform::TransferRequest request;
  request.url = source.manifest_url;
  request.accept = "application/json";
  request.max_bytes = kMaxManifestBytes;
  // The host is copied into the predicate, so the transfer does not depend on config_ staying
  // unchanged.
  request.address_allowed = [host = config_.host](std::string_view url) {
    return is_trusted_update_url(url, host, kManifestPath, false);
  };
  auto manifest = transport->get(request);
  if (!manifest) {
    const auto kind = manifest.error().kind;
    // No connection or a timeout counts as being offline; other transfer errors are failures and
    // keep their message for the log.
    if (kind == platform::TransferErrorKind::Connect || kind == platform::TransferErrorKind::Timeout) {
      return {UpdateStatusKind::Offline, ""};
    }
    return {UpdateStatusKind::Failed, manifest.error().message};
  }
  const std::string* running = app_.app_version_text.get();
  ManifestVerdict verdict = judge_manifest(*manifest, running ? *running : "", config_.host, source.public_key);
  switch (verdict.kind) {
    case ManifestVerdict::Kind::UpToDate: return {UpdateStatusKind::UpToDate, running ? *running : ""};
    case ManifestVerdict::Kind::Rejected: return {UpdateStatusKind::Failed, verdict.code};
    case ManifestVerdict::Kind::Offer: break;
  }
  // `offer` is filled on this path only, so the caller's optional stays empty for every other
  // outcome.
  offer = verdict.pending;
  return {UpdateStatusKind::Available, verdict.pending.version};
}

void UpdateService::record_check_outcome(const UpdateStatus& status, std::optional<PendingUpdate> offer) {
  const auto now = system_clock::now();
  std::uint32_t fails = 0;
  {
    auto times = app_.data.settings.update_times.lock();
    times->last_attempt = now;
    if (status.kind == UpdateStatusKind::UpToDate || status.kind == UpdateStatusKind::Available) {
      times->last_success = now;
      times->consecutive_failures = 0;
    } else if (times->consecutive_failures < UINT32_MAX) {
      ++times->consecutive_failures;
    }
    fails = times->consecutive_failures;
  }
  core::write_ops_event("update", check_line(status, fails));
  // The offer first: a reader that sees Available finds it stored.
  app_.data.settings.pending_update.set(std::move(offer));
  set_status(status);
}

bool UpdateService::run_check() {
  // The exchange claims the check; a caller that finds it claimed gets false. Each return after
  // this point must give the claim back.
  if (app_.data.settings.update_check_running.exchange(true)) return false;
  const std::optional<UpdateSource> src = source();
  if (!src) {
    app_.data.settings.update_check_running.store(false);
    return false;
  }
  reset_update_offer();
  set_status({UpdateStatusKind::Checking, ""});
  std::optional<PendingUpdate> offer;
  const UpdateStatus outcome = check_remote_update(*src, offer);
  record_check_outcome(outcome, std::move(offer));
  // Released after the outcome is stored, so a following check cannot have its status overwritten
  // by this one.
  app_.data.settings.update_check_running.store(false);
  return true;
}

void UpdateService::set_status(UpdateStatus status) {
  // The JSON is built before the status is moved into the store. The event goes out last, so a
  // page that reacts by asking for the state finds the new status.
  const std::string json = update_status_json(status);
  app_.data.settings.update_status.set(std::move(status));
  if (app_.platform.shell) (void)app_.platform.shell->emit(core::events::kUpdateStatus, json);
}

void UpdateService::checker_pass(system_clock::time_point now) {
  if (!source()) return;
  if (!is_check_due(app_.data.settings.update_times.get(), now)) return;
  (void)run_check();
}

void UpdateService::run_checker() {
  for (;;) {
    checker_pass(system_clock::now());
    // The loop never returns, so it needs a thread of its own.
    std::this_thread::sleep_for(kCheckerWake);
  }
}

void UpdateService::reset_update_offer() {
  app_.data.settings.pending_update.set(std::nullopt);
  app_.data.settings.downloaded_update.set(std::nullopt);
  // A panel offering the install would point at an offer that is gone, so it is closed; panels of
  // another kind stay open.
  const auto panel = app_.data.settings.update_panel.get();
  if (panel && panel->kind == UpdatePanelKind::Install) set_panel(std::nullopt);
}

}  // namespace tovenix::settings
