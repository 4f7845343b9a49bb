#pragma once
// Fetching from the update host over HTTPS: the manifest and the update package.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovenix::platform {

struct TransferRequest {
  std::string url;
  std::string accept = "application/octet-stream";
  // A body larger than this (announced or received) ends the transfer.
  std::uint64_t max_bytes = 0;
  // Every address the transfer goes to, the first and each redirect's, must pass this test.
  std::function<bool(std::string_view url)> address_allowed;
  // Once per received chunk: its length and the announced total (none when not announced).
  std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)> on_chunk;
  // Read between chunks; set ends the transfer.
  std::shared_ptr<std::atomic<bool>> cancelled;
};

enum class TransferErrorKind {
  Connect,    // no connection could be made (no network, refused, name not found)
  Timeout,    // the connection or the whole transfer took too long
  Refused,    // an address failed `address_allowed`, or a scheme other than https
  Status,     // the server answered with a status outside 200-299
  TooLarge,   // the body is larger than `max_bytes`
  Cancelled,  // `cancelled` was set
  Other,      // certificate, protocol or other transport failures
};

struct TransferError {
  TransferErrorKind kind = TransferErrorKind::Other;
  std::string message;
};

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // GET with https only, the peer and host verified against the system's certificate store, connect and
  // total time-outs. Blocks the calling thread until the body is complete or the transfer ends.
  virtual std::expected<std::string, TransferError> get(const TransferRequest& request) = 0;
};

}  // namespace tovenix::platform
