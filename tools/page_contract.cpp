// Writes the page's side of the host contract (web/runtime/contract.gen.ts) from the host's command and
// event tables and the shapes of what the host sends, or checks that the committed file is what the tables give:
//
//   tovenix_page_contract --write web/runtime/contract.gen.ts
//   tovenix_page_contract --check web/runtime/contract.gen.ts   (a test; fails when the file is stale)

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "core/command_args.h"
#include "core/command_table.h"
#include "core/event_table.h"
#include "core/wire_shapes.h"
#include "frontend/window_labels.h"

namespace {

using namespace tovenix::core;

std::string ts_type(const WireType& type);

// The TypeScript type the page sends for an argument type; a record's is its declared shape.
std::string ts_type(ArgType type) {
  switch (type) {
    case ArgType::Text: return "string";
    case ArgType::Number:
    case ArgType::Uint32:
    case ArgType::Uint64:
    case ArgType::Int64: return "number";
    case ArgType::Bool: return "boolean";
    case ArgType::FourInt32: return "number[]";
    case ArgType::OverlayBox: return "HostBox";
    case ArgType::OverlayBoxList: return "HostBox[]";
    default: return ts_type(record_wire_type(type));
  }
}

// A list of boxes may be left out or null (it then reads as empty), whatever the table says.
bool may_be_missing(const ArgDef& arg) { return arg.optional || arg.type == ArgType::OverlayBoxList; }

// The TypeScript type of a value the host sends.
std::string ts_type(const WireType& type) {
  std::string out;
  switch (type.kind) {
    case WireKind::Null: return "null";
    case WireKind::Bool: out = "boolean"; break;
    case WireKind::Number: out = "number"; break;
    case WireKind::Text: out = type.values ? std::string(type.values->name) : "string"; break;
    case WireKind::Unknown: return "unknown";
    case WireKind::Record: out = "Record<string, unknown>"; break;
    case WireKind::Shape: out = type.shape->name; break;
    case WireKind::OneOf: out = type.variants->name; break;
    case WireKind::Bytes: out = "ArrayBuffer"; break;
    case WireKind::List: {
      const std::string item = ts_type(*type.item);
      out = (type.item->nullable ? "(" + item + ")" : item) + "[]";
      break;
    }
  }
  return type.nullable ? out + " | null" : out;
}

// A tagged record (a mark) is written as a type rather than an interface, so it passes wherever the page
// takes any record.
std::string interface_of(const WireShape& shape) {
  const bool tagged = !shape.tag.empty();
  std::string out = "/** ";
  out.append(shape.doc).append(tagged ? " */\nexport type " : " */\nexport interface ").append(shape.name);
  out.append(tagged ? " = {\n" : " {\n");
  if (tagged) out.append("  kind: '").append(shape.tag).append("';\n");
  for (const WireField& field : shape.fields) {
    out.append("  ").append(field.key).append(field.optional ? "?: " : ": ").append(ts_type(field.type)).append(";\n");
  }
  if (shape.open) out.append("  [key: string]: unknown;\n");
  return out + (tagged ? "};\n" : "}\n");
}

// The words of a set as quoted literals, between `open` and `close`.
std::string literals(const WireValueSet& set, std::string_view between, std::string_view open, std::string_view close) {
  std::string out(open);
  for (std::size_t i = 0; i < set.values.size(); ++i) {
    out.append(i == 0 ? "" : between).append("'").append(set.values[i]).append("'");
  }
  return out.append(close);
}

std::string union_of(const WireValueSet& set) {
  return "/** " + std::string(set.doc) + " */\nexport type " + std::string(set.name) + " = " +
         literals(set, " | ", "", ";\n");
}

std::string args_type(const CommandDef& def) {
  if (def.arg_count == 0) return "Record<string, never>";
  std::string out = "{ ";
  for (const ArgDef& arg : def.args()) {
    out.append(arg.key).append(may_be_missing(arg) ? "?: " : ": ").append(ts_type(arg.type));
    if (may_be_missing(arg)) out.append(" | null");
    out.append("; ");
  }
  return out + "}";
}

std::string contract() {
  std::ostringstream out;
  out << "// Generated from the host's command, event and window label tables (src/core/command_table.cpp,\n"
         "// src/core/event_table.cpp, src/core/wire_shapes.h, src/frontend/window_labels.cpp) by tools/page_contract.cpp;\n"
         "// do not edit. After changing a table run\n"
         "//   build/src/tovenix_page_contract --write web/runtime/contract.gen.ts\n"
         "// The test page_contract fails while this file differs from what the tables give.\n\n"
         "/** A rectangle in stage units: {x, y, width, height} or [x, y, width, height]. */\n"
         "export type HostBox = { x: number; y: number; width: number; height: number } | [number, number, number, "
         "number];\n"
         "\n";
  for (const WireValueSet* set : shapes::kAllValueSets) out << union_of(*set) << "\n";
  out << "/** The words of each set above, in the host's order: what an option bar offers. */\n"
         "export const valueSets = {\n";
  for (const WireValueSet* set : shapes::kAllValueSets) out << "  " << set->name << ": " << literals(*set, ", ", "[", "]") << ",\n";
  out << "} as const;\n\n";
  for (const WireShape* shape : shapes::kAll) out << interface_of(*shape) << "\n";
  for (const WireUnion* of : shapes::kAllUnions) {
    out << "/** " << of->doc << " */\nexport type " << of->name << " =";
    for (const WireShape* shape : of->variants) out << (shape == of->variants.front() ? " " : " | ") << shape->name;
    out << ";\n\n";
  }
  out << "/** Every host command: the named arguments it reads and its reply. */\n"
         "export interface HostCommands {\n";
  for (const CommandDef& def : command_table()) {
    out << "  " << def.name << ": { args: " << args_type(def) << "; reply: " << ts_type(def.reply_type) << " };\n";
  }
  out << "}\n\n/** Every event a page may hear, with its payload. */\nexport interface HostEvents {\n";
  for (const EventDef& event : event_table()) {
    out << "  '" << event.name << "': " << ts_type(event.payload) << ";\n";
  }
  out << "}\n\n/** Each command's argument keys in decoding order, each with whether it may be left out. */\n"
         "export const hostCommandArgs: { readonly [K in keyof HostCommands]: readonly (readonly [string, boolean])[] } = {\n";
  for (const CommandDef& def : command_table()) {
    out << "  " << def.name << ": [";
    bool first = true;
    for (const ArgDef& arg : def.args()) {
      out << (first ? "" : ", ") << "['" << arg.key << "', " << (may_be_missing(arg) ? "true" : "false") << "]";
      first = false;
    }
    out << "],\n";
  }
  out << "};\n\nexport const hostEventNames: readonly (keyof HostEvents)[] = [\n";
  for (const EventDef& event : event_table()) out << "  '" << event.name << "',\n";
  out << "];\n\n"
         "/**\n"
         " * Every window's label: a single window's label, or the stem of a family whose\n"
         " * labels are the stem, a hyphen and a number (\"pin-3\").\n"
         " */\n"
         "export const windowLabels = [\n";
  for (const tovenix::frontend::WindowLabel& entry : tovenix::frontend::window_labels()) {
    out << "  { stem: '" << entry.stem << "', family: " << (entry.family ? "true" : "false") << " },\n";
  }
  out << "] as const;\n\nexport type WindowStem = (typeof windowLabels)[number]['stem'];\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = contract();
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "--write") {
    std::ofstream(argv[2], std::ios::binary) << text;
    return 0;
  }
  if (mode == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string committed{std::istreambuf_iterator<char>(in), {}};
    if (committed == text) return 0;
    std::fprintf(stderr,
                 "%s differs from the host's command and event tables; run "
                 "build/src/tovenix_page_contract --write %s and fix the page where it no longer compiles\n",
                 argv[2], argv[2]);
    return 1;
  }
  std::fprintf(stderr, "usage: tovenix_page_contract [--write|--check FILE]\n");
  return 2;
}
