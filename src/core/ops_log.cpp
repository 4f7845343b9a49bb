#include "core/ops_log.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/folders.h"

namespace tovenix::core {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kRotateAbove = 5'242'880;  // 5 MiB
constexpr std::string_view kLogFileName = "ops.jsonl";
constexpr std::string_view kFallbackFolderName = "Tovenix";

// Opens the file for appending. A file this creates is readable and writable by its owner only; the
// mode is set before anything is written to it.
std::FILE* open_for_append(const fs::path& path) {
  std::error_code ec;
  const bool missing = fs::status(path, ec).type() == fs::file_type::not_found;
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (file && missing) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  }
  return file;
}

bool can_append(const fs::path& path) {
  std::FILE* file = open_for_append(path);
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Appends the bytes in one write: the stream is unbuffered, so the whole text goes to the system at
// once and lines of concurrent writers (the panic report takes no lock) never interleave.
void append_bytes(const fs::path& path, std::string_view bytes) {
  std::FILE* file = open_for_append(path);
  if (!file) return;
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    errno = 0;
    done += std::fwrite(bytes.data() + done, 1, bytes.size() - done, file);
    if (done == bytes.size()) break;
    if (errno != EINTR) break;
    std::clearerr(file);
  }
  std::fclose(file);
}

// Creates the folder and its missing parents, each one private to its owner. Failures are not
// reported: the open that follows tells whether the folder is usable.
void create_private_folders(const fs::path& folder) {
  std::error_code ec;
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (fs::create_directory(partial, ec)) {
      fs::permissions(partial, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
  }
}

std::string panic_line(const PanicInfo& info, const OpsLogPlaces& places) {
  const std::string message = info.message.value_or("non-string panic");
  const std::string location =
      info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
  const std::string fields =
      "\"message\":" + quote_json_string(message) + ",\"location\":" + quote_json_string(location);
  return build_ops_line("panic", fields, places);
}

// The echo takes the place of the default panic message, whether or not the log is on.
void echo_panic_line(std::string_view line) {
  std::string text = "[tovenix] ";
  text += line;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool is_off_word(std::string_view word) {
  return word == "0" || word == "no" || word == "off" || word == "false";
}

// The process-wide log. A log that configure_ops_log replaces stays alive until exit, because another
// thread may still be writing through it; the holder itself is never destroyed for the same reason.
std::atomic<OpsLog*> process_log{nullptr};

void keep_alive(std::unique_ptr<OpsLog> log) {
  static std::mutex mutex;
  static auto* logs = new std::vector<std::unique_ptr<OpsLog>>();
  std::lock_guard lock(mutex);
  logs->push_back(std::move(log));
}

}  // namespace

OpsLogPlaces ops_log_places(const platform::Folders& folders) {
  OpsLogPlaces places;
  places.exe_dir = folders.executable_dir();
  const char* local_app_data = std::getenv("LOCALAPPDATA");
  if (local_app_data && *local_app_data) {
    places.app_data_dir = fs::path(local_app_data) / kFallbackFolderName;
  } else if (auto state = folders.state_home()) {
    places.app_data_dir = *state / kFallbackFolderName;
  }
  return places;
}

bool ops_log_enabled() {
  const char* raw = std::getenv("TOVENIX_OPS_LOG");
  if (!raw || !is_valid_utf8(raw)) return true;
  std::string word(trim_white_space(raw));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return !is_off_word(word);
}

void append_ops_line(const fs::path& path, std::string_view line) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kRotateAbove) {
    // Truncation never creates the file. When it fails, the line still goes to the large file and the
    // next line tries again.
    fs::resize_file(path, 0, ec);
    if (!ec) {
      append_bytes(path,
                   build_ops_line("log-rotated", R"("note":"previous log exceeded 5 MB")", OpsLogPlaces{}));
    }
  }
  append_bytes(path, line);
}

OpsLog::OpsLog(OpsLogPlaces places) : places_(std::move(places)) {}

void OpsLog::write_event(std::string_view event, std::string_view fields) {
  try {
    const std::string line = build_ops_line(event, fields, places_);
    if (!ops_log_enabled()) return;
    std::lock_guard lock(lock_);
    if (auto path = resolve_ops_log_path()) append_ops_line(*path, line);
  } catch (const std::exception&) {
    // Logging never fails its caller; a line that cannot even be built (out of memory) is dropped.
  }
}

void OpsLog::report_panic(const PanicInfo& info) {
  try {
    const std::string line = panic_line(info, places_);
    echo_panic_line(line);
    if (!ops_log_enabled()) return;
    // No lock: the panicking thread may be the one holding it. The line goes out as one append.
    if (auto path = resolve_ops_log_path()) append_ops_line(*path, line);
  } catch (const std::exception&) {
    // The report runs inside the handling of a failure; it must not raise another one.
  }
}

std::optional<fs::path> OpsLog::resolve_ops_log_path() {
  Decision state = decision_.load(std::memory_order_acquire);
  while (state != Decision::Decided) {
    if (state == Decision::Undecided) {
      if (!decision_.compare_exchange_strong(state, Decision::Deciding, std::memory_order_acq_rel)) continue;
      decider_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      std::optional<fs::path> path;
      try {
        path = decide_path();
      } catch (...) {
        // Whatever went wrong, the decision must end: waiters would otherwise wait forever. The
        // process then runs without a log, as when no folder can be opened.
        path.reset();
      }
      path_ = std::move(path);
      decision_.store(Decision::Decided, std::memory_order_release);
      decision_.notify_all();
      return path_;
    }
    // Another decision is running. When it is this thread's own (a panic reported from inside it),
    // waiting would never end, so this line goes without a log.
    if (decider_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return std::nullopt;
    decision_.wait(Decision::Deciding, std::memory_order_acquire);
    state = decision_.load(std::memory_order_acquire);
  }
  return path_;
}

std::optional<fs::path> OpsLog::decide_path() const {
  if (places_.exe_dir) {
    fs::path beside_exe = *places_.exe_dir / kLogFileName;
    if (can_append(beside_exe)) return beside_exe;
  }
  if (!places_.app_data_dir) return std::nullopt;
  const fs::path& folder = *places_.app_data_dir;
  create_private_folders(folder);
  fs::path fallback = folder / kLogFileName;
  if (!can_append(fallback)) return std::nullopt;
  // The reason is the same whichever way the executable's folder failed; the folder is logged as its kind.
  const std::string fields = R"("reason":"exe-dir-not-writable","dir":)" + quote_json_string(folder.string());
  append_ops_line(fallback, build_ops_line("log-fallback", fields, places_));
  return fallback;
}

void configure_ops_log(OpsLogPlaces places) {
  auto log = std::make_unique<OpsLog>(std::move(places));
  OpsLog* current = log.get();
  keep_alive(std::move(log));
  process_log.store(current, std::memory_order_release);
}

void write_ops_event(std::string_view event, const OpsFields& fields) {
  if (OpsLog* log = process_log.load(std::memory_order_acquire)) log->write_event(event, fields.str());
}

void report_panic(const PanicInfo& info) {
  if (OpsLog* log = process_log.load(std::memory_order_acquire)) {
    log->report_panic(info);
    return;
  }
  try {
    echo_panic_line(panic_line(info, OpsLogPlaces{}));
  } catch (const std::exception&) {
  }
}

}  // namespace tovenix::core
