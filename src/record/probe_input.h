#pragma once
// Reading the page's clock probes from a command's arguments. Each probe is an object
// {"frontBeforeMs", "frontAfterMs", "nativeSec"} (missing keys give 0, other keys are ignored) or an
// array of at most three numbers in that order (missing trailing values give 0).

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "record/recording_clock.h"

namespace tovenix::record {

// Reads a JSON array of probes, all or nothing; the error text says which element is wrong and why.
// A missing or null argument is the command table's business (it gives none).
Result<std::vector<ProbeInput>> read_probe_input(const nlohmann::json& value);

}  // namespace tovenix::record
