// The web-process extension: hands large byte replies to the page without the custom protocol.
//
// A custom-scheme response reaches the page in 8 KB pieces, so a reply of tens of megabytes (a 4K
// picture) takes a quarter of a second or more. Here the bytes come in one memory file: the extension
// maps it, copies it into a new ArrayBuffer of the page's main world in one go and gives it to the
// bridge under its ticket. It is loaded into the web process by WebKit and uses only WebKit, GLib and
// the C library.

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/web_extension/bytes_message.h"

namespace tovenix::platform::linux {
namespace {

// A read-only view of a memory file, unmapped and closed when it goes.
class MappedFile {
 public:
  MappedFile(int fd, std::uint64_t length) : fd_(fd), length_(length) {
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < length_) return;
    if (length_ == 0) {
      ok_ = true;
      return;
    }
    void* mapped = mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) return;
    data_ = mapped;
    ok_ = true;
  }
  ~MappedFile() {
    if (data_) munmap(data_, length_);
    if (fd_ >= 0) close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  const void* data() const { return data_; }

 private:
  int fd_;
  std::uint64_t length_;
  void* data_ = nullptr;
  bool ok_ = false;
};

// Copies the bytes into a new ArrayBuffer of the page's main world and gives it to the bridge.
bool give_to_page(WebKitWebPage* page, std::uint64_t ticket, const MappedFile& file, std::uint64_t length) {
  // Marked deprecated in WebKitGTK 2.50 with nothing to use in its place for a page's main frame.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!frame) return false;
  JSCContext* context = webkit_frame_get_js_context(frame);
  if (!context) return false;
  bool given = false;
  const std::string bridge_name(kBridgeObject), take_name(kTakeBytesFunction);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* bridge = jsc_value_object_get_property(global, bridge_name.c_str());
  if (jsc_value_is_object(bridge) && jsc_value_object_has_property(bridge, take_name.c_str())) {
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, length);
    gsize size = 0;
    void* target = jsc_value_typed_array_get_data(array, &size);
    if (size == length && (length == 0 || target)) {
      if (length > 0) std::memcpy(target, file.data(), length);
      JSCValue* buffer = jsc_value_typed_array_get_buffer(array);
      JSCValue* result =
          jsc_value_object_invoke_method(bridge, take_name.c_str(), G_TYPE_STRING, std::to_string(ticket).c_str(),
                                         JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
      given = jsc_context_get_exception(context) == nullptr;
      jsc_context_clear_exception(context);
      if (result) g_object_unref(result);
      g_object_unref(buffer);
    }
    g_object_unref(array);
  }
  g_object_unref(bridge);
  g_object_unref(global);
  g_object_unref(context);
  return given;
}

bool receive_bytes(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const std::string format(kBytesParameters);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(format.c_str()))) return false;
  guint64 ticket = 0, length = 0;
  g_variant_get(parameters, format.c_str(), &ticket, &length);
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
  if (!descriptors || g_unix_fd_list_get_length(descriptors) != 1) return false;
  const int fd = g_unix_fd_list_get(descriptors, 0, nullptr);  // a duplicate of our own
  const MappedFile file(fd, length);
  return file.ok() && give_to_page(page, ticket, file, length);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (!name || kBytesMessage != name) return FALSE;
  const bool given = receive_bytes(page, message);
  const std::string name_text(kBytesMessage), reply_format(kBytesReplyParameters);
  webkit_user_message_send_reply(
      message, webkit_user_message_new(name_text.c_str(), g_variant_new(reply_format.c_str(), given)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace
}  // namespace tovenix::platform::linux

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(tovenix::platform::linux::on_page_created), nullptr);
}
