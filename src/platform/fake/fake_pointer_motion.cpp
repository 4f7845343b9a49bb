#include "platform/fake/fake_pointer_motion.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace tovenix::platform::fake {

struct FakePointerMotion::Shared {
  // Held while the watches change and while they are told, as the real service does: a watch that
  // ends waits for a call in progress.
  mutable std::mutex mutex;
  std::map<std::uint64_t, std::function<void(ScreenPoint)>> watches;
  std::uint64_t next_id = 1;
  std::optional<ScreenPoint> pointer;
  std::optional<std::string> failure;

  void moved(std::optional<ScreenPoint> to) {
    std::lock_guard lock(mutex);
    pointer = to;
    if (!to) return;  // the pointer left the desktop: nothing to tell
    for (const auto& [id, watch] : watches) watch(*to);
  }
};

namespace {

class FakePointerWatch final : public PointerWatch {
 public:
  FakePointerWatch(std::shared_ptr<FakePointerMotion::Shared> shared, std::uint64_t id)
      : shared_(std::move(shared)), id_(id) {}
  ~FakePointerWatch() override {
    std::lock_guard lock(shared_->mutex);
    shared_->watches.erase(id_);
  }

 private:
  std::shared_ptr<FakePointerMotion::Shared> shared_;
  std::uint64_t id_;
};

}  // namespace

FakePointerMotion::FakePointerMotion(FakeDisplay& display) : shared_(std::make_shared<Shared>()) {
  shared_->pointer = display.pointer_position();
  display.on_pointer_set([shared = shared_](std::optional<ScreenPoint> to) { shared->moved(to); });
}

void FakePointerMotion::fail_watches(std::optional<std::string> text) {
  std::lock_guard lock(shared_->mutex);
  shared_->failure = std::move(text);
}

std::size_t FakePointerMotion::watching() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->watches.size();
}

Result<std::unique_ptr<PointerWatch>> FakePointerMotion::watch_pointer(std::function<void(ScreenPoint)> moved) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->failure) return fail(*shared_->failure);
  const std::uint64_t id = shared_->next_id++;
  if (shared_->pointer) moved(*shared_->pointer);
  shared_->watches.emplace(id, std::move(moved));
  return std::unique_ptr<PointerWatch>(std::make_unique<FakePointerWatch>(shared_, id));
}

}  // namespace tovenix::platform::fake
