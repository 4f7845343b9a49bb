#pragma once
// A private connection to the accessibility bus (AT-SPI 2), for reading other programs' elements from
// any thread.
//
// libatspi is not used for the calls: it keeps one connection per process, shares it with GTK's own
// accessibility bridge, and dispatches that connection's queued messages on whichever thread makes a
// call, which would run GTK code (and libatspi's caches) off the main thread. A GDBus connection of
// our own blocks only the thread that waits on it and carries a time-out per call, so a provider that
// hangs costs at most the reading's budget.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;

namespace tovenix::platform::linux {

using Deadline = std::chrono::steady_clock::time_point;

struct VariantFree {
  void operator()(GVariant* value) const;
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

// One method call: where it goes, its parameters (a floating or owned reference the call takes over,
// or null) and the reply type it expects.
struct BusCall {
  std::string destination;
  std::string path;
  const char* interface = nullptr;
  const char* method = nullptr;
  GVariant* parameters = nullptr;
  const GVariantType* reply_type = nullptr;
};

// The text the connection fails with when no accessibility bus can be reached.
inline constexpr const char* kNoAccessibilityBus = "the accessibility bus is not reachable";

class AtspiBus {
 public:
  // Connects to the bus that $AT_SPI_BUS_ADDRESS names, else to the one the session bus's launcher
  // (org.a11y.Bus) hands out. Gives up at the deadline.
  static Result<std::unique_ptr<AtspiBus>> connect(Deadline deadline);
  ~AtspiBus();
  AtspiBus(const AtspiBus&) = delete;
  AtspiBus& operator=(const AtspiBus&) = delete;

  bool closed() const;

  // Sends every call at once and waits until each is answered or the deadline has passed. Each
  // answer is its reply, or none for an error, a wrong reply type or no answer in time. Any thread.
  std::vector<std::optional<Variant>> call_all(std::vector<BusCall> calls, Deadline deadline);

  // The process ids of the connections with these bus names (none where the bus does not say),
  // remembered for the connection's life: a unique name is never given out twice on one bus.
  std::vector<std::optional<std::int32_t>> process_ids(const std::vector<std::string>& bus_names, Deadline deadline);

 private:
  explicit AtspiBus(GDBusConnection* connection) : connection_(connection) {}

  GDBusConnection* connection_;
  std::mutex mutex_;
  std::map<std::string, std::optional<std::int32_t>> pids_;
};

}  // namespace tovenix::platform::linux
