#include "platform/linux/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <mutex>
#include <unordered_map>

// Part of Xlib's extension interface (Xlibint.h), declared here because that header defines macros
// such as min and max that do not belong in C++ code.
extern "C" int (*XESetError(Display*, int, int (*)(Display*, xError*, XExtCodes*, int*)))(Display*, xError*, XExtCodes*,
                                                                                          int*);

namespace tovenix::platform::linux {
namespace {

// The first error seen on each of our connections since it was last cleared.
struct Registry {
  std::mutex mutex;
  std::unordered_map<::Display*, std::optional<XErrorInfo>> first_error;
  XErrorHandler previous = nullptr;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: Xlib may call the handler during exit
  return *r;
}

// Records the error when it belongs to one of our connections; true if it did.
bool record(::Display* display, std::uint8_t code, std::uint8_t major, std::uint8_t minor) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.first_error.find(display);
  if (found == r.first_error.end()) return false;
  if (!found->second) found->second = XErrorInfo{code, major, minor};
  return true;
}

// Errors of requests that waited for a reply pass through the extension hooks of their connection
// first; claiming them here keeps them away from every process-wide handler.
int reply_error_hook(::Display* display, xError* error, XExtCodes*, int* ret_code) {
  if (!record(display, error->errorCode, error->majorCode, error->minorCode)) return False;
  *ret_code = 0;
  return True;
}

// Errors of requests without a reply reach only the process-wide handler. Ours keeps those of our
// connections and passes the rest on. GTK installs its own handler when it starts; from then on such
// errors of our connections are dropped, which is why every step is also checked by a reply.
int process_error_handler(::Display* display, XErrorEvent* event) {
  if (record(display, event->error_code, event->request_code, event->minor_code)) return 0;
  XErrorHandler previous;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    previous = r.previous;
  }
  return previous ? previous(display, event) : 0;
}

void install_process_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XErrorHandler previous = XSetErrorHandler(process_error_handler);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.previous = previous;
  });
}

}  // namespace

std::string hex_code(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

void X11Connection::prepare() { install_process_handler(); }

std::unique_ptr<X11Connection> X11Connection::open() {
  install_process_handler();
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.first_error[display] = std::nullopt;
  }
  if (XExtCodes* codes = XAddExtension(display)) XESetError(display, codes->extension, reply_error_hook);
  return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection() {
  // Errors still on the way are collected before the connection leaves the registry, and it leaves
  // before it closes, so a connection opened meanwhile at the same address keeps its entry.
  XSync(display_, False);
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.first_error.erase(display_);
  }
  XCloseDisplay(display_);
}

unsigned long X11Connection::root() const { return DefaultRootWindow(display_); }

void X11Connection::clear_error() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.first_error[display_] = std::nullopt;
}

std::optional<XErrorInfo> X11Connection::pending_error() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.first_error[display_];
}

std::optional<XErrorInfo> X11Connection::sync_error() {
  XSync(display_, False);
  return pending_error();
}

std::string X11Connection::error_text(const XErrorInfo& error) const {
  char name[256] = {};
  XGetErrorText(display_, error.code, name, sizeof name);
  std::string text = name[0] ? name : "X error";
  return text + " (" + hex_code(error.code) + ")";
}

}  // namespace tovenix::platform::linux
