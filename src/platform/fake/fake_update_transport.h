#pragma once
// An in-memory update host: each address answers with a body, a redirect, a status or a transport
// failure. Bodies arrive in chunks of `chunk_size` bytes.

#include <map>
#include <string>
#include <vector>

#include "platform/update_transport.h"

namespace tovenix::platform::fake {

struct FakeResponse {
  int status = 200;
  std::string body;
  std::optional<std::string> redirect_to{};
  bool announce_length = true;
  // Announced instead of the body's real length (a server that lies about it).
  std::optional<std::uint64_t> announced_length{};
  std::optional<TransferErrorKind> failure{};
};

class FakeUpdateTransport final : public UpdateTransport {
 public:
  std::map<std::string, FakeResponse, std::less<>> responses;
  std::vector<std::string> requested;
  std::size_t chunk_size = 1024;
  // Called before each chunk is delivered (a test may cancel from here).
  std::function<void(std::size_t chunk_index)> before_chunk;

  std::expected<std::string, TransferError> get(const TransferRequest& request) override;
};

}  // namespace tovenix::platform::fake
