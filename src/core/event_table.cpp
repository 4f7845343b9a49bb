#include "core/event_table.h"

#include <algorithm>
#include <array>

#include "core/wire_shapes.h"

namespace tovenix::core {
namespace {

using namespace events;
using namespace wire;

constexpr std::array kEvents = {
    // Settings: the interface language in force, after set_language.
    EventDef{kLanguageChanged, text, Subsystem::Settings},
    // Capture: the hint toast's text, the notice's content, the start of a capture and its picture
    // (the capture generation).
    EventDef{kHintUpdated, text, Subsystem::Capture},
    EventDef{kNoticeUpdated, shape(shapes::kNotice), Subsystem::Capture},
    EventDef{kCaptureBegan, number, Subsystem::Capture},
    EventDef{kPreviewReady, number, Subsystem::Capture},
    // Long capture: the automatic scrolling switched on or off.
    EventDef{kLongAuto, boolean, Subsystem::LongCapture},
    // Long capture: the automatic scrolling stopped on the user's input, which the host hears before
    // the page: "Enter" or "Escape" when that key did it (the page then takes it as that stop), null
    // for any other input (a key that comes after it does its own work).
    EventDef{kLongAutoInput, or_null(text), Subsystem::LongCapture},
    // Long capture: the stitched size, a small thumbnail and the notice after each stitch step.
    EventDef{kLongProgress, shape(shapes::kLongProgress), Subsystem::LongCapture},
    // Capture: a change of the monitors.
    EventDef{kMonitorsChanged, text, Subsystem::Capture},
    // Pins: a pin's size, scale, opacity and turns (with its label), whether a pin's companion windows
    // show, and how many pins the close-all prompt counts.
    EventDef{kPinMetrics, shape(shapes::kPinMetrics), Subsystem::Pins},
    EventDef{kCompanionState, shape(shapes::kCompanionState), Subsystem::Pins},
    EventDef{kCloseAllCount, number, Subsystem::Pins},
    // Recording export: how far a save's or copy's export got (0 to 1), by the export's number, which
    // record_export_cancel takes.
    EventDef{kRecordExportProgress, shape(shapes::kExportProgress), Subsystem::RecordingEdit},
    // Settings: the update panel's state after every change (null when it is dismissed).
    EventDef{kUpdatePanel, or_null(shape(shapes::kUpdatePanel)), Subsystem::Settings},
    // Settings: the update status after every change (a check starting, its outcome).
    EventDef{kUpdateStatus, shape(shapes::kUpdateStatus), Subsystem::Settings},
    // Documents: the document window has a new document to read (doc_read); the tour starts again
    // from its first page; the guide was shown after being hidden and goes back to its top.
    EventDef{kDocOpen, null, Subsystem::Documents},
    EventDef{kTourReset, null, Subsystem::Documents},
    EventDef{kGuideReset, null, Subsystem::Documents},
    // The pages' appearance choice, relayed by the shell to every window.
    EventDef{kAppearanceChanged, shape(shapes::kAppearanceChanged), std::nullopt, true},
    EventDef{kAppearanceAsked, shape(shapes::kAppearanceAsked), std::nullopt, true},
};

}  // namespace

std::span<const EventDef> event_table() { return kEvents; }

const EventDef* find_event_def(std::string_view name) {
  auto found = std::ranges::find(kEvents, name, &EventDef::name);
  return found == kEvents.end() ? nullptr : &*found;
}

}  // namespace tovenix::core
