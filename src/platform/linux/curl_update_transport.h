#pragma once
// The update host's transport on libcurl: https only (requests and redirects), the peer and its host
// name verified, redirects followed here one by one so each address is checked before it is asked.

#include <chrono>
#include <optional>
#include <string>

#include "platform/update_transport.h"

namespace tovenix::platform::linux {

struct CurlTransportOptions {
  // A certificate authority file to trust instead of the system's store (tests of a local server).
  std::optional<std::string> ca_file;
  // "host:443:127.0.0.1:8443": connect elsewhere while speaking to the named host (tests).
  std::optional<std::string> connect_to;
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds total_timeout{600};
};

class CurlUpdateTransport final : public UpdateTransport {
 public:
  explicit CurlUpdateTransport(CurlTransportOptions options = {});
  std::expected<std::string, TransferError> get(const TransferRequest& request) override;

 private:
  CurlTransportOptions options_;
};

}  // namespace tovenix::platform::linux
