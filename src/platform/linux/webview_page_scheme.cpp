// The page protocol (the page files from memory) and the file protocol (local files inside the scope).

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/scheme_response.h"
#include "platform/linux/webview_bridge_script.h"

namespace tovenix::platform::linux {
namespace {

void plain_reply(WebKitURISchemeRequest* request, int status, std::string text, const HeaderList& headers = {}) {
  finish_request(request, status, "text/plain; charset=utf-8", std::move(text), headers);
}

// What follows `origin` in the request's address (path, query, fragment), or none when the address
// is on another host.
std::optional<std::string_view> behind_origin(WebKitURISchemeRequest* request, std::string_view origin) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri) return std::nullopt;
  std::string_view address(uri);
  if (!address.starts_with(origin)) return std::nullopt;
  address.remove_prefix(origin.size());
  if (!address.empty() && address.front() != '/' && address.front() != '?' && address.front() != '#') {
    return std::nullopt;  // "tovenix://localhostile/…"
  }
  return address;
}

// The local path in a file address: "tovenix-file://localhost/<percent-encoded path>".
std::optional<std::string> requested_path(WebKitURISchemeRequest* request) {
  auto rest = behind_origin(request, kFileOrigin);
  if (!rest || !rest->starts_with('/')) return std::nullopt;
  std::string_view encoded = rest->substr(1);
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  // Refuses an escaped NUL, so the path cannot be cut short where the system reads it.
  char* decoded = g_uri_unescape_segment(encoded.data(), encoded.data() + encoded.size(), nullptr);
  if (!decoded) return std::nullopt;
  std::string path(decoded);
  g_free(decoded);
  return path;
}

std::optional<std::string> range_header(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = headers ? soup_message_headers_get_one(headers, "Range") : nullptr;
  if (!range) return std::nullopt;
  return std::string(range);
}

// The page lives on another origin than its files, so it may read them, and their range headers, only
// when the replies say so.
HeaderList file_headers() {
  return {{"Accept-Ranges", "bytes"},
          {"Access-Control-Allow-Origin", std::string(kAppOrigin)},
          {"Access-Control-Allow-Headers", "Range"},
          {"Access-Control-Allow-Methods", "GET, HEAD"},
          {"Access-Control-Expose-Headers", "Accept-Ranges, Content-Length, Content-Range"}};
}

// The planned file, opened without following a link and checked to be the regular file of the size
// that was planned; -1 when it changed in between.
int open_planned(const FilePlan& plan) {
  const int fd = open(plan.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != plan.file_size) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void GtkWebviewShell::serve_page(WebKitURISchemeRequest* request) {
  auto rest = behind_origin(request, kAppOrigin);
  std::optional<PageAsset> asset;
  if (rest && setup_.assets) asset = setup_.assets->serve(*rest);
  if (!asset) return plain_reply(request, 404, "not found");
  // No content-security policy is added: the page carries what it needs itself.
  finish_request(request, 200, asset->content_type, std::move(asset->bytes));
}

void GtkWebviewShell::serve_file(WebKitURISchemeRequest* request) {
  if (!window_of(webkit_uri_scheme_request_get_web_view(request)) || !setup_.files) {
    return plain_reply(request, 403, "forbidden");
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) == "OPTIONS") return plain_reply(request, 204, "", file_headers());
  const auto path = requested_path(request);
  if (!path) return plain_reply(request, 403, "forbidden");
  const auto range = range_header(request);
  // The file is checked again once open; a file replaced between plan and open is planned anew once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const FilePlan plan = setup_.files->plan(*path, range);
    HeaderList headers = file_headers();
    if (plan.status == 416) {
      headers.emplace_back("Content-Range", "bytes */" + std::to_string(plan.file_size));
      return plain_reply(request, 416, "range not satisfiable", headers);
    }
    if (plan.status != 200 && plan.status != 206) {
      return plain_reply(request, plan.status, plan.status == 404 ? "not found" : "forbidden", headers);
    }
    const int fd = open_planned(plan);
    if (fd < 0) continue;
    if (plan.status == 206) {
      headers.emplace_back("Content-Range", "bytes " + std::to_string(plan.offset) + "-" +
                                                std::to_string(plan.offset + plan.length - 1) + "/" +
                                                std::to_string(plan.file_size));
    }
    GInputStream* stream = file_range_stream_new(fd, plan.offset, plan.length);
    finish_request_streamed(request, plan.status, plan.content_type, stream, static_cast<std::int64_t>(plan.length),
                            headers);
    g_object_unref(stream);
    return;
  }
  plain_reply(request, 409, "the file changed while it was opened");
}

}  // namespace tovenix::platform::linux
