#include "core/event_table.h"

#include <algorithm>
#include <array>

namespace tovenix::core {
namespace {

using namespace events;

constexpr std::array kEvents = {
    // Settings: the interface language in force, after set_language.
    EventDef{kLanguageChanged, "string"},
    // Capture: the hint toast's text, the notice's content, the start of a capture and its picture
    // (the capture generation), the long-capture auto-scroll switch, a change of the monitors.
    EventDef{kHintUpdated, "string"},
    EventDef{kNoticeUpdated, "{ kind: string; message: string }"},
    EventDef{kCaptureBegan, "number"},
    EventDef{kPreviewReady, "number"},
    EventDef{kLongAuto, "boolean"},
    // Long capture: the stitched size, a small thumbnail and the notice after each stitch step.
    EventDef{kLongProgress, "{ width: number; height: number; has: boolean; notice: string | null; png: string | null; viewX: number; viewY: number; viewW: number; viewH: number }"},
    EventDef{kMonitorsChanged, "string"},
    // Pins: a pin's size, scale, opacity and turns (with its label), whether a pin's companion windows
    // show, and how many pins the close-all prompt counts.
    EventDef{kPinMetrics, "{ label: string } & Record<string, unknown>"},
    EventDef{kCompanionState, "{ label: string; visible: boolean; conflict: boolean }"},
    EventDef{kCloseAllCount, "number"},
    // Recording export: how far a save's or copy's export got (0 to 1), by the export's number, which
    // record_export_cancel takes.
    EventDef{kRecordExportProgress, "{ id: number; format: string; done: number }"},
    // Settings: the update panel's state after every change (null when it is dismissed).
    EventDef{kUpdatePanel, "Record<string, unknown> | null"},
    // Settings: the update status after every change (a check starting, its outcome).
    EventDef{kUpdateStatus, "{ kind: string; version: string | null }"},
    // Documents: the document window has a new document to read (doc_read); the tour starts again
    // from its first page; the guide was shown after being hidden and goes back to its top.
    EventDef{kDocOpen, "null"},
    EventDef{kTourReset, "null"},
    EventDef{kGuideReset, "null"},
    // The pages' appearance choice, relayed by the shell to every window.
    EventDef{kAppearanceChanged, "{ choice: string; from: string }", true},
    EventDef{kAppearanceAsked, "{ from: string }", true},
};

}  // namespace

std::span<const EventDef> event_table() { return kEvents; }

const EventDef* find_event_def(std::string_view name) {
  auto found = std::ranges::find(kEvents, name, &EventDef::name);
  return found == kEvents.end() ? nullptr : &*found;
}

}  // namespace tovenix::core
