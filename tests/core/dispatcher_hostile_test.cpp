// Hostile argument bodies through the whole dispatcher: every command of the table with every body of
// the list below, on the fake desktop. Whatever arrives, each call is answered exactly once (a reply or
// an error), nothing crashes, and every error text is valid UTF-8 (it travels to the page as JSON).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/command_table.h"
#include "dispatch_support.h"

namespace tovenix::core {
namespace {

using platform::CommandReply;

// A body made for one command from its keys.
using BodyFor = std::function<std::string(const CommandDef&)>;

struct Hostile {
  const char* name;
  BodyFor body;
  // Bodies at the size caps take a parse of tens of megabytes each and are refused before any command
  // looks at them, so they go to a sample of commands: main and task, with and without keys.
  bool sample_only = false;
};

bool in_sample(std::string_view name) {
  for (std::string_view sampled : {"begin_capture", "copy_text", "copy_color", "add_rectangle", "record_start",
                                   "set_long_scroll", "open_doc"}) {
    if (name == sampled) return true;
  }
  return false;
}

BodyFor fixed(std::string text) {
  return [text = std::move(text)](const CommandDef&) { return text; };
}

// Every key the command reads, set to `value` (JSON text).
BodyFor every_key(std::string value) {
  return [value = std::move(value)](const CommandDef& def) {
    std::string body = "{";
    for (const ArgDef& arg : def.args()) {
      if (body.size() > 1) body += ",";
      body += "\"" + std::string(arg.key) + "\":" + value;
    }
    return body + "}";
  };
}

// The first key the command reads set to `value`; the cap-sized bodies need no more than one.
BodyFor first_key(std::string value) {
  return [value = std::move(value)](const CommandDef& def) {
    if (def.arg_count == 0) return std::string("{}");
    return "{\"" + std::string(def.args()[0].key) + "\":" + value + "}";
  };
}

// Every key twice, with two different values.
BodyFor duplicated_keys(std::string first, std::string second) {
  return [first = std::move(first), second = std::move(second)](const CommandDef& def) {
    std::string body = "{";
    for (const ArgDef& arg : def.args()) {
      if (body.size() > 1) body += ",";
      body += "\"" + std::string(arg.key) + "\":" + first + ",\"" + std::string(arg.key) + "\":" + second;
    }
    return body + "}";
  };
}

std::string nested(std::size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

std::vector<Hostile> hostile_bodies() {
  std::string deep_objects;
  for (int i = 0; i < 20000; ++i) deep_objects += R"({"a":)";
  deep_objects += "1" + std::string(20000, '}');
  std::string many_keys = "{";
  for (int i = 0; i < 20000; ++i) many_keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  many_keys += "}";
  std::string over_value_cap = "[";
  for (std::size_t i = 0; i < kMaxArgsValues; ++i) over_value_cap += "0,";
  over_value_cap += "0]";
  const std::string giant = "\"" + std::string(kMaxTextArgBytes + 1, 'x') + "\"";

  return {
      {"empty", fixed("")},
      {"empty_object", fixed("{}")},
      {"json_null", fixed("null")},
      {"json_array", fixed("[1,2,3]")},
      {"json_number", fixed("42")},
      {"json_string", fixed("\"{}\"")},
      {"raw_bytes", fixed(std::string("\x00\x89PNG\xff\xfe", 7))},
      {"truncated", fixed(R"({"label":"pin-1")")},
      {"deep_arrays", fixed(nested(100000, '[', ']'))},
      {"deep_objects", fixed(deep_objects)},
      {"deep_under_key", every_key(nested(5000, '[', ']'))},
      {"many_keys", fixed(many_keys)},
      {"over_value_cap", first_key(over_value_cap), true},
      {"largest_double", every_key("1.7976931348623157e308")},
      {"negative_double", every_key("-1.7976931348623157e308")},
      {"past_u64", every_key("18446744073709551616")},
      {"past_i64", every_key("-9223372036854775809")},
      {"tiny", every_key("4.9e-324")},
      {"overflowing_exponent", every_key("1e400")},
      {"bare_nan", every_key("NaN")},
      {"nan_text", every_key("\"NaN\"")},
      {"infinity_text", every_key("\"-Infinity\"")},
      {"text", every_key("\"x\"")},
      {"empty_array", every_key("[]")},
      {"empty_object_value", every_key("{}")},
      {"bool", every_key("true")},
      {"null", every_key("null")},
      {"fraction", every_key("1.5")},
      {"negative", every_key("-1")},
      {"zero", every_key("0")},
      {"four_numbers", every_key("[1,2,3,4]")},
      {"four_huge", every_key("[2147483648,-2147483649,1e300,-0]")},
      {"box_object", every_key(R"({"x":1e308,"y":-1e308,"width":0,"height":-0.0})")},
      {"box_missing", every_key(R"({"x":1,"y":2})")},
      {"points", every_key(R"([{"x":1,"y":2},{"x":"a"},null,[]])")},
      {"kind_tagged", every_key(R"({"kind":"pen","points":[[1,2]]})")},
      {"nested_lists", every_key("[[[[[]]]]]")},
      {"unicode", every_key(R"("\u0000\u001f\ud83d\ude00 中文 \u202e")")},
      {"lone_surrogate", every_key(R"("\ud800")")},
      {"invalid_utf8", every_key("\"\xc3\x28\xff\"")},
      {"unicode_keys", fixed("{\"\\u006cabel\":\"pin-1\",\"la\\u0000bel\":1,\"😀\":2}")},
      {"duplicate_keys", duplicated_keys("\"x\"", "[1,2,3,4]")},
      {"giant_text", first_key(giant), true},
  };
}

// Readers that behave like careful and careless owners: the first checks what it reads, the second
// reaches into the value and lets the JSON library complain.
CommandRegistry registry_with_readers() {
  CommandRegistry registry;
  auto careful = [](const nlohmann::json& v) -> Result<int> {
    if (v.is_object() && !v.contains("kind")) return fail("missing field `kind`");
    return static_cast<int>(v.size());
  };
  auto careless = [](const nlohmann::json& v) -> Result<std::string> { return v.at(0).at("x").dump(); };
  for (ArgType type : {ArgType::MarkInput, ArgType::StyleInput, ArgType::TextInput, ArgType::DocRequest}) {
    EXPECT_TRUE(registry.add_record_reader<int>(type, careful));
  }
  for (ArgType type : {ArgType::MarkInputList, ArgType::PointInputList, ArgType::ProbeInputList}) {
    EXPECT_TRUE(registry.add_record_reader<std::string>(type, careless));
  }
  return registry;
}

class HostileBodies : public testing::DispatchTest {
 protected:
  ~HostileBodies() override { app_.data.longcap.scroll.pass.set(std::nullopt); }
};

TEST_F(HostileBodies, EveryCommandAnswersEachBodyExactlyOnce) {
  const CommandRegistry registry = registry_with_readers();
  struct Pending {
    std::string what;
    std::shared_ptr<testing::AnswerLog> log;
  };
  for (const Hostile& hostile : hostile_bodies()) {
    std::vector<Pending> calls;
    for (const CommandDef& def : command_table()) {
      if (hostile.sample_only && !in_sample(def.name)) continue;
      auto log = std::make_shared<testing::AnswerLog>();
      dispatch_command(app_, registry, {std::string(def.name), hostile.body(def), "capture"}, log->responder());
      calls.push_back({std::string(hostile.name) + " -> " + std::string(def.name), log});
    }
    desktop_.main_loop->pump();
    for (const Pending& call : calls) {
      ASSERT_TRUE(call.log->wait()) << call.what;
      auto answers = call.log->answers();
      ASSERT_EQ(answers.size(), 1u) << call.what;
      const CommandReply& reply = answers.front().reply;
      if (reply.kind != CommandReply::Kind::Bytes) {
        EXPECT_TRUE(is_valid_utf8(reply.body)) << call.what;
      }
      if (reply.kind == CommandReply::Kind::Json) {
        EXPECT_FALSE(nlohmann::json::parse(reply.body, nullptr, false).is_discarded()) << call.what;
      }
    }
  }
}

}  // namespace
}  // namespace tovenix::core
