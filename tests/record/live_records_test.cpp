// The records the page sends for a live mark's restyle and new text are typed from their declarations
// (core/wire_shapes.h); these hold the host's readers to those declarations.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record/live_annotation.h"
#include "support/record_reader_check.h"

namespace tovenix::record {
namespace {

using nlohmann::json;

TEST(LiveRecords, TheStyleReaderReadsTheDeclaredStyleRecord) {
  testing::expect_reader_holds_to(core::ArgType::StyleInput,
                                  [](const json& value) { return testing::error_of(read_style_input(value)); });
}

TEST(LiveRecords, TheTextReaderReadsTheDeclaredTextRecord) {
  testing::expect_reader_holds_to(core::ArgType::TextInput,
                                  [](const json& value) { return testing::error_of(read_text_input(value)); });
}

}  // namespace
}  // namespace tovenix::record
