/*
 * Serves clipboard reads and writes, choosing the route by the calling thread. A read on the main
 * thread goes through ask_owner, which sends a GTK request and runs a nested main loop until a
 * callback fills the shared Request. Off the main thread, formats, bytes and file lists come from
 * the X11SelectionReader, while text reads and writes are posted to the main loop by on_main. A
 * write leaves a heap copy of the content with GTK, which on_get answers from and on_clear frees.
 */
#include "platform/linux/gtk_clipboard.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "platform/linux/gtk_session.h"
#include "platform/linux/x11_selection_reader.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;
using Limit = Clipboard::Limit;
using Clock = std::chrono::steady_clock;

constexpr const char* kBusy = "the clipboard's owner did not answer in time";
constexpr const char* kNoDisplay = "the clipboard needs a display";
// A write handed over from another thread waits this long for the main thread.
constexpr Limit kWriteHandOver{3000};
// No read waits longer than this, whatever limit it was given.
constexpr Limit kLongestRead{60'000};
// What a read from another thread may wait beyond its own limit for the main thread to take it up.
constexpr Limit kHandOverMargin{1000};

// GTK hands the number registered with a target back to on_get, which picks the content by it.
// These values must stay below kInfoOnRequest.
enum TargetInfo : guint { kInfoPng = 1, kInfoBmp, kInfoText, kInfoUriList, kInfoCopiedFiles };
// A format made on request is offered with this number plus its place in the content's list.
constexpr guint kInfoOnRequest = 100;

// ---- one request to the clipboard's owner ----

struct Request {
  // Set by any answer, even one without data: done with empty `bytes` means the owner replied but
  // could not deliver the format.
  bool done = false;
  // Set by ask_owner when it gives up; a callback that comes later then only frees its reference.
  bool abandoned = false;
  // Tells ask_owner that the timer has fired and so has already removed itself.
  bool timed_out = false;
  // Set only while ask_owner runs its nested loop. An answer given before that finds null here and
  // is recorded through `done` alone.
  GMainLoop* waiting = nullptr;
  std::optional<std::string> bytes;
  std::optional<std::string> text;
  std::vector<std::string> targets;

  void finish() {
    done = true;
    if (waiting) g_main_loop_quit(waiting);
  }
};

// The callbacks own one reference to the request, so an answer that comes after the reader gave up
// still finds it alive.
using RequestBox = std::shared_ptr<Request>;

// Takes over the box allocated in ask_owner, so it is freed on every way out of the callback, the
// abandoned one included. `owner` has to outlive the use of the returned pointer.
Request* open_box(gpointer data, std::unique_ptr<RequestBox>& owner) {
  owner.reset(static_cast<RequestBox*>(data));
  Request* request = owner->get();
  return request->abandoned ? nullptr : request;
}

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<RequestBox> owner;
  Request* request = open_box(user, owner);
  if (!request) return;
  // GTK reports a refused conversion as a negative length, which leaves `bytes` unset. Length 0 is
  // a real answer and becomes an empty string.
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length >= 0) {
    const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    request->bytes = std::string(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
  }
  request->finish();
}

void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer user) {
  std::unique_ptr<RequestBox> owner;
  Request* request = open_box(user, owner);
  if (!request) return;
  // `atoms` is null when the owner gave no targets; the request still finishes, with an empty
  // list.
  for (gint i = 0; atoms && i < count; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    if (name) request->targets.emplace_back(name);
    g_free(name);
  }
  request->finish();
}

void on_text(GtkClipboard*, const gchar* text, gpointer user) {
  std::unique_ptr<RequestBox> owner;
  Request* request = open_box(user, owner);
  if (!request) return;
  if (text) request->text = std::string(text);
  request->finish();
}

gboolean on_deadline(gpointer data) {
  // A borrowed pointer: ask_owner holds a reference to the request and removes the timer before
  // returning, unless it has fired.
  auto* request = static_cast<Request*>(data);
  request->timed_out = true;
  if (request->waiting) g_main_loop_quit(request->waiting);
  return G_SOURCE_REMOVE;
}

Limit remaining(Clock::time_point deadline) {
  // Clamped at 0 because the result is cast to an unsigned timer interval: 5 ms past the deadline
  // would otherwise turn into a wait of some 49 days.
  return std::max(Limit(0), std::chrono::duration_cast<Limit>(deadline - Clock::now()));
}

