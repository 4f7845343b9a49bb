// Linked into every test program whose tests run the host's handlers: from the program's start, every
// reply and event the host sends through a fake shell is checked against the command and event tables,
// and one that breaks them fails the test that caused it.

#include <gtest/gtest.h>

#include "platform/fake/fake_webview_shell.h"
#include "support/page_traffic_check.h"

namespace {

const bool installed = [] {
  tovenix::platform::fake::FakeWebviewShell::check_page_traffic({
      .event = &tovenix::testing::event_mismatch,
      .reply = &tovenix::testing::reply_mismatch,
      .report = [](const std::string& what) { ADD_FAILURE() << what; },
  });
  return true;
}();

}  // namespace
