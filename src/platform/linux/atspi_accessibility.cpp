#include "platform/linux/atspi_accessibility.h"

#include <signal.h>

#include <cerrno>
#include <mutex>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_element_tree.h"

namespace tovenix::platform::linux {
namespace {

class AtspiAccessibility final : public Accessibility {
 public:
  // Signal 0 checks only whether we may signal the process: refused with EPERM when it runs as
  // another user we have no rights over, which is as much as a limited query would be refused.
  bool process_access_denied(std::int32_t process_id) override {
    if (process_id < 1) return false;
    return kill(process_id, 0) != 0 && errno == EPERM;
  }

  Result<std::unique_ptr<ElementTree>> open_window(const WindowQuery& query) override {
    auto bus = current_bus(query.deadline);
    if (!bus) return fail(bus.error());
    return open_atspi_window(std::move(*bus), query);
  }

 private:
  // The connection, made (again) when there is none or the bus has closed it. Readings share it.
  Result<std::shared_ptr<AtspiBus>> current_bus(Deadline deadline) {
    std::lock_guard lock(mutex_);
    if (!bus_ || bus_->closed()) {
      bus_.reset();
      auto made = AtspiBus::connect(deadline);
      if (!made) return fail(made.error());
      bus_ = std::move(*made);
    }
    return bus_;
  }

  std::mutex mutex_;
  std::shared_ptr<AtspiBus> bus_;
};

}  // namespace

std::unique_ptr<Accessibility> make_accessibility(Platform&) { return std::make_unique<AtspiAccessibility>(); }

}  // namespace tovenix::platform::linux
