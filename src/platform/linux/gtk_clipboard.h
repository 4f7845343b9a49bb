#pragma once
// The clipboard on Linux: GTK's CLIPBOARD selection.
//
// X11 has no clipboard lock to open: the owner answers each read itself. On the main thread a read sends
// the request through GTK and runs the main loop, nested, until the answer arrives or the read's time
// limit passes (the limit bounds the whole read there); a late answer is dropped, and the program's own
// content is answered at once. On any other thread the formats, bytes and file-list reads go over an X
// connection of their own (x11_selection_reader.h), so a large picture arriving in parts never holds
// the main loop, and the limit bounds each wait for the owner rather than the whole transfer. An owner
// that does not answer in time is the "busy" clipboard of the interface.
//
// File lists are read from "text/uri-list", else from "x-special/gnome-copied-files", and written as
// both; "file:" addresses become paths through GLib's URI decoding, addresses of other hosts and
// schemes are skipped. Text is offered under the usual text targets (UTF8_STRING, text/plain...). A
// format made on request is made in the main loop each time a program asks for it.
//
// The sequence number counts GTK's "owner-change" notifications (XFixes) made by other programs, and the
// program's own writes when they return, so a write shows at once and is not counted twice.
//
// Threads: the main thread is the one that builds the service (the thread that runs the main loop);
// other threads' text reads and writes are handed to it through the main loop with a time limit.
// Destroying the service ends the other threads' reads in flight (they fail) and waits for them.

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real backend; `platform` holds the services built before it (main loop, folders).
std::unique_ptr<Clipboard> make_clipboard(Platform& platform);

}  // namespace tovenix::platform::linux
