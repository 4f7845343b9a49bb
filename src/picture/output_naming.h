#pragma once
// Names of the files the host makes for the user (saved captures, clip files, recordings):
// "tovenix+YY-MM-DD HH-MM-SS.ext", and from the second file within one second "-002" up to "-999"
// (then "-1000") before the extension. Any thread; no lock.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tovenix::picture {

// The local date and time.
struct LocalStamp {
  std::uint32_t year = 1970;  // four digits
  std::uint32_t month = 1;    // 1-12
  std::uint32_t day = 1;      // 1-31
  std::uint32_t hour = 0;     // 0-23
  std::uint32_t minute = 0;   // 0-59
  std::uint32_t second = 0;   // 0-59
  bool operator==(const LocalStamp&) const = default;
};

// The local date and time; the UTC time when the local one cannot be had or is out of range.
LocalStamp get_local_now();

// The same for seconds since 1970-01-01.
LocalStamp local_stamp(std::int64_t unix_seconds);

// Whether every field lies in its range (a leap second's 60 does not).
bool is_valid_stamp(const LocalStamp& stamp);

// The UTC date and time of seconds since 1970-01-01 (negative counts as 0), proleptic Gregorian.
LocalStamp utc_stamp(std::int64_t unix_seconds);

// Leading dots removed, ASCII letters in lower case: "PNG", ".png" and "png" all give "png".
std::string normalise_extension(std::string_view extension);

// The name of the data model; counters 0 and 1 add nothing.
std::string make_capture_file_name(const LocalStamp& stamp, std::string_view extension, std::uint32_t counter);

// The date and time part of the name: "YY-MM-DD HH-MM-SS".
std::string stamp_text(const LocalStamp& stamp);

// Whether nothing can be seen at the path; a path whose attributes cannot be read counts as free.
bool name_is_free(const std::filesystem::path& path);

// The first free name of counters 1 to 999 in the folder, else the name with counter 1000 unchecked.
std::string find_free_save_path(const std::filesystem::path& folder, const LocalStamp& stamp,
                                std::string_view extension);

// The result of pick_unique_capture_path.
struct UniquePick {
  enum class Kind { Keep, Reserved };
  Kind kind = Kind::Keep;
  // Keep: the chosen path unchanged, nothing created. Reserved: a new path in the same folder where
  // an empty file has just been created.
  std::filesystem::path path;
};

// After a save dialog: a name the user typed is kept as it is, while the proposed default name (with
// any counter) is reserved afresh, so two saves in one second never overwrite each other.
Result<UniquePick> pick_unique_capture_path(const std::filesystem::path& chosen, const LocalStamp& stamp,
                                            std::string_view extension);

// The text when every attempt met a name taken by someone else.
inline constexpr std::string_view kTooManyClashesText = "同一秒里重名太多次，这一次没有写成。";

}  // namespace tovenix::picture
