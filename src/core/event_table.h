#pragma once
// The program's event vocabulary: every event a page may hear, with the shape of its payload
// (wire_types.h). The host emits its own events under these names; the two appearance events are the
// pages' own, which the shell relays to every window. The page's typed event map is generated from this
// table (tools/page_contract.cpp), so a name or payload type cannot differ between the two sides, and
// the handler tests check every payload the host emits against its shape.

#include <optional>
#include <span>
#include <string_view>

#include "core/subsystem.h"
#include "core/wire_types.h"

namespace tovenix::core {

namespace events {
inline constexpr std::string_view kLanguageChanged = "language-changed";
inline constexpr std::string_view kHintUpdated = "hint-updated";
inline constexpr std::string_view kNoticeUpdated = "notice-updated";
inline constexpr std::string_view kCaptureBegan = "capture-began";
inline constexpr std::string_view kPreviewReady = "preview-ready";
inline constexpr std::string_view kLongAuto = "long-auto";
inline constexpr std::string_view kLongAutoInput = "long-auto-input";
inline constexpr std::string_view kLongProgress = "long-progress";
inline constexpr std::string_view kMonitorsChanged = "monitors-changed";
inline constexpr std::string_view kPinMetrics = "pin-metrics";
inline constexpr std::string_view kRecordExportProgress = "record-export-progress";
inline constexpr std::string_view kCompanionState = "companion-state";
inline constexpr std::string_view kCloseAllCount = "close-all-count";
inline constexpr std::string_view kUpdatePanel = "update-panel";
inline constexpr std::string_view kUpdateStatus = "update-status";
inline constexpr std::string_view kDocOpen = "doc-open";
inline constexpr std::string_view kTourReset = "tour-reset";
inline constexpr std::string_view kGuideReset = "guide-reset";
inline constexpr std::string_view kAppearanceChanged = "appearance-changed";
inline constexpr std::string_view kAppearanceAsked = "appearance-asked";
}  // namespace events

struct EventDef {
  std::string_view name;
  WireType payload;
  // The subsystem whose feature the event tells of; none for the pages' own events.
  std::optional<Subsystem> owner;
  // Emitted by pages (and relayed by the shell) rather than by the host.
  bool from_page = false;
};

std::span<const EventDef> event_table();
const EventDef* find_event_def(std::string_view name);

}  // namespace tovenix::core
