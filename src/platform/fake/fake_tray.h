#pragma once
// The tray in memory: what the program built and changed, for a test to read, and the user's clicks on
// menu items for a test to make. The handler runs on the calling thread, which stands for the main thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.h"

namespace tovenix::platform::fake {

class FakeTray final : public Tray {
 public:
  Status create(TraySpec spec) override;
  bool has_icon(std::string_view icon_id) const override;
  Status set_image(std::string_view icon_id, const TrayImage& image) override;
  Status set_item_text(std::string_view item_id, std::string_view text) override;
  Status set_item_enabled(std::string_view item_id, bool enabled) override;
  Status set_item_accelerator(std::string_view item_id, const std::optional<KeyCombination>& accelerator) override;
  int small_icon_size() const override;
  bool host_present() const override;

  // What the user's display would report.
  void set_small_icon_size(int pixels);
  // Whether the desktop runs a notification area (it does unless told otherwise).
  void set_host_present(bool present);
  // From now on `create` fails with `error`.
  void fail_create(std::string error);
  // From now on picture changes fail with `error`; none lets them succeed again.
  void fail_image_changes(std::optional<std::string> error);

  // The user picks a menu item: false when the tray has no enabled item with that id.
  bool click(std::string_view item_id);

  bool created() const;
  std::string icon_id() const;
  std::string tooltip() const;
  std::vector<TrayMenuEntry> menu() const;
  std::optional<TrayMenuEntry> item(std::string_view item_id) const;
  TrayImage image() const;
  // Successful picture changes after creation.
  std::size_t image_changes() const;

 private:
  TrayMenuEntry* find_locked(std::string_view item_id);

  mutable std::mutex mutex_;
  std::optional<TraySpec> spec_;
  int small_icon_size_ = 16;
  bool host_present_ = true;
  std::optional<std::string> create_error_;
  std::optional<std::string> image_error_;
  std::size_t image_changes_ = 0;
};

}  // namespace tovenix::platform::fake
