/*
 * Downloads one https address into memory with libcurl, using a new easy handle and a new Receiver
 * for each hop. While curl_easy_perform runs, the header callback records the response status, the
 * body callback keeps the bytes of a 2xx answer and the progress callback notes the announced
 * length, all through that Receiver. Afterwards get() looks at the Receiver's flags before the
 * curl code, since a stop from the body callback comes back only as a write error. A redirect goes
 * round the loop again, so its address passes the same checks as the first one.
 */
#include "platform/linux/curl_update_transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tovenix::platform::linux {
namespace {

// Hops count from 0 up to and including this value, so one call sends at most six requests: the
// first and five redirects.
constexpr int kMaxRedirects = 5;

struct Receiver {
  const TransferRequest* request = nullptr;
  std::string body;
  std::optional<std::uint64_t> total;
  bool too_large = false;
  bool cancelled = false;
  long status = 0;
};

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// curl_global_init must run before any easy handle is made; call_once makes constructors on other
// threads wait until it has finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Called once the status line and headers are in: a redirect or error body is not what we collect.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<Receiver*>(user);
  const std::size_t length = size * count;
  if (r->request->cancelled && r->request->cancelled->load()) {
    r->cancelled = true;
    // Returning less than the given length makes libcurl end the transfer; the flag set above
    // tells get() why.
    return 0;
  }
  if (r->status < 200 || r->status > 299) return length;  // discarded: redirect or error page
  // Checked before appending, so the body never grows past the limit: with max_bytes 1000 and 900
  // held, a chunk of 200 is refused whole. A max_bytes of 0 means no limit.
  if (r->request->max_bytes && r->body.size() + length > r->request->max_bytes) {
    r->too_large = true;
    return 0;
  }
  r->body.append(data, length);
  if (r->request->on_chunk) r->request->on_chunk(length, r->total);
  return length;
}

// libcurl passes one header line per call, the status line included.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<Receiver*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a 100 Continue): forget what the earlier one announced.
    r->total.reset();
    const std::size_t space = line.find(' ');
    // The three characters after the first space are the code: "HTTP/1.1 200 OK" and "HTTP/2 200"
    // both give 200. A line without a space gives 0, which on_body treats as not a success.
    r->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  }
  return size * count;
}

TransferError error_of(CURLcode code, const char* detail) {
  // The buffer stays empty when libcurl has no details to add; the general text for the code is
  // used then.
  std::string message = *detail ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {TransferErrorKind::Connect, std::move(message)};
    case CURLE_OPERATION_TIMEDOUT: return {TransferErrorKind::Timeout, std::move(message)};
    case CURLE_UNSUPPORTED_PROTOCOL: return {TransferErrorKind::Refused, std::move(message)};
    default: return {TransferErrorKind::Other, std::move(message)};
  }
}

}  // namespace

CurlUpdateTransport::CurlUpdateTransport(CurlTransportOptions options) : options_(std::move(options)) {
  init_curl_once();
}

std::expected<std::string, TransferError> CurlUpdateTransport::get(const TransferRequest& request) {
  std::string url = request.url;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // Runs for redirect targets too. The prefix test is case-sensitive, and without an
    // address_allowed callback it is the only test made here.
    if (!url.starts_with("https://") || (request.address_allowed && !request.address_allowed(url))) {
      return std::unexpected(TransferError{TransferErrorKind::Refused, "the update address is not trusted"});
    }
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::unexpected(TransferError{TransferErrorKind::Other, "the transfer could not be set up"});
    Receiver receiver;
    receiver.request = &request;
    char detail[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    const std::string accept = "Accept: " + request.accept;
    CurlList headers(curl_slist_append(nullptr, accept.c_str()), &curl_slist_free_all);
    CurlList connect_to(options_.connect_to ? curl_slist_append(nullptr, options_.connect_to->c_str()) : nullptr,
                        &curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is checked here first
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file->c_str());
    if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options_.total_timeout.count()));
    // A stalled transfer ends long before the total time-out: under 1 byte/s for 60 s.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // This can stop a transfer by its announced length; on_body counts the bytes that really
    // arrive, which also covers a response that announces none.
    if (request.max_bytes) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Tovenix-updater");
    // Keeps libcurl from using signals for time-outs, which would affect the whole process when
    // transfers run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &receiver);
    // The announced length is known once the headers are in, before the first body byte.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION,
                     +[](void* user, curl_off_t dl_total, curl_off_t, curl_off_t, curl_off_t) -> int {
                       auto* r = static_cast<Receiver*>(user);
                       if (dl_total > 0) r->total = static_cast<std::uint64_t>(dl_total);
                       // A non-zero result aborts with CURLE_ABORTED_BY_CALLBACK. libcurl also
                       // calls this while no data arrives, so a cancel is noticed during a stall.
                       return r->request->cancelled && r->request->cancelled->load() ? 1 : 0;
                     });
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &receiver);
    // Progress calls are off by default; without this line the callback above would never run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(c);
    if (receiver.cancelled || code == CURLE_ABORTED_BY_CALLBACK) {
      return std::unexpected(TransferError{TransferErrorKind::Cancelled, "the transfer was cancelled"});
    }
    if (receiver.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      return std::unexpected(TransferError{TransferErrorKind::TooLarge, "the file is larger than allowed"});
    }
    if (code != CURLE_OK) return std::unexpected(error_of(code, detail));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status <= 399) {
      char* next = nullptr;
      // With automatic following off, libcurl still works out the absolute address it would have
      // gone to. The string belongs to the handle, so it is copied into url before the handle is
      // freed at the end of this pass.
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
      if (!next) return std::unexpected(TransferError{TransferErrorKind::Other, "a redirect without an address"});
      url = next;
      continue;
    }
    // An HTTP error such as 404 is still CURLE_OK to libcurl, so the status has to be tested
    // separately.
    if (status < 200 || status > 299) {
      return std::unexpected(TransferError{TransferErrorKind::Status,
                                           "Download request failed with status: " + std::to_string(status)});
    }
    return std::move(receiver.body);
  }
  // Reached only when the sixth response is yet another redirect.
  return std::unexpected(TransferError{TransferErrorKind::Other, "too many redirects"});
}

}  // namespace tovenix::platform::linux
