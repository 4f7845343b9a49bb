/*
 * Supplies the starting preferences by calling load_prefs with no value.
 */
#include "core/app_data.h"

namespace tovenix::core {

Prefs AppData::initial_prefs() { return load_prefs(std::nullopt); }

}  // namespace tovenix::core
