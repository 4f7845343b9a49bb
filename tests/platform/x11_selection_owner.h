#pragma once
// Another program that owns the clipboard and serves one format, on a thread and an X connection of its
// own: large content goes in parts (the INCR transfer), with a pause before each part, the way a slow
// program or a busy desktop hands over a large picture. It can also stop part-way, or take requests and
// never answer them.
//
// Include this after the program's headers (see x11_desktop.h).

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>

#include "x11_desktop.h"

namespace tovenix::platform::testing {

struct OwnerPlan {
  std::string format;
  std::string bytes;
  std::size_t part = 64 * 1024;
  std::chrono::milliseconds pause{0};
  // Parts sent before the owner goes quiet; no limit when 0.
  std::size_t stop_after_parts = 0;
  // Takes requests and never answers them.
  bool silent = false;
};

class SelectionOwner {
 public:
  explicit SelectionOwner(OwnerPlan plan) : plan_(std::move(plan)), display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = atom("CLIPBOARD");
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    owns_ = XGetSelectionOwner(display_, clipboard_) == window_;
    thread_ = std::thread([this] { serve(); });
  }
  ~SelectionOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) {
      XSetSelectionOwner(display_, clipboard_, None, CurrentTime);
      XCloseDisplay(display_);
    }
  }
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  bool owns() const { return owns_; }
  int requests() const { return requests_.load(); }
  std::size_t parts_sent() const { return parts_sent_.load(); }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void serve() {
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
        if (event.type == PropertyNotify && event.xproperty.window == requestor_ &&
            event.xproperty.atom == property_ && event.xproperty.state == PropertyDelete) {
          next_part_at_ = std::chrono::steady_clock::now() + plan_.pause;
          waiting_for_delete_ = false;
        }
      }
      if (sending_ && !waiting_for_delete_ && std::chrono::steady_clock::now() >= next_part_at_) send_part();
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      (void)::poll(&fd, 1, 2);
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    ++requests_;
    if (plan_.silent) return;
    Atom property = request.property == None ? request.target : request.property;
    const Atom targets = atom("TARGETS");
    const Atom format = atom(plan_.format.c_str());
    if (request.target == targets) {
      const long offered[] = {static_cast<long>(targets), static_cast<long>(format)};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
    } else if (request.target != format) {
      property = None;
    } else if (plan_.bytes.size() <= plan_.part) {
      XChangeProperty(display_, request.requestor, property, format, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(plan_.bytes.data()), static_cast<int>(plan_.bytes.size()));
    } else {
      // The size first, as the INCR type; the requestor deletes it to ask for the first part.
      XSelectInput(display_, request.requestor, PropertyChangeMask);
      const long size = static_cast<long>(plan_.bytes.size());
      XChangeProperty(display_, request.requestor, property, atom("INCR"), 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      requestor_ = request.requestor;
      property_ = property;
      type_ = format;
      offset_ = 0;
      sending_ = true;
      waiting_for_delete_ = true;
    }
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = property;
    notify.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, 0, &notify);
    XFlush(display_);
  }

  // The next part, or the empty part that ends the transfer.
  void send_part() {
    if (plan_.stop_after_parts && parts_sent_ >= plan_.stop_after_parts) return;
    const std::size_t size = std::min(plan_.part, plan_.bytes.size() - offset_);
    XChangeProperty(display_, requestor_, property_, type_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(plan_.bytes.data() + offset_), static_cast<int>(size));
    XFlush(display_);
    offset_ += size;
    ++parts_sent_;
    waiting_for_delete_ = true;
    if (size == 0) sending_ = false;
  }

  OwnerPlan plan_;
  ::Display* display_;
  ::Window window_ = 0;
  Atom clipboard_ = 0;
  bool owns_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<std::size_t> parts_sent_{0};
  std::thread thread_;
  // The transfer under way.
  ::Window requestor_ = 0;
  Atom property_ = 0, type_ = 0;
  std::size_t offset_ = 0;
  bool sending_ = false, waiting_for_delete_ = false;
  std::chrono::steady_clock::time_point next_part_at_{};
};

}  // namespace tovenix::platform::testing
