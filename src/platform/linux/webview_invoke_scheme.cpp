// Command calls from the pages: a POST on the invoke protocol, one command per request.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "base/panic.h"
#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/scheme_response.h"
#include "platform/linux/webview_bridge_script.h"
#include "platform/linux/webview_fast_bytes.h"
#include "platform/linux/webview_window.h"

namespace tovenix::platform::linux {
namespace {

// Arguments larger than this are refused before they are copied out of WebKit's buffer.
constexpr std::size_t kMaxArguments = std::size_t{256} << 20;
constexpr std::size_t kMaxCommandName = 128;

// Compares every byte whatever the first difference, so the time taken tells nothing about the key.
bool same_key(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

HeaderList reply_headers() {
  return {{"Access-Control-Allow-Origin", std::string(kAppOrigin)},
          {"Access-Control-Allow-Headers", "Content-Type, " + std::string(kInvokeKeyHeader)},
          {"Access-Control-Allow-Methods", "POST"},
          {"Cache-Control", "no-store"}};
}

void refuse(WebKitURISchemeRequest* request, int status, std::string text) {
  finish_request(request, status, "text/plain; charset=utf-8", std::move(text), reply_headers());
}

void finish_reply(WebKitURISchemeRequest* request, CommandReply reply) {
  switch (reply.kind) {
    case CommandReply::Kind::Json:
      return finish_request(request, 200, "application/json", std::move(reply.body), reply_headers());
    case CommandReply::Kind::Bytes:
      return finish_request(request, 200, "application/octet-stream", std::move(reply.body), reply_headers());
    case CommandReply::Kind::Error:
      return refuse(request, 400, std::move(reply.body));
  }
}

// The command named by the address: "tovenix-ipc://localhost/<percent-encoded name>".
std::optional<std::string> command_name(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kInvokeOrigin) + "/";
  if (!uri || !std::string_view(uri).starts_with(prefix)) return std::nullopt;
  std::string_view rest = std::string_view(uri).substr(prefix.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  char* decoded = g_uri_unescape_segment(rest.data(), rest.data() + rest.size(), nullptr);
  if (!decoded) return std::nullopt;
  std::string name(decoded);
  g_free(decoded);
  if (name.size() > kMaxCommandName || !is_valid_event_name(name)) return std::nullopt;
  return name;
}

Result<std::string> read_arguments(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return std::string("{}");
  std::string out;
  char chunk[65536];
  Status status;
  for (;;) {
    GError* error = nullptr;
    const gssize got = g_input_stream_read(body, chunk, sizeof chunk, nullptr, &error);
    if (got < 0) {
      status = fail(std::string("the arguments could not be read: ") + (error ? error->message : "unknown error"));
      g_clear_error(&error);
      break;
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > kMaxArguments - out.size()) {
      status = fail("the arguments are too large");
      break;
    }
    out.append(chunk, static_cast<std::size_t>(got));
  }
  g_object_unref(body);
  if (!status) return fail(status.error());
  return out;
}

// One call's reply. It is sent once, on the main thread; a handler that drops its responder without
// answering still gets the page an error instead of a promise that never settles. A reply for a
// window that is gone meanwhile is dropped.
//
// Large byte replies go through the web-process extension when the page's process has it: the bytes
// are put in a memory file on the answering thread, handed to the page, and the request is answered
// with the ticket they are held under. When the page cannot take them, the protocol carries them.
class PendingInvoke {
 public:
  PendingInvoke(WebKitURISchemeRequest* request, std::weak_ptr<bool> window_alive, MainLoop& loop,
                std::thread::id main_thread, bool fast_bytes)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        window_alive_(std::move(window_alive)),
        loop_(loop),
        main_thread_(main_thread),
        fast_bytes_(fast_bytes) {}
  PendingInvoke(const PendingInvoke&) = delete;
  PendingInvoke& operator=(const PendingInvoke&) = delete;

  ~PendingInvoke() {
    if (!answered_.exchange(true)) send(CommandReply::error("the command gave no reply"));
  }

  void answer(CommandReply reply) {
    if (!answered_.exchange(true)) send(std::move(reply));
  }

 private:
  // Holds the request until it is answered; every path ends in exactly one finish or drop.
  struct Answer {
    Answer(WebKitURISchemeRequest* held_request, std::weak_ptr<bool> alive, CommandReply given)
        : request(held_request), window_alive(std::move(alive)), reply(std::move(given)) {}
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() { g_object_unref(request); }

    bool window_gone() const {
      const auto window = window_alive.lock();
      return !window || !*window;
    }

    WebKitURISchemeRequest* request;
    std::weak_ptr<bool> window_alive;
    CommandReply reply;
    std::optional<BytesFile> bytes_file;  // set when the bytes may go through the extension
  };

  static void finish_on_main(const std::shared_ptr<Answer>& answer) {
    if (answer->window_gone()) return;
    if (!answer->bytes_file) return finish_reply(answer->request, std::move(answer->reply));
    BytesFile file = std::move(*answer->bytes_file);
    answer->bytes_file.reset();
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(answer->request);
    send_bytes_to_page(view, std::move(file), [answer](std::optional<std::uint64_t> ticket) {
      if (answer->window_gone()) return;
      if (!ticket) return finish_reply(answer->request, std::move(answer->reply));
      finish_request(answer->request, 200, kBytesTicketType, std::to_string(*ticket), reply_headers());
    });
  }

  void send(CommandReply reply) {
    auto answer = std::make_shared<Answer>(std::exchange(request_, nullptr), window_alive_, std::move(reply));
    const CommandReply& given = answer->reply;
    if (fast_bytes_ && given.kind == CommandReply::Kind::Bytes && given.body.size() >= kFastBytesMinimum) {
      // Copied here, on the answering thread (usually a worker), to spare the main thread.
      if (auto file = BytesFile::make(given.body)) answer->bytes_file = std::move(*file);
    }
    if (std::this_thread::get_id() == main_thread_) {
      finish_on_main(answer);
    } else {
      // The posted work is the answer's only owner, so the request is let go on the main thread.
      (void)loop_.post([answer = std::move(answer)] { finish_on_main(answer); });  // fails only as the process ends
    }
  }

  WebKitURISchemeRequest* request_;
  std::weak_ptr<bool> window_alive_;
  MainLoop& loop_;
  std::thread::id main_thread_;
  bool fast_bytes_;
  std::atomic<bool> answered_{false};
};

}  // namespace

void GtkWebviewShell::serve_invoke(WebKitURISchemeRequest* request) {
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method = method_text ? method_text : "";
  if (method == "OPTIONS") return finish_request(request, 204, "text/plain", "", reply_headers());
  Window* window = window_of(webkit_uri_scheme_request_get_web_view(request));
  if (!window) return refuse(request, 403, "the call does not come from a window of this application");
  if (method != "POST") return refuse(request, 405, "commands are sent with POST");

  // The page of a window of ours, on the page origin, with this process's key.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* page = webkit_web_view_get_uri(window->view);
  if (!origin || std::string_view(origin) != kAppOrigin || !page || !is_app_page_address(page)) {
    return refuse(request, 403, "the call does not come from the application's page");
  }
  const std::string key_header(kInvokeKeyHeader);
  const char* key = soup_message_headers_get_one(headers, key_header.c_str());
  if (!key || !same_key(key, invoke_key_)) return refuse(request, 403, "the call does not carry the invoke key");

  auto name = command_name(request);
  if (!name) return refuse(request, 400, "the command name is not valid");
  auto arguments = read_arguments(request);
  if (!arguments) return refuse(request, 413, arguments.error());

  auto pending = std::make_shared<PendingInvoke>(request, window->alive, main_loop_, main_thread_, fast_bytes_);
  Responder respond = [pending](CommandReply reply) { pending->answer(std::move(reply)); };
  if (!setup_.commands) return respond(CommandReply::error("no command handler is registered"));
  CommandCall call{std::move(*name), std::move(*arguments), window->label};
  // A handler that panics has its panic reported; the page still gets an answer.
  if (!run_guarded([&] { setup_.commands(std::move(call), respond); })) {
    respond(CommandReply::error("the command failed"));
  }
}

}  // namespace tovenix::platform::linux
