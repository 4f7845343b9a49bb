/*
 * Answers custom-scheme requests in WebKit, with the body either held in memory or read from a
 * stream. Both public finishers end in one helper that builds the response from status, type and
 * headers and hands it to the request; the in-memory one first wraps its string in a memory
 * stream. For file bodies, a small GObject stream type serves a byte range of a descriptor it
 * owns, keeping its own position and count of bytes left, and closes the descriptor on close or
 * finalize.
 */
#include "platform/linux/scheme_response.h"

#include <gio/gio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tovenix::platform::linux {
namespace {

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, GInputStream* stream,
            std::int64_t length, const HeaderList& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // A string_view need not end in a null byte, so the C calls below get a terminated copy.
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Headers given here replace WebKit's own, so the content type goes into them too: without it the
  // page could not read a reply's type.
  SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(list, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(list, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, list);  // takes the list
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// ---- a GInputStream over a byte range of a file ----
//
// Reads are plain pread() calls; GIO runs them on its worker threads when WebKit reads the stream
// asynchronously, so a large file never blocks the main thread.

struct FileRangeStream {
  // Must stay the first member: GObject casts between the parent and this struct rely on both
  // starting at the same address.
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 remaining;
};

struct FileRangeStreamClass {
  GInputStreamClass parent_class;
};

GType file_range_stream_get_type();
#define TOVENIX_FILE_RANGE_STREAM(object) \
  (G_TYPE_CHECK_INSTANCE_CAST((object), file_range_stream_get_type(), FileRangeStream))

// Defines the get_type function and file_range_stream_parent_class, and finds the class_init and
// init functions below by their name prefix.
G_DEFINE_TYPE(FileRangeStream, file_range_stream, G_TYPE_INPUT_STREAM)

gssize file_range_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  FileRangeStream* self = TOVENIX_FILE_RANGE_STREAM(stream);
  // With 500 bytes left, a read of 4096 asks for 500, so nothing past the range is served; once
  // none are left, the 0 returned tells GIO the stream has ended.
  const gsize wanted = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  if (wanted == 0) return 0;
  for (;;) {
    const ssize_t got = pread(self->fd, buffer, wanted, static_cast<off_t>(self->offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved at once, since the calls that build the error may change errno.
      const int err = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(err), std::strerror(err));
      return -1;
    }
    self->offset += static_cast<guint64>(got);
    self->remaining = got == 0 ? 0 : self->remaining - static_cast<guint64>(got);  // a shrunk file ends early
    return got;
  }
}

gboolean file_range_stream_close(GInputStream* stream, GCancellable*, GError**) {
  FileRangeStream* self = TOVENIX_FILE_RANGE_STREAM(stream);
  if (self->fd >= 0) ::close(self->fd);
  // Marks the descriptor as closed, so finalize does not close a number the process may have
  // reused for another file.
  self->fd = -1;
  return TRUE;
}

// Covers a stream dropped without a close, then chains up so the parent class frees its own part.
void file_range_stream_finalize(GObject* object) {
  FileRangeStream* self = TOVENIX_FILE_RANGE_STREAM(object);
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  G_OBJECT_CLASS(file_range_stream_parent_class)->finalize(object);
}

void file_range_stream_class_init(FileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = file_range_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = file_range_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = file_range_stream_close;
}

void file_range_stream_init(FileRangeStream* self) {
  // 0 is a valid descriptor, so -1 stands for none until file_range_stream_new fills it in.
  self->fd = -1;
  self->offset = 0;
  self->remaining = 0;
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
                    const HeaderList& headers) {
  // The string lives on the heap until the last reference to the bytes goes, as the stream may be
  // read after this function returns.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  const auto length = static_cast<std::int64_t>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  finish(request, status, content_type, stream, length, headers);
  g_object_unref(stream);
}

void finish_request_streamed(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                             GInputStream* stream, std::int64_t length, const HeaderList& headers) {
  finish(request, status, content_type, stream, length, headers);
}

GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length) {
  auto* stream = static_cast<FileRangeStream*>(g_object_new(file_range_stream_get_type(), nullptr));
  stream->fd = fd;
  stream->offset = offset;
  stream->remaining = length;
  return G_INPUT_STREAM(stream);
}

}  // namespace tovenix::platform::linux
