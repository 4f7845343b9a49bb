#pragma once
// A private connection to the X server for screen reading. Each source and the display service's
// queries use a connection of their own, so reading frames on a worker never shares Xlib state with
// GTK or with another thread.
//
// X errors are collected per connection instead of reaching the process's error handler, whose
// default ends the program and which GTK replaces with one that ignores connections it did not open.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace tovenix::platform::linux {

struct XErrorInfo {
  std::uint8_t code = 0;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

class X11Connection {
 public:
  // Installs the process-wide part of the error collection, on the main thread when the display
  // service is made. Until GTK starts, Xlib's default handler would end the program on any error of
  // our connections; once GTK has started, its handler ignores connections it did not open, and
  // every step is checked through a reply as well. open() calls it too.
  static void prepare();
  // Connects to the display named by $DISPLAY; none when that fails.
  static std::unique_ptr<X11Connection> open();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  _XDisplay* get() const { return display_; }
  unsigned long root() const;

  // Forgets any error collected so far.
  void clear_error();
  // Waits until the server has handled every request sent, then gives the first error it reported
  // since the last clear_error().
  std::optional<XErrorInfo> sync_error();
  // The first error collected without waiting (errors of requests that waited for a reply are in).
  std::optional<XErrorInfo> pending_error();

  // The server's name for the error followed by its code: "BadMatch (invalid parameter attributes)
  // (0x00000008)".
  std::string error_text(const XErrorInfo& error) const;

 private:
  explicit X11Connection(_XDisplay* display) : display_(display) {}
  _XDisplay* display_;
};

// "0x" and the value as eight upper-case hexadecimal digits.
std::string hex_code(std::uint32_t code);

}  // namespace tovenix::platform::linux
