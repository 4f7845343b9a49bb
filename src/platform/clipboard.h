#pragma once
// The system clipboard: formats written and read, and its change counter.

namespace tovenix::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
};

}  // namespace tovenix::platform
