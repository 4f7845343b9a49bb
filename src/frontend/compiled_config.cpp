#include "frontend/compiled_config.h"

#include <charconv>

#include "base/panic.h"

namespace tovenix::frontend {
namespace {

// "major.minor.patch" with no pre-release or build part.
SemanticVersion parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(at, end, *parts[i]);
    if (ec != std::errc{} || (i < 2 && (next == end || *next != '.'))) panic("invalid package version");
    at = i < 2 ? next + 1 : next;
  }
  if (at != end) panic("invalid package version");
  return v;
}

}  // namespace

AppContext build_app_context() {
  AppContext context;
  context.package.version = parse_semantic_version(context.config.version);
  return context;
}

}  // namespace tovenix::frontend