// Sends a request with `start` and runs the main loop until it is answered or the deadline passes.
template <class Start>
Result<RequestBox> ask_owner(Clock::time_point deadline, Start start) {
  auto request = std::make_shared<Request>();
  start(new RequestBox(request));
  // GTK can call back from within `start`, as it does when the program itself owns the clipboard.
  // The loop must then be skipped, since the quit that would end it has already passed.
  if (!request->done) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    request->waiting = loop;
    const auto wait_ms = std::min<long long>(remaining(deadline).count(), kLongestRead.count());
    const guint timer = g_timeout_add(static_cast<guint>(wait_ms), on_deadline, request.get());
    // Other sources of the default context are dispatched meanwhile, so another read can start
    // inside this one; the outer read then returns only after the inner one has ended.
    g_main_loop_run(loop);
    if (!request->timed_out) g_source_remove(timer);
    request->waiting = nullptr;
    g_main_loop_unref(loop);
  }
  // Tests `done` rather than `timed_out`, so an answer that arrives together with the deadline
  // still counts.
  if (!request->done) {
    request->abandoned = true;
    return fail(kBusy);
  }
  return request;
}

// ---- file lists ----

std::vector<fs::path> decode_file_list(std::string_view body, bool copied_files) {
  std::vector<fs::path> files;
  bool first = true;
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    // A last line without a newline takes all that is left, which ends the loop.
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the very first line can be the action. A later "copy" is treated as an address, fails
    // to convert and is skipped.
    const bool action_line = copied_files && first && (line == "copy" || line == "cut");
    first = false;
    if (line.empty() || line.front() == '#' || action_line) continue;
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(std::string(line).c_str(), &host, nullptr);
    const bool local = host == nullptr || std::string_view(host) == "localhost";
    if (path && local) files.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return files;
}

std::string encode_file_list(const std::vector<fs::path>& files, bool copied_files) {
  std::string out = copied_files ? "copy" : "";
  for (const fs::path& file : files) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    // GLib refuses a path that is not absolute; it is left out and the others are still offered.
    if (!uri) continue;
    if (copied_files) {
      out.append("\n").append(uri);
    } else {
      out.append(uri).append("\r\n");
    }
    g_free(uri);
  }
  return out;
}

// The file list from the formats offered and a way to read one of them.
template <class ReadBytes>
Result<std::optional<std::vector<fs::path>>> file_list(const Result<std::vector<std::string>>& formats,
                                                       ReadBytes read_bytes) {
  // The three outcomes differ: an error means the clipboard could not be read, nullopt that it
  // offers no file list, and an empty vector that the list held no usable local path.
  if (!formats) return fail(formats.error());
  const auto offered = [&](std::string_view name) { return std::ranges::find(*formats, name) != formats->end(); };
  const bool uri_list = offered(kFileListFormat);
  if (!uri_list && !offered(kCopiedFilesFormat)) return std::nullopt;
  Result<std::optional<std::string>> body = read_bytes(uri_list ? kFileListFormat : kCopiedFilesFormat);
  if (!body) return fail(body.error());
  if (!*body) return std::nullopt;
  return decode_file_list(**body, !uri_list);
}

// ---- what the program offers while it owns the clipboard ----

void on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  // `user` is the offer allocated in write_now, alive until on_clear. A branch that sets nothing
  // leaves the data empty, and GTK then refuses the request.
  const auto& content = *static_cast<const ClipboardContent*>(user);
  const auto set_bytes = [data](const std::string& bytes) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
  };
  switch (info) {
    case kInfoPng:
      if (content.png) set_bytes(*content.png);
      break;
    case kInfoBmp:
      if (content.bmp) set_bytes(*content.bmp);
      break;
    case kInfoText:
      if (content.text) gtk_selection_data_set_text(data, content.text->data(), static_cast<gint>(content.text->size()));
      break;
    case kInfoUriList:
      set_bytes(encode_file_list(content.files, false));
      break;
    case kInfoCopiedFiles:
      set_bytes(encode_file_list(content.files, true));
      break;
    default:
      // Undoes the numbering of write_now: 102 is entry 2, so the list needs at least three
      // entries.
      if (info >= kInfoOnRequest && info - kInfoOnRequest < content.on_request.size()) {
        const MadeOnRequest& offered = content.on_request[info - kInfoOnRequest];
        // Both the pointer and the function it points to may be empty, and the function may itself
        // return null; each case ends as a refused request.
        if (offered.make && *offered.make) {
          if (const std::shared_ptr<const std::string> made = (*offered.make)()) set_bytes(*made);
        }
      }
      break;
  }
}

// GTK calls this when the content is replaced or another program takes the clipboard, but not when
// taking ownership failed; write_now frees the offer itself then.
void on_clear(GtkClipboard*, gpointer user) { delete static_cast<ClipboardContent*>(user); }

class GtkClipboardService final : public Clipboard {
 public:
  explicit GtkClipboardService(MainLoop& loop);
  ~GtkClipboardService() override;
  GtkClipboardService(const GtkClipboardService&) = delete;
  GtkClipboardService& operator=(const GtkClipboardService&) = delete;

