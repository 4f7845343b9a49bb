#include "platform/fake/fake_tray.h"

#include <algorithm>
#include <utility>

namespace tovenix::platform::fake {
namespace {
constexpr const char* kNotWholePicture = "the tray picture is not a whole RGBA picture of a usable size";
}

Status FakeTray::create(TraySpec spec) {
  std::lock_guard lock(mutex_);
  if (create_error_) return fail(*create_error_);
  if (spec_) return fail("the tray icon already exists");
  if (!is_whole_tray_image(spec.image)) return fail(kNotWholePicture);
  spec_ = std::move(spec);
  return {};
}

bool FakeTray::has_icon(std::string_view icon_id) const {
  std::lock_guard lock(mutex_);
  return spec_ && spec_->id == icon_id;
}

Status FakeTray::set_image(std::string_view icon_id, const TrayImage& image) {
  std::lock_guard lock(mutex_);
  if (!spec_ || spec_->id != icon_id) return fail("no tray icon with that id");
  if (image_error_) return fail(*image_error_);
  if (!is_whole_tray_image(image)) return fail(kNotWholePicture);
  spec_->image = image;
  ++image_changes_;
  return {};
}

TrayMenuEntry* FakeTray::find_locked(std::string_view item_id) {
  if (!spec_) return nullptr;
  auto it = std::ranges::find_if(spec_->menu, [&](const TrayMenuEntry& e) { return !e.separator && e.id == item_id; });
  return it == spec_->menu.end() ? nullptr : &*it;
}

Status FakeTray::set_item_text(std::string_view item_id, std::string_view text) {
  std::lock_guard lock(mutex_);
  TrayMenuEntry* entry = find_locked(item_id);
  if (!entry) return fail("no tray menu item with that id");
  entry->text = std::string(text);
  return {};
}

Status FakeTray::set_item_enabled(std::string_view item_id, bool enabled) {
  std::lock_guard lock(mutex_);
  TrayMenuEntry* entry = find_locked(item_id);
  if (!entry) return fail("no tray menu item with that id");
  entry->enabled = enabled;
  return {};
}

Status FakeTray::set_item_accelerator(std::string_view item_id, const std::optional<KeyCombination>& accelerator) {
  std::lock_guard lock(mutex_);
  TrayMenuEntry* entry = find_locked(item_id);
  if (!entry) return fail("no tray menu item with that id");
  entry->accelerator = accelerator;
  return {};
}

int FakeTray::small_icon_size() const {
  std::lock_guard lock(mutex_);
  return small_icon_size_;
}

bool FakeTray::host_present() const {
  std::lock_guard lock(mutex_);
  return host_present_;
}

void FakeTray::set_host_present(bool present) {
  std::lock_guard lock(mutex_);
  host_present_ = present;
}

void FakeTray::set_small_icon_size(int pixels) {
  std::lock_guard lock(mutex_);
  small_icon_size_ = pixels;
}

void FakeTray::fail_create(std::string error) {
  std::lock_guard lock(mutex_);
  create_error_ = std::move(error);
}

void FakeTray::fail_image_changes(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  image_error_ = std::move(error);
}

// The handler runs without the lock held: it may change the menu itself.
bool FakeTray::click(std::string_view item_id) {
  std::function<void(const std::string&)> handler;
  std::string id(item_id);
  {
    std::lock_guard lock(mutex_);
    TrayMenuEntry* entry = find_locked(item_id);
    if (!entry || !entry->enabled) return false;
    handler = spec_->on_item;
  }
  if (handler) handler(id);
  return true;
}

bool FakeTray::created() const {
  std::lock_guard lock(mutex_);
  return spec_.has_value();
}

std::string FakeTray::icon_id() const {
  std::lock_guard lock(mutex_);
  return spec_ ? spec_->id : std::string();
}

std::string FakeTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return spec_ ? spec_->tooltip : std::string();
}

std::vector<TrayMenuEntry> FakeTray::menu() const {
  std::lock_guard lock(mutex_);
  return spec_ ? spec_->menu : std::vector<TrayMenuEntry>();
}

std::optional<TrayMenuEntry> FakeTray::item(std::string_view item_id) const {
  std::lock_guard lock(mutex_);
  if (!spec_) return std::nullopt;
  for (const TrayMenuEntry& e : spec_->menu) {
    if (!e.separator && e.id == item_id) return e;
  }
  return std::nullopt;
}

TrayImage FakeTray::image() const {
  std::lock_guard lock(mutex_);
  return spec_ ? spec_->image : TrayImage{};
}

std::size_t FakeTray::image_changes() const {
  std::lock_guard lock(mutex_);
  return image_changes_;
}

}  // namespace tovenix::platform::fake
