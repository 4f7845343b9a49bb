/*
 * Builds capture file names from a date and time and finds one that is still unused in a folder. A
 * stamp comes from the clock or from given seconds, in local time with UTC as the fallback, and is
 * joined with a counter and a normalised extension. Two routes then lead to a name: one only looks
 * for a free one, the other also creates the file, so the name is held. Nothing is remembered
 * between calls; the folder's contents alone decide the counter.
 */
#include "picture/output_naming.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/file_io.h"
#include "base/text.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLastCheckedCounter = 999;
constexpr std::uint32_t kAttempts = 999;
constexpr std::string_view kPrefix = "tovenix+";

// The remainder keeps the result at two characters: 2025 gives "25" and 7 gives "07".
std::string two_digits(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u", v % 100);
  return text;
}

// The counter of the first free name, or 1000 when 1 to 999 are all taken.
std::uint32_t first_free_counter(const fs::path& folder, const LocalStamp& stamp, std::string_view extension) {
  // Counter 1 stands for the name without a suffix, so the plain name is tried before "-002".
  for (std::uint32_t counter = 1; counter <= kLastCheckedCounter; ++counter) {
    if (name_is_free(folder / make_capture_file_name(stamp, extension, counter))) return counter;
  }
  return kLastCheckedCounter + 1;
}

bool all_ascii_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether the file name is the proposed default name for this stamp and extension, counter or not.
bool is_proposed_name(const std::string& name, const LocalStamp& stamp, std::string_view extension) {
  if (!is_valid_utf8(name)) return false;
  const std::size_t dot = name.rfind('.');
  // The prefix is 8 bytes long, so an earlier last dot cannot belong to a proposed name.
  if (dot == std::string::npos || dot < 8) return false;
  // Only the wanted extension is normalised, so a name ending in ".PNG" does not match "png" and
  // counts as the user's own.
  if (std::string_view(name).substr(dot + 1) != normalise_extension(extension)) return false;
  const std::string head = std::string(kPrefix) + stamp_text(stamp);
  // The length test keeps the subtraction below from wrapping when the last dot lies inside the
  // head.
  if (!name.starts_with(head) || head.size() > dot) return false;
  const std::string_view rest = std::string_view(name).substr(head.size(), dot - head.size());
  // "-002" and "-1000" match, while "-02" is too short and counts as typed by the user.
  return rest.empty() || (rest.size() >= 4 && rest[0] == '-' && all_ascii_digits(rest.substr(1)));
}

}  // namespace

bool is_valid_stamp(const LocalStamp& s) {
  return s.year != 0 && s.month >= 1 && s.month <= 12 && s.day >= 1 && s.day <= 31 && s.hour <= 23 && s.minute <= 59 &&
         s.second <= 59;
}

LocalStamp utc_stamp(std::int64_t unix_seconds) {
  // Clamping first keeps the quotient and the remainder from going negative. As an example, 90061
  // gives day 1 and rest 3661, which is 1970-01-02 01:01:01.
  if (unix_seconds < 0) unix_seconds = 0;
  const std::int64_t days = unix_seconds / 86400;
  const std::int64_t rest = unix_seconds % 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return LocalStamp{static_cast<std::uint32_t>(static_cast<int>(date.year())),
                    static_cast<std::uint32_t>(static_cast<unsigned>(date.month())),
                    static_cast<std::uint32_t>(static_cast<unsigned>(date.day())),
                    static_cast<std::uint32_t>(rest / 3600),
                    static_cast<std::uint32_t>(rest % 3600 / 60),
                    static_cast<std::uint32_t>(rest % 60)};
}

LocalStamp get_local_now() {
  const auto now = std::chrono::system_clock::now();
  return local_stamp(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

LocalStamp local_stamp(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // tm_year counts from 1900, so anything below -1900 would be a negative year and wrap in the
  // unsigned cast.
  if (localtime_r(&t, &local) && local.tm_year >= -1900) {
    const LocalStamp stamp{
        static_cast<std::uint32_t>(local.tm_year + 1900), static_cast<std::uint32_t>(local.tm_mon + 1),
        static_cast<std::uint32_t>(local.tm_mday),        static_cast<std::uint32_t>(local.tm_hour),
        static_cast<std::uint32_t>(local.tm_min),         static_cast<std::uint32_t>(local.tm_sec)};
    if (is_valid_stamp(stamp)) return stamp;
  }
  return utc_stamp(seconds);
}

std::string normalise_extension(std::string_view extension) {
  while (extension.starts_with('.')) extension.remove_prefix(1);
  return ascii_lower(extension);
}

std::string stamp_text(const LocalStamp& s) {
  return two_digits(s.year) + "-" + two_digits(s.month) + "-" + two_digits(s.day) + " " + two_digits(s.hour) + "-" +
         two_digits(s.minute) + "-" + two_digits(s.second);
}

std::string make_capture_file_name(const LocalStamp& stamp, std::string_view extension, std::uint32_t counter) {
  std::string name = std::string(kPrefix) + stamp_text(stamp);
  // The width is a minimum: 2 gives "-002" and 1000 gives "-1000".
  if (counter > 1) {
    char text[16];
    std::snprintf(text, sizeof text, "-%03u", counter);
    name += text;
  }
  return name + "." + normalise_extension(extension);
}

bool name_is_free(const fs::path& path) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling symbolic link still occupies its
  // name.
  const fs::file_status status = fs::symlink_status(path, error);
  return error || !fs::exists(status);
}

// Nothing is created here, so the name is free only as of the check.
std::string find_free_save_path(const fs::path& folder, const LocalStamp& stamp, std::string_view extension) {
  return make_capture_file_name(stamp, extension, first_free_counter(folder, stamp, extension));
}

Result<UniquePick> pick_unique_capture_path(const fs::path& chosen, const LocalStamp& stamp,
                                            std::string_view extension) {
  if (!is_proposed_name(chosen.filename().string(), stamp, extension)) {
    return UniquePick{UniquePick::Kind::Keep, chosen};
  }
  const fs::path folder = chosen.has_parent_path() ? chosen.parent_path() : fs::path(".");
  // Another program can take the name between the scan and the creation. A false result from
  // write_new_file therefore starts a new scan from counter 1, while an error ends the loop at
  // once.
  for (std::uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path path =
        folder / make_capture_file_name(stamp, extension, first_free_counter(folder, stamp, extension));
    // A file the user saves gets the usual permissions (0666 less the umask), like any program's.
    auto created = write_new_file(path, {}, 0666);
    if (!created) return fail(created.error());
    if (*created) return UniquePick{UniquePick::Kind::Reserved, path};
  }
  return fail(std::string(kTooManyClashesText));
}

}  // namespace tovenix::picture
