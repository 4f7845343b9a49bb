/*
 * Turns a JSON list of clock probes into ProbeInput values, checking the outer list, then each
 * element's shape, then each number. The first failure ends the reading and its text goes up
 * unchanged, so a caller gets the whole list or an error.
 */
#include "record/probe_input.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace tovenix::record {
namespace {

// The order matters: one index serves the key, the position in the array form and the slot in
// `fields`, and ProbeInput is filled from those slots in turn.
constexpr std::array<const char*, 3> kProbeKeys = {"frontBeforeMs", "frontAfterMs", "nativeSec"};

Result<double> read_number(const nlohmann::json& value, std::size_t index, std::string_view what) {
  if (!value.is_number())
    return fail("probe " + std::to_string(index) + ": " + std::string(what) + " is not a number");
  return value.get<double>();
}

Result<ProbeInput> read_one_probe(const nlohmann::json& element, std::size_t index) {
  std::array<double, 3> fields{0, 0, 0};
  if (element.is_object()) {
    for (std::size_t i = 0; i < kProbeKeys.size(); ++i) {
      auto it = element.find(kProbeKeys[i]);
      // Only an absent key is skipped and stays 0; a key present with null goes on to read_number
      // and fails.
      if (it == element.end()) continue;
      auto number = read_number(*it, index, kProbeKeys[i]);
      if (!number) return fail(number.error());
      fields[i] = *number;
    }
  } else if (element.is_array()) {
    // Checked before the loop, which would index past kProbeKeys and `fields` on a fourth value.
    if (element.size() > fields.size())
      return fail("probe " + std::to_string(index) + " has more than three values");
    for (std::size_t i = 0; i < element.size(); ++i) {
      auto number = read_number(element[i], index, kProbeKeys[i]);
      if (!number) return fail(number.error());
      fields[i] = *number;
    }
  } else {
    return fail("probe " + std::to_string(index) + " is neither an object nor an array");
  }
  return ProbeInput{fields[0], fields[1], fields[2]};
}

}  // namespace

Result<std::vector<ProbeInput>> read_probe_input(const nlohmann::json& value) {
  if (!value.is_array()) return fail("expected a list of clock probes");
  std::vector<ProbeInput> probes;
  probes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto probe = read_one_probe(value[i], i);
    if (!probe) return fail(probe.error());
    probes.push_back(*probe);
  }
  return probes;
}

}  // namespace tovenix::record
