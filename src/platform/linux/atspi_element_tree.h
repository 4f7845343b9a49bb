#pragma once
// One window's elements read over the accessibility bus: the window is found among the top-level
// frames of the applications that belong to its process, and each element is handed out with the
// children a user would point at.
//
// What counts as a control element: an element that is showing and visible and whose role is not a
// layout container. Layout containers (fillers, panels, sections, redundant and unknown objects, the
// root, layered and glass panes of Java toolkits) are passed through: their children take their place
// in a children list, down to a few levels, the way a control view of a tree leaves out elements that
// only arrange others. Elements that are not showing or visible are listed as non-control elements and
// not looked into.
//
// Every rectangle is handed out in physical pixels, whatever whole-number scale the application reports
// its extents at (GTK 3 at GDK_SCALE=2 reports them halved): the scale is the one that lays the chosen
// top-level frame over the window's X11 frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/accessibility.h"
#include "platform/linux/atspi_bus.h"

namespace tovenix::platform::linux {

enum class ElementKind { Control, PassThrough, Hidden };

// The kind of an element by its role and its two state words; unreadable role or states give Hidden.
ElementKind classify_element(std::optional<std::uint32_t> role, std::optional<std::array<std::uint32_t, 2>> states);

// Finds the window of `query` and opens its tree. Every request ends by the query's deadline; a
// reading that runs past it fails.
Result<std::unique_ptr<ElementTree>> open_atspi_window(std::shared_ptr<AtspiBus> bus, const WindowQuery& query);

}  // namespace tovenix::platform::linux
