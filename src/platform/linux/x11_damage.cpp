#include "platform/linux/x11_damage.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include "platform/linux/x11_connection.h"

namespace tovenix::platform::linux {

DamageWatch::DamageWatch(X11Connection& connection) : connection_(connection) {
  ::Display* display = connection_.get();
  int event_base = 0, error_base = 0, major = 2, minor = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) return;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) return;
  // Regions, which the damage is copied into, came with version 2.
  if (!XFixesQueryVersion(display, &major, &minor) || major < 2) return;
  connection_.clear_error();
  const Damage damage = XDamageCreate(display, connection_.root(), XDamageReportNonEmpty);
  const XserverRegion region = XFixesCreateRegion(display, nullptr, 0);
  if (connection_.sync_error()) {
    // Without a watch every read is taken as a new picture, which is correct, only slower.
    if (damage) XDamageDestroy(display, damage);
    if (region) XFixesDestroyRegion(display, region);
    XSync(display, False);
    connection_.clear_error();
    return;
  }
  damage_ = damage;
  region_ = region;
}

DamageWatch::~DamageWatch() {
  if (!damage_) return;
  XDamageDestroy(connection_.get(), damage_);
  XFixesDestroyRegion(connection_.get(), region_);
}

bool DamageWatch::take_changed(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  if (!damage_) return true;
  ::Display* display = connection_.get();
  XDamageSubtract(display, damage_, None, region_);
  int count = 0;
  XRectangle bounds{};
  XRectangle* parts = XFixesFetchRegionAndBounds(display, region_, &count, &bounds);
  bool changed = false;
  const std::int64_t x1 = std::int64_t{x} + width, y1 = std::int64_t{y} + height;
  for (int i = 0; parts && i < count && !changed; ++i) {
    const XRectangle& r = parts[i];
    changed = r.x < x1 && std::int64_t{r.x} + r.width > x && r.y < y1 && std::int64_t{r.y} + r.height > y;
  }
  if (parts) {
    XFree(parts);
  } else {
    // A fetch that failed tells nothing (an empty region still comes back as a list); take the area
    // as changed rather than miss a frame.
    changed = true;
  }
  // Each time the damage turns non-empty the server queues one notification; nobody reads them,
  // so drop those that have arrived to keep the queue from growing frame after frame.
  while (XEventsQueued(display, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  return changed;
}

}  // namespace tovenix::platform::linux
