#pragma once
// The clipboard on Linux: GTK's CLIPBOARD selection.
//
// X11 has no clipboard lock to open: the owner answers each read itself. A read here sends the request
// and runs the main loop (nested, when called on the main thread) until the answer arrives or the
// read's time limit passes; a late answer is dropped. An owner that does not answer in time is the
// "busy" clipboard of the interface. Reads of the program's own content are answered at once.
//
// File lists are read from "text/uri-list", else from "x-special/gnome-copied-files", and written as
// both; "file:" addresses become paths through GLib's URI decoding, addresses of other hosts and
// schemes are skipped. Text is offered under the usual text targets (UTF8_STRING, text/plain...).
//
// The sequence number counts GTK's "owner-change" notifications (XFixes) made by other programs, and the
// program's own writes when they return, so a write shows at once and is not counted twice.
//
// Threads: the main thread is the one that builds the service (the thread that runs the main loop);
// other threads' calls are handed to it through the main loop with a time limit.

#include <memory>

#include "platform/platform.h"

namespace tovenix::platform::linux {

// The real backend; `platform` holds the services built before it (main loop, folders).
std::unique_ptr<Clipboard> make_clipboard(Platform& platform);

}  // namespace tovenix::platform::linux
