#pragma once
// Web-view windows with a label, the page bridge, host events, page and file protocols.

namespace tovenix::platform {

class WebviewShell {
 public:
  virtual ~WebviewShell() = default;
};

}  // namespace tovenix::platform
