#pragma once
// Plain data of the document window: the request a page sends, the record the host keeps, and the
// window's managed state.

#include <optional>
#include <string>

#include "base/lock.h"

namespace tovenix::docs {

// What `open_doc` is asked to show. Absent and null fields are both "not given".
struct DocRequest {
  std::string id;
  std::string from;
  std::optional<std::string> title;
  std::optional<std::string> lang;
  std::optional<std::string> region;
  std::optional<std::string> version;
  std::optional<std::string> effective;
  std::optional<std::string> body;
};

// The document being shown, as `doc_read` gives it back.
struct DocRecord {
  std::string id;
  std::string from;
  std::string title;
  std::string lang;
  std::optional<std::string> region;
  std::optional<std::string> version;
  std::optional<std::string> effective;
  std::optional<std::string> body;
  bool ready = false;

  bool operator==(const DocRecord&) const = default;
};

struct DocWindow {
  // The label of the window that opened the current document; empty before the first.
  std::string source;
  // The last document opened; never cleared, so the page can read it again after a hide.
  std::optional<DocRecord> current;
};

// Lenient: a panic elsewhere while the lock was held leaves the value usable, and no document
// operation fails because of it.
struct DocWindowState {
  Locked<DocWindow> window{DocWindow{}};
};

}  // namespace tovenix::docs
