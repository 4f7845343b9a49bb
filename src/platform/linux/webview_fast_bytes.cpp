/*
 * Carries a large byte reply to a page in a sealed memory file, and puts on disk the extension
 * library that WebKit loads into its web processes. The library is written once per content and
 * found again on later calls. For a reply, the bytes are first copied into a memory file that owns
 * its descriptor, and that file is then sent to the view as a user message with a ticket and the
 * size. The page's answer comes back asynchronously and decides whether the caller gets the ticket
 * or none, in which case the caller still has to deliver the bytes itself.
 */
#include "platform/linux/webview_fast_bytes.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/file_io.h"
#include "base/panic.h"
#include "platform/linux/web_extension/bytes_message.h"
#include "platform/linux/web_extension/embedded_extension.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLibraryName = "libtovenix-web-extension.so";

// FNV-1a: enough to tell one build's library from another's.
std::uint64_t content_tag(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Reading each byte as unsigned keeps values from 0x80 up from being sign-extended, so the tag
  // does not depend on the platform's `char`.
  for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

// Loops because one write may take only part of the bytes. A write that takes nothing counts as a
// failure, since retrying it could go on forever.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail("the reply could not be written to memory: " + system_error_text(errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

struct Sending {
  std::uint64_t ticket;
  std::function<void(std::optional<std::uint64_t>)> done;
};

// Takes back the `Sending` released by `send_bytes_to_page` and frees it on return. A failed send,
// a reply of another type and a refusal all leave `given` false, so `done` gets no ticket.
void on_page_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  g_clear_error(&error);  // no extension in the page's process: the protocol carries the bytes instead
  gboolean given = FALSE;
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    const std::string format(kBytesReplyParameters);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(format.c_str()))) {
      g_variant_get(parameters, format.c_str(), &given);
    }
    g_object_unref(reply);
  }
  run_guarded([&] { sending->done(given ? std::optional(sending->ticket) : std::nullopt); });
}

}  // namespace

Result<fs::path> install_web_extension(const fs::path& private_folder) {
  const std::string_view library = embedded_web_extension();
  if (library.empty()) return fail("the program carries no web extension");
  // Sixteen hex digits and the terminating zero; a tag of 0x1f is padded to 000000000000001f.
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(content_tag(library)));
  // Named after the content: another build never shares the folder, and an intact one is reused.
  const fs::path folder = private_folder / ("web-extension-" + std::string(tag));
  const fs::path file = folder / kLibraryName;
  // Asking for one byte more than the library has exposes a longer file: for a library of 1000
  // bytes, a file of 1200 gives 1001 and does not match.
  if (auto present = read_file_prefix(file, library.size() + 1); present && *present == library) return folder;

  std::error_code error;
  fs::create_directory(folder, error);
  // A folder that already exists is no error here. The link test comes separately because
  // `is_directory` follows links.
  if (error || fs::is_symlink(fs::symlink_status(folder)) || !fs::is_directory(folder)) {
    return fail("the web extension's folder could not be made");
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  // Written aside and renamed into place, so a web process never loads half a library. The name of
  // the part-written file does not end in ".so", so WebKit never tries it.
  const fs::path part = folder / ("library-" + std::to_string(current_process_id()) + ".part");
  // The process id in the name keeps two processes that install at once from writing into the same
  // part file.
  if (auto written = write_file_synced(part, library, 0700); !written) {
    remove_file_quietly(part);
    return fail("the web extension could not be written: " + written.error());
  }
  fs::rename(part, file, error);
  if (error) {
    remove_file_quietly(part);
    return fail("the web extension could not be put in place: " + error.message());
  }
  return folder;
}

Result<BytesFile> BytesFile::make(std::string_view bytes) {
  const int fd = memfd_create("tovenix-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return fail("no memory file for the reply: " + system_error_text(errno));
  // From here on `file` owns the descriptor, so the failure returns below close it.
  BytesFile file(fd, bytes.size());
  if (auto written = write_all(fd, bytes); !written) return fail(written.error());
  // Sealed, the receiver can map it without fearing that it shrinks or changes under it.
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return fail("the reply's memory file could not be sealed: " + system_error_text(errno));
  }
  return file;
}

BytesFile::BytesFile(BytesFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

BytesFile& BytesFile::operator=(BytesFile&& other) noexcept {
  // Without this test, moving a file onto itself would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

BytesFile::~BytesFile() {
  if (fd_ >= 0) ::close(fd_);
}

void send_bytes_to_page(WebKitWebView* view, BytesFile file,
                        std::function<void(std::optional<std::uint64_t> ticket)> done) {
  static std::atomic<std::uint64_t> next_ticket{1};
  auto sending = std::make_unique<Sending>(Sending{next_ticket.fetch_add(1), std::move(done)});
  GUnixFDList* descriptors = g_unix_fd_list_new();
  // On failure `done` runs before this function returns, not later from the main loop.
  if (g_unix_fd_list_append(descriptors, file.fd(), nullptr) < 0) {  // keeps a duplicate of its own
    g_object_unref(descriptors);
    return sending->done(std::nullopt);
  }
  const std::string name(kBytesMessage), format(kBytesParameters);
  GVariant* parameters =
      g_variant_new(format.c_str(), static_cast<guint64>(sending->ticket), static_cast<guint64>(file.size()));
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(name.c_str(), parameters, descriptors);
  g_object_unref(descriptors);
  // The message and its parameters start as floating references that the calls take over, so
  // neither is released here. `file` closes its own descriptor on return, while the list's
  // duplicate keeps the memory reachable.
  webkit_web_view_send_message_to_page(view, message, nullptr, on_page_reply, sending.release());
}

}  // namespace tovenix::platform::linux
