// Reading and checking document requests, the records they become, and where help windows open.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "docs/doc_request.h"
#include "docs/window_placement.h"
#include "support/record_reader_check.h"

namespace tovenix::docs {
namespace {

using nlohmann::json;

// Leaves title, language, region, version and effective unset, so a record built from it shows the
// defaults. A nullopt body means the page sent none, which is not the same input as a blank
// string.
DocRequest request_with_body(std::optional<std::string> body, std::string id = "privacy-policy") {
  DocRequest request;
  request.id = std::move(id);
  request.from = "settings";
  request.body = std::move(body);
  return request;
}

// The page's request is typed from the declared record (core/wire_shapes.h); the reader reads just that.
TEST(DocRequestRead, ReadsTheDeclaredRequestRecord) {
  testing::expect_reader_holds_to(core::ArgType::DocRequest,
                                  [](const json& value) { return testing::error_of(read_doc_request(value)); });
}

TEST(DocRequestRead, TakesAnObjectInAnyOrderOrAnArrayOfEightValues) {
  // The keys are out of order, one is unknown and several are absent; only id and from are needed,
  // and a null body reads as no body.
  auto from_object = read_doc_request(json::parse(R"({"body":null,"from":"settings","id":"x","extra":1,"lang":"en"})"));
  ASSERT_TRUE(from_object) << from_object.error();
  EXPECT_EQ(from_object->id, "x");
  EXPECT_EQ(from_object->lang, "en");
  EXPECT_FALSE(from_object->body);
  // In array form the position names the field: id, from, title, lang, region, version, effective,
  // body. The reader keeps the spaces of " 1 ", since trimming is left to build_doc_record.
  auto from_array = read_doc_request(json::parse(R"(["x","onboarding","T",null,"US"," 1 ",null,"B"])"));
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->from, "onboarding");
  EXPECT_EQ(from_array->version, " 1 ");
  EXPECT_EQ(from_array->body, "B");
}

TEST(DocRequestRead, RefusesMissingFieldsWrongTypesAndWrongLengths) {
  // In turn: no id, no from, a number for id, a number for body, two values, nine values, and a
  // bare string. An array must have exactly eight values, even when the trailing ones would be
  // null.
  for (const char* text : {R"({"from":"settings"})", R"({"id":"x"})", R"({"id":1,"from":"settings"})",
                           R"({"id":"x","from":"settings","body":3})", R"(["x","settings"])",
                           R"(["x","settings",null,null,null,null,null,null,null])", R"("x")"}) {
    EXPECT_FALSE(read_doc_request(json::parse(text))) << text;
  }
}

TEST(DocRequestCheck, RefusesUnknownIdsSourcesAndCallersInThatOrder) {
  DocRequest request = request_with_body(std::nullopt, "eula");
  // Id and source are both wrong here, and the id is the one reported. With the id mended,
  // "capture" is still refused although the caller has the same name: matching the caller does not
  // make a source known.
  request.from = "capture";
  EXPECT_EQ(check_doc_request(request, "capture").error(), "unknown document id: eula");
  request.id = "user-agreement";
  EXPECT_EQ(check_doc_request(request, "capture").error(), "unknown document source: capture");
  request.from = "settings";
  EXPECT_EQ(check_doc_request(request, "onboarding").error(), "document source window does not match the caller");
  EXPECT_TRUE(check_doc_request(request, "settings"));
}

TEST(DocRequestCheck, RefusesABodyThatIsOneBarePathOrAddress) {
  // The flag says whether the body is refused. Case and outer blanks do not hide an address, but
  // words around it make it text. A letter before the colon reads as a drive ("C:"), a digit does
  // not ("1:2"), and "http:/x" lacks the second slash. A blank body passes here and becomes an
  // absent one in build_doc_record.
  const std::pair<const char*, bool> cases[] = {
      {"HTTPS://EXAMPLE", true},    {"  https://example.com \n", true}, {"see https://example.com", false},
      {"FILE:///etc/passwd", true}, {"/etc/passwd", true},              {"~", true},
      {"\\\\server\\share", true}, {"C:", true},                        {"c:windows", true},
      {"a", false},                 {"1:2", false},                     {"Hello\u3000world", false},
      {"   \n ", false},            {"http:/x", false},
  };
  for (const auto& [body, refused] : cases) {
    Status checked = check_doc_request(request_with_body(body), "settings");
    EXPECT_EQ(!checked, refused) << body;
    if (!checked) {
      EXPECT_EQ(checked.error(), "a path or a remote address is not a document body");
    }
  }
}

TEST(DocRecordBuild, TrimsTitleAndLanguageToTheirDefaultsAndKeepsTheRest) {
  DocRequest request = request_with_body(" \n Text \t");
  request.title = "   ";
  request.lang = " ";
  request.region = " US ";
  request.version = " 1 ";
  request.effective = "";
  DocRecord record = build_doc_record(request, {});
  // Blank title and language fall back to defaults, while region and version keep their spaces and
  // an empty effective stays an empty string, not null.
  EXPECT_EQ(record, (DocRecord{"privacy-policy", "settings", "Privacy Policy", "en", " US ", " 1 ", "", "Text", true}));
  EXPECT_EQ(build_doc_record(request_with_body(" \n "), {}).ready, false);
  EXPECT_FALSE(build_doc_record(request_with_body(" \n "), {}).body);
}

TEST(DocRecordBuild, ShowsTheLicenceFileUnchangedOnlyForTheLicencesWithoutABody) {
  auto licences = [] { return std::optional<std::string>("\n\nMIT\n\n"); };
  DocRecord shown = build_doc_record(request_with_body(std::nullopt, "third-party-licenses"), licences);
  EXPECT_EQ(shown.title, "Third-party licenses");
  // The leading and trailing blank lines survive, unlike those of a body that came with the
  // request.
  EXPECT_EQ(shown.body, "\n\nMIT\n\n");
  EXPECT_TRUE(shown.ready);
  EXPECT_FALSE(build_doc_record(request_with_body(std::nullopt, "third-party-licenses"), [] {
                 return std::optional<std::string>();
               }).ready);
  EXPECT_FALSE(build_doc_record(request_with_body(std::nullopt, "user-agreement"), licences).body);
}

TEST(DocRecordBuild, CutsALongBodyOnACharacterBoundary) {
  std::string body;
  for (int i = 0; i < 5 * 1024 * 1024 / 3; ++i) body += "\xE4\xB8\xAD";  // 中
  DocRecord record = build_doc_record(request_with_body(body), {});
  // The body is 1,747,626 characters of 3 bytes, 5,242,878 in all. The limit of 4 MiB is 4,194,304
  // bytes, which is 3 x 1,398,101 + 1, so the last whole character ends one byte below it.
  EXPECT_EQ(record.body->size(), 4'194'303u);
  // A cut at 3 would split the two-byte character, so it drops back to 2.
  EXPECT_EQ(cut_on_utf8_boundary("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(cut_on_utf8_boundary("abc", 3), "abc");
}

TEST(DocRecordJson, WritesTheKeysInOrderWithNullForAbsentFields) {
  EXPECT_EQ(doc_record_json(std::nullopt), "null");
  // The record holds body before ready, but the JSON written from it puts ready first.
  DocRecord record{"user-agreement", "settings", "T", "en", std::nullopt, "1", std::nullopt, std::nullopt, false};
  EXPECT_EQ(doc_record_json(record),
            R"({"id":"user-agreement","from":"settings","title":"T","lang":"en","region":null,"version":"1",)"
            R"("effective":null,"ready":false,"body":null})");
}

TEST(WindowPlacement, OffsetsFromTheSourceAndKeepsTheWindowOnItsMonitor) {
  struct Case {
    PlacementSource source;
    double width, height;
    std::optional<LogicalPoint> expected;
  };
  // The source's position is divided by its scale (1 when unknown), moved by 56 both ways, then
  // held inside the monitor. In the second case 1500 / 1.5 + 56 = 1056 fits, but 900 / 1.5 + 56 =
  // 656 is more than 1620 / 1.5 - 560 = 520, so y is 520. Without a monitor nothing is held back,
  // and without an x there is no point at all.
  const Case cases[] = {
      {{1.0, 1300, 700, DesktopRect{0, 0, 1366, 768}}, 720, 520, LogicalPoint{646, 248}},
      {{1.5, 1500, 900, DesktopRect{0, 0, 2880, 1620}}, 720, 560, LogicalPoint{1056, 520}},
      {{std::nullopt, 100, 50, std::nullopt}, 720, 520, LogicalPoint{156, 106}},
      {{2.0, 1300, 700, std::nullopt}, 720, 520, LogicalPoint{706, 406}},
      // A monitor smaller than the window: its left and top edges win.
      {{1.0, 1920, 10, DesktopRect{1920, 0, 640, 480}}, 720, 520, LogicalPoint{1920, 0}},
      {{1.0, std::nullopt, 10, DesktopRect{0, 0, 1366, 768}}, 720, 520, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(placement_point(c.source, c.width, c.height), c.expected);
}

}  // namespace
}  // namespace tovenix::docs