  Result<std::vector<std::string>> read_formats(Limit limit) override {
    if (!on_main_thread()) return off_main_formats(limit);
    return formats_now(deadline(limit));
  }
  Result<std::optional<std::string>> read_bytes(std::string_view format, Limit limit) override {
    if (!on_main_thread()) return off_main_bytes(format, limit);
    return bytes_now(std::string(format), deadline(limit));
  }
  Result<std::optional<std::vector<fs::path>>> read_file_list(Limit limit) override {
    if (!on_main_thread()) {
      return file_list(off_main_formats(limit), [&](std::string_view format) { return off_main_bytes(format, limit); });
    }
    // One deadline covers both requests: with a limit of 500 ms and formats that took 200 ms, 300
    // ms remain for the body.
    const auto until = deadline(limit);
    return file_list(formats_now(until), [&](std::string_view format) { return bytes_now(std::string(format), until); });
  }
  Result<std::optional<std::string>> read_text(Limit limit) override {
    // The deadline is computed inside the work, so time spent queued for the main thread does not
    // shorten the read.
    return on_main<std::optional<std::string>>(limit, [this, limit] { return text_now(deadline(limit)); });
  }
  Result<std::optional<std::string>> read_listed_file(const fs::path& path, std::size_t max_bytes) override {
    return read_regular_file(path, max_bytes);
  }
  Status write(ClipboardContent content) override {
    // Copies of the work share this one content instead of duplicating it, and it stays alive if
    // the caller gives up waiting.
    auto shared = std::make_shared<ClipboardContent>(std::move(content));
    auto done = on_main<bool>(kWriteHandOver, [this, shared]() -> Result<bool> {
      auto written = write_now(std::move(*shared));
      if (!written) return fail(written.error());
      return true;
    });
    if (!done) return fail(done.error());
    return {};
  }
  std::uint64_t sequence_number() const override { return sequence_.load(); }

 private:
  static Clock::time_point deadline(Limit limit) { return Clock::now() + limit; }
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // Other threads read over a connection of their own and leave the main loop alone.
  Result<std::vector<std::string>> off_main_formats(Limit limit) {
    // Other threads read the pointer without a lock, which holds only because nothing assigns it
    // after construction.
    if (!clipboard_) return fail(kNoDisplay);
    return reader_.read_targets(limit);
  }
  Result<std::optional<std::string>> off_main_bytes(std::string_view format, Limit limit) {
    if (!clipboard_) return fail(kNoDisplay);
    return reader_.read(format, limit);
  }
  static void on_owner_change(GtkClipboard*, GdkEvent* event, gpointer self);

  // Runs `work` here when this is the main thread, else on the main thread, waiting a bounded time.
  template <class T>
  Result<T> on_main(Limit limit, std::function<Result<T>()> work);

  Result<std::vector<std::string>> formats_now(Clock::time_point deadline);
  Result<std::optional<std::string>> bytes_now(const std::string& format, Clock::time_point deadline);
  Result<std::optional<std::string>> text_now(Clock::time_point deadline);
  Status write_now(ClipboardContent content);

  MainLoop& loop_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  GtkClipboard* clipboard_ = nullptr;  // null without a display
  // Incremented on the main thread while sequence_number may be called from others.
  std::atomic<std::uint64_t> sequence_{0};
  // Declared last so that it is destroyed first, ending other threads' reads while the remaining
  // members still exist.
  X11SelectionReader reader_;
};

GtkClipboardService::GtkClipboardService(MainLoop& loop) : loop_(loop) {
  // Without a display the service is still built; its clipboard reads and writes then fail with
  // kNoDisplay.
  if (!ensure_gtk()) return;
  clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  g_signal_connect(clipboard_, "owner-change", G_CALLBACK(&GtkClipboardService::on_owner_change), this);
}

GtkClipboardService::~GtkClipboardService() {
  // The GtkClipboard belongs to GTK and outlives the service, so a handler left connected would be
  // called with a dangling `self`.
  if (clipboard_) g_signal_handlers_disconnect_by_data(clipboard_, this);
}

// GDK names every owner window; only the program's own are not foreign.
void GtkClipboardService::on_owner_change(GtkClipboard*, GdkEvent* event, gpointer self) {
  GdkWindow* owner = event ? event->owner_change.owner : nullptr;
  // A missing owner counts as foreign, so a clipboard left without one also advances the number.
  const bool ours = owner && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
  if (!ours) ++static_cast<GtkClipboardService*>(self)->sequence_;
}

