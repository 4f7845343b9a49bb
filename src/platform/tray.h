#pragma once
// The notification-area icon and its menu: one icon with an id, a tooltip, a picture that can be
// replaced, and a menu of plain items (text, enabled flag, accelerator shown beside the text) and
// separators. The menu opens on a left click as well as on a right click.
//
// Creating the icon succeeds even when no notification area shows it (a session without a tray host):
// the program keeps running and the icon appears once a host does.
//
// Threads: `create` and the item and picture changes run on the main thread; the item handler is called
// there. `has_icon` and `small_icon_size` may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/key_combination.h"

namespace tovenix::platform {

// Straight (not premultiplied) RGBA pixels, rows from the top, four bytes per pixel.
struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const TrayImage&) const = default;
};

// A picture the tray takes: 1 to 1024 pixels each way, with all of its pixels.
inline bool is_whole_tray_image(const TrayImage& image) {
  constexpr int kMaxSide = 1024;
  return image.width > 0 && image.height > 0 && image.width <= kMaxSide && image.height <= kMaxSide &&
         image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

struct TrayMenuEntry {
  bool separator = false;
  std::string id;
  std::string text;
  bool enabled = true;
  // Only shown next to the text; the keys themselves reach the program as global hot keys.
  std::optional<KeyCombination> accelerator;
  bool operator==(const TrayMenuEntry&) const = default;

  static TrayMenuEntry item(std::string id, std::string text, bool enabled,
                            std::optional<KeyCombination> accelerator = std::nullopt) {
    return {false, std::move(id), std::move(text), enabled, std::move(accelerator)};
  }
  static TrayMenuEntry make_separator() { return {true, {}, {}, true, std::nullopt}; }
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  TrayImage image;
  std::vector<TrayMenuEntry> menu;
  // Called with the item's id when the user picks a menu item.
  std::function<void(const std::string& item_id)> on_item;
};

class Tray {
 public:
  virtual ~Tray() = default;

  // Builds the icon and its menu; there is one icon, so a second call fails. Pictures that are not
  // whole (is_whole_tray_image) are refused here and by `set_image`.
  virtual Status create(TraySpec spec) = 0;
  // Whether the icon with this id exists.
  virtual bool has_icon(std::string_view icon_id) const = 0;

  virtual Status set_image(std::string_view icon_id, const TrayImage& image) = 0;
  // The item changes fail for an id that names no item.
  virtual Status set_item_text(std::string_view item_id, std::string_view text) = 0;
  virtual Status set_item_enabled(std::string_view item_id, bool enabled) = 0;
  virtual Status set_item_accelerator(std::string_view item_id, const std::optional<KeyCombination>& accelerator) = 0;

  // The width in pixels of a small icon at the display's current scale.
  virtual int small_icon_size() const = 0;
  // Whether a notification area runs that can show the icon now. Without one the icon exists but
  // nobody sees it, nor its menu. Main thread.
  virtual bool host_present() const = 0;
};

}  // namespace tovenix::platform
