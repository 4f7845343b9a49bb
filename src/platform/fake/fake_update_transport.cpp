/*
 * Answers update downloads from a table of prepared responses. A request loops through redirects
 * until an address gives an error or a body, and each address tried is recorded before it is
 * checked, refused ones included. The body is then handed over chunk by chunk, with the cancel
 * flag and the size limit checked at each step.
 */
#include "platform/fake/fake_update_transport.h"

namespace tovenix::platform::fake {

std::expected<std::string, TransferError> FakeUpdateTransport::get(const TransferRequest& request) {
  std::string url = request.url;
  for (int hops = 0;; ++hops) {
    requested.push_back(url);
    if (!url.starts_with("https://") || (request.address_allowed && !request.address_allowed(url))) {
      return std::unexpected(TransferError{TransferErrorKind::Refused, "refused address: " + url});
    }
    auto found = responses.find(url);
    if (found == responses.end()) return std::unexpected(TransferError{TransferErrorKind::Connect, "no route to host"});
    const FakeResponse& response = found->second;
    if (response.failure) return std::unexpected(TransferError{*response.failure, "transfer failed"});
    if (response.redirect_to) {
      // Five redirects are followed: a sixth, met at hops 5, is the error.
      if (hops >= 5) return std::unexpected(TransferError{TransferErrorKind::Other, "too many redirects"});
      url = *response.redirect_to;
      continue;
    }
    if (response.status < 200 || response.status > 299) {
      return std::unexpected(TransferError{TransferErrorKind::Status,
                                           "Download request failed with status: " + std::to_string(response.status)});
    }
    std::optional<std::uint64_t> total;
    // The announced length may differ from the body's, so the limit is checked again below. With
    // max_bytes 2000 and 1024-byte chunks, the second chunk would make 2048 and is refused before
    // it is appended.
    if (response.announce_length) total = response.announced_length.value_or(response.body.size());
    if (total && request.max_bytes && *total > request.max_bytes) {
      return std::unexpected(TransferError{TransferErrorKind::TooLarge, "the file is larger than allowed"});
    }
    std::string body;
    for (std::size_t at = 0, index = 0; at < response.body.size(); at += chunk_size, ++index) {
      // Runs before the flag is read, so cancelling here stops this very chunk.
      if (before_chunk) before_chunk(index);
      if (request.cancelled && request.cancelled->load()) {
        return std::unexpected(TransferError{TransferErrorKind::Cancelled, "cancelled"});
      }
      const std::string_view chunk = std::string_view(response.body).substr(at, chunk_size);
      if (request.max_bytes && body.size() + chunk.size() > request.max_bytes) {
        return std::unexpected(TransferError{TransferErrorKind::TooLarge, "the file is larger than allowed"});
      }
      body.append(chunk);
      if (request.on_chunk) request.on_chunk(chunk.size(), total);
    }
    return body;
  }
}

}  // namespace tovenix::platform::fake
