/*
 * Gives a new CoreState its first prefs, loaded without a folder.
 */
#include "core/core_state.h"

namespace tovenix::core {

Prefs CoreState::initial_prefs() { return load_prefs(std::nullopt); }

}  // namespace tovenix::core