template <class T>
Result<T> GtkClipboardService::on_main(Limit limit, std::function<Result<T>()> work) {
  // Posting from the main thread and then waiting would block the very thread that has to run the
  // work.
  if (on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> reply = promise->get_future();
  // A request the caller has given up on must not be carried out later: a write reported as failed
  // would otherwise still take the clipboard over, with content its caller has cleaned up since.
  enum Turn : int { kWaiting, kTaken, kAbandoned };
  // Both sides try to move this on from kWaiting and only one can succeed, so the work is either
  // run or given up, never both.
  auto turn = std::make_shared<std::atomic<int>>(kWaiting);
  auto posted = loop_.post([promise, turn, work = std::move(work)] {
    int waiting = kWaiting;
    if (turn->compare_exchange_strong(waiting, kTaken)) promise->set_value(work());
  });
  if (!posted) return fail(posted.error());
  // Leaves the posted work as the only holder of the promise. If the loop discards that work, the
  // promise breaks and the wait ends at once, with the future_error caught below.
  promise.reset();
  // A write, for example, waits 3000 + 1000 = 4000 ms to be taken up.
  if (reply.wait_for(limit + kHandOverMargin) != std::future_status::ready) {
    int waiting = kWaiting;
    if (turn->compare_exchange_strong(waiting, kAbandoned)) {
      return fail("the main thread did not take up the clipboard request in time");
    }
    reply.wait();  // taken up just now: its own limits bound it
  }
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return fail("the main thread dropped the clipboard request");
  }
}

Result<std::vector<std::string>> GtkClipboardService::formats_now(Clock::time_point deadline) {
  if (!clipboard_) return fail(kNoDisplay);
  auto answer = ask_owner(deadline, [this](RequestBox* box) { gtk_clipboard_request_targets(clipboard_, on_targets, box); });
  if (!answer) return fail(answer.error());
  return std::move((*answer)->targets);
}

Result<std::optional<std::string>> GtkClipboardService::bytes_now(const std::string& format, Clock::time_point deadline) {
  if (!clipboard_) return fail(kNoDisplay);
  GdkAtom target = gdk_atom_intern(format.c_str(), FALSE);
  auto answer = ask_owner(deadline, [this, target](RequestBox* box) {
    gtk_clipboard_request_contents(clipboard_, target, on_contents, box);
  });
  if (!answer) return fail(answer.error());
  // nullopt here means the owner answered without this format, while silence until the deadline is
  // the error above.
  return std::move((*answer)->bytes);
}

Result<std::optional<std::string>> GtkClipboardService::text_now(Clock::time_point deadline) {
  if (!clipboard_) return fail(kNoDisplay);
  auto answer = ask_owner(deadline, [this](RequestBox* box) { gtk_clipboard_request_text(clipboard_, on_text, box); });
  if (!answer) return fail(answer.error());
  return std::move((*answer)->text);
}

Status GtkClipboardService::write_now(ClipboardContent content) {
  if (!clipboard_) return fail(kNoDisplay);
  // Targets are offered in the order they are added, so a program that takes the first one it
  // knows meets the picture before text or files.
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  if (content.png) gtk_target_list_add(list, gdk_atom_intern_static_string("image/png"), 0, kInfoPng);
  if (content.bmp) gtk_target_list_add(list, gdk_atom_intern_static_string("image/bmp"), 0, kInfoBmp);
  for (std::size_t i = 0; i < content.on_request.size(); ++i) {
    // The third entry gets 102. on_get finds it again by its place, so the list must keep its
    // order once offered.
    const guint info = kInfoOnRequest + static_cast<guint>(i);
    gtk_target_list_add(list, gdk_atom_intern(content.on_request[i].format.c_str(), FALSE), 0, info);
  }
  // Adds several text targets under the one number; gtk_selection_data_set_text later encodes for
  // whichever was asked.
  if (content.text) gtk_target_list_add_text_targets(list, kInfoText);
  if (!content.files.empty()) {
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, kInfoUriList);
    gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, kInfoCopiedFiles);
  }
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  // Checked before ownership is taken, so an empty write leaves the present clipboard content in
  // place.
  if (count == 0) {
    gtk_target_table_free(table, count);
    return fail("there is nothing to put on the clipboard");
  }
  // Once the call below succeeds GTK owns the offer and frees it through on_clear.
  auto* offer = new ClipboardContent(std::move(content));
  const bool owned = gtk_clipboard_set_with_data(clipboard_, table, static_cast<guint>(count), on_get, on_clear, offer);
  gtk_target_table_free(table, count);
  if (!owned) {
    delete offer;
    return fail("the clipboard could not be taken over");
  }
  // Counted here because on_owner_change ignores changes made by the program's own windows.
  ++sequence_;
  return {};
}

}  // namespace

std::unique_ptr<Clipboard> make_clipboard(Platform& platform) {
  // The main loop must already be set in `platform` and must outlive the service, which keeps only
  // a reference to it.
  return std::make_unique<GtkClipboardService>(*platform.main_loop);
}

}  // namespace tovenix::platform::linux
