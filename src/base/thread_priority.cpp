#include "base/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace tovenix {

// The nice value belongs to each thread on Linux, so the thread's own id names it alone.
bool lower_current_thread_priority(int steps) {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return false;
  return ::setpriority(PRIO_PROCESS, self, now + steps) == 0;
}

}  // namespace tovenix
