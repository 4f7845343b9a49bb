/*
 * Registers a record reader and six command handlers that pass page calls on to one DocsHost or to
 * the ops log. Registration stops at the first failure and returns that Status; commands added
 * before it are not taken back here. The handlers that need the host hold it by reference, so it
 * must still exist whenever one of them runs.
 */
#include "docs/docs_commands.h"

#include <cstdint>
#include <string>

#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "docs/doc_request.h"

namespace tovenix::docs {
namespace {

using core::CommandContext;
using core::Reply;

Status add_document_commands(core::CommandRegistry& registry, DocsHost& host) {
  if (auto added = registry.add_record_reader<DocRequest>(core::ArgType::DocRequest, &read_doc_request); !added) {
    return added;
  }
  // The window asking is the one the shell names, never what the page claims; open_doc compares them.
  if (auto added = registry.add("open_doc", [&host](CommandContext& ctx, DocRequest request) -> Status {
        return host.open_doc(ctx.window_label, request);
      });
      !added) {
    return added;
  }
  if (auto added = registry.add("doc_read", [&host](CommandContext&) -> Reply {
        return Reply::json(doc_record_json(host.read_current()));
      });
      !added) {
    return added;
  }
  // The page gets null whatever happens, because go_back returns nothing to report.
  return registry.add("doc_back", [&host](CommandContext&) -> Reply {
    host.go_back();
    return Reply::null();
  });
}

Status add_tour_commands(core::CommandRegistry& registry, DocsHost& host) {
  if (auto added = registry.add("mark_tour_seen", [&host](CommandContext&) -> Reply {
        host.set_tour_seen();
        return Reply::null();
      });
      !added) {
    return added;
  }
  // Captures no host: it only logs the action and page, and leaves the stored seen flag to
  // mark_tour_seen.
  if (auto added = registry.add("record_tour_state", [](CommandContext&, std::string action, std::uint32_t page) -> Reply {
        core::write_ops_event("tour", core::OpsFields().text("action", action).number("page", page));
        return Reply::null();
      });
      !added) {
    return added;
  }
  return registry.add("open_user_guide", [&host](CommandContext&) -> Reply {
    // Naming the tour as the source places the guide beside it, and closing the guide then shows
    // and focuses the tour again.
    host.show_user_guide_window_on_main(std::string(kTourLabel));
    return Reply::null();
  });
}

}  // namespace

Status add_docs_commands(core::CommandRegistry& registry, DocsHost& host) {
  if (auto added = add_document_commands(registry, host); !added) return added;
  return add_tour_commands(registry, host);
}

}  // namespace tovenix::docs
