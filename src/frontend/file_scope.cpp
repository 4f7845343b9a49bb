/*
 * Decides whether the page may load a local file and plans the response for it. The pattern is
 * split into components once; each request is then resolved to a canonical path, expressed
 * relative to the canonical temporary folder and compared component by component. Only a path that
 * passes gets a size, a content type and a byte range; a refusal travels as an HTTP status in
 * place of the path.
 */
#include "frontend/file_scope.h"

#include <array>
#include <system_error>

#include "base/text.h"
#include "frontend/byte_range.h"

namespace tovenix::frontend {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempVariable = "$TEMP/";
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;

// "*" matches any run of characters within one component.
bool glob_component(std::string_view pattern, std::string_view name) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == name;
  const std::string_view head = pattern.substr(0, star);
  if (!name.starts_with(head)) return false;
  std::string_view rest_pattern = pattern.substr(star + 1);
  std::string_view rest_name = name.substr(head.size());
  // Lets the star take nothing, then one character more each round. With "*.mp4" and "a.mp4",
  // ".mp4" is tried on "a.mp4", then on ".mp4", which matches.
  for (;;) {
    if (glob_component(rest_pattern, rest_name)) return true;
    // Tested after the attempt, so a star at the end of the pattern also accepts an empty rest.
    if (rest_name.empty()) return false;
    rest_name.remove_prefix(1);
  }
}

// Compares whole components, so a name such as "a..b" is not taken for a step upwards.
bool has_dot_dot(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == "..") return true;
  }
  return false;
}

// `path` below `folder` (both canonical), as a relative path; none when it lies elsewhere.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
  // The relative form of a path outside the folder begins with "..", and that of the folder itself
  // is "."; both are refused.
  fs::path relative = path.lexically_relative(folder);
  if (relative.empty() || relative == "." || has_dot_dot(relative)) return std::nullopt;
  return relative;
}

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<TypeByExtension, 12> kFileTypes = {{
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".webm", "video/webm"},
    {".mkv", "video/x-matroska"},
    {".gif", "image/gif"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".m4a", "audio/mp4"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
}};

}  // namespace

FileScope::FileScope(std::string_view pattern, TempFolder temp_folder) : temp_folder_(std::move(temp_folder)) {
  // Leaves the component list empty, which resolve() reads as a scope that admits nothing.
  if (!pattern.starts_with(kTempVariable)) return;
  for (const fs::path& part : fs::path(std::string(pattern.substr(kTempVariable.size())))) {
    components_.push_back(part.string());
  }
}

bool FileScope::matches(const fs::path& relative) const {
  std::size_t i = 0;
  for (const fs::path& part : relative) {
    if (i == components_.size() || !glob_component(components_[i], part.string())) return false;
    ++i;
  }
  return i == components_.size();
}

std::expected<fs::path, int> FileScope::resolve(std::string_view requested) const {
  // System calls end a path at the first NUL, so a name holding one would be opened as something
  // other than what was checked.
  if (components_.empty() || requested.empty() || requested.find('\0') != std::string_view::npos) {
    return std::unexpected(kForbidden);
  }
  const fs::path path{std::string(requested)};
  if (!path.is_absolute() || has_dot_dot(path)) return std::unexpected(kForbidden);
  if (!temp_folder_) return std::unexpected(kForbidden);
  const Result<fs::path> temp = temp_folder_();
  if (!temp) return std::unexpected(kForbidden);
  std::error_code error;
  // The folder is resolved like the file below; if the temporary folder is reached through a link,
  // the two would otherwise share no prefix.
  const fs::path folder = fs::canonical(*temp, error);
  if (error) return std::unexpected(kForbidden);

  const fs::path file = fs::canonical(path, error);
  if (error) {
    // A missing file is "not found" only where the pattern would have admitted it.
    const bool missing = error == std::errc::no_such_file_or_directory;
    // A path that cannot be resolved is compared by its text alone, against both spellings of the
    // folder, since the request may use the resolved one or the one temp_folder_ returned.
    auto relative = below(path.lexically_normal(), folder);
    if (!relative) relative = below(path.lexically_normal(), temp->lexically_normal());
    return std::unexpected(missing && relative && matches(*relative) ? kNotFound : kForbidden);
  }
  const auto relative = below(file, folder);
  if (!relative || !matches(*relative)) return std::unexpected(kForbidden);
  if (!fs::is_regular_file(file, error) || error) return std::unexpected(kForbidden);
  return file;
}

platform::FilePlan FileScope::plan(std::string_view path, std::optional<std::string_view> range) const {
  platform::FilePlan plan;
  auto file = resolve(path);
  if (!file) {
    plan.status = file.error();
    return plan;
  }
  std::error_code error;
  const std::uintmax_t size = fs::file_size(*file, error);
  // The file can vanish between resolve() and this call.
  if (error) {
    plan.status = kNotFound;
    return plan;
  }
  // Filled in before the range is judged, so a 416 plan carries the file's size too.
  plan.file = *file;
  plan.file_size = size;
  plan.content_type = std::string(file_content_type(*file));
  const RangeAnswer answer = read_range(range, size);
  switch (answer.outcome) {
    case RangeOutcome::Whole:
      plan.status = 200;
      plan.length = size;
      break;
    case RangeOutcome::Partial:
      plan.status = 206;
      plan.offset = answer.first;
      // `last` is inclusive: bytes 100 to 199 make 199 - 100 + 1 = 100.
      plan.length = answer.last - answer.first + 1;
      break;
    case RangeOutcome::Unsatisfiable:
      plan.status = 416;
      break;
  }
  return plan;
}

std::string_view file_content_type(const fs::path& file) {
  // extension() keeps the dot, as the table does; a name without one gives an empty text and falls
  // through to the default.
  const std::string extension = ascii_lower(file.extension().string());
  for (const auto& entry : kFileTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace tovenix::frontend
