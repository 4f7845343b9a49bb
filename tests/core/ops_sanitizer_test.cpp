/*
 * Checks how a line of the ops log is built and how paths and other private text are kept out of
 * it. Raw field fragments go into build_ops_line, sanitized() strips the fixed envelope from the
 * finished line, and the table compares what is left with the expected fields. A seeded random
 * test then hides marked paths in many positions and looks for the marker in the output. The last
 * tests call the quoting, cleaning, path-finding, redacting and classifying functions directly, so
 * a failing table case can be traced to one step. The tests that classify paths use the two
 * folders from places().
 */
#include "core/ops_sanitizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <cctype>
#include <random>
#include <regex>
#include <vector>
#include <string>

namespace tovenix::core {
namespace {

// The first folder is the one reported as "exe-dir", the second as "app-data". The expected values
// below depend on both spellings, including the capital T in the second.
OpsLogPlaces places() { return {"/opt/tovenix", "/home/u/.local/state/Tovenix"}; }

// The sanitised fields of a line built for the event "e" (empty when the line has none).
std::string sanitized(std::string_view fields) {
  const std::string line = build_ops_line("e", fields, places());
  const std::string head = R"(,"event":"e")";
  const auto at = line.find(head);
  EXPECT_NE(at, std::string::npos) << line;
  // The 2 stands for the closing brace and newline. A line too short to hold them is returned
  // whole, so the caller's comparison fails with the line visible and the resize below cannot wrap
  // below zero.
  if (at == std::string::npos || line.size() < at + head.size() + 2) return line;
  std::string rest = line.substr(at + head.size());
  EXPECT_TRUE(rest.ends_with("}\n")) << line;
  rest.resize(rest.size() - 2);
  // The comma belongs to the envelope and is written when there are fields, so a line without
  // fields must end right after the event name.
  if (!rest.empty()) {
    EXPECT_EQ(rest.front(), ',') << line;
    rest.erase(0, 1);
  }
  return rest;
}

// Counts units, not bytes: 200 times "中" is 200 characters but 600 bytes in UTF-8, which is what
// the cutting tests rely on.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(OpsLine, HasTheFixedShapeWithAndWithoutFields) {
  using namespace std::chrono;
  const auto ms = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
  // The clock is read before and after the call, so the line's own time can be checked against a
  // range without replacing the clock.
  const long long before = ms();
  const std::string bare = build_ops_line("capture-start", "", places());
  const long long after = ms();

  std::smatch m;
  // regex_match has to cover the whole string, so a missing newline or anything after it fails.
  // The matches in m point into bare, which is why the line is kept in a named string.
  ASSERT_TRUE(std::regex_match(bare, m, std::regex(R"(\{"t":([0-9]+),"event":"capture-start"\}\n)"))) << bare;
  const long long t = std::stoll(m[1]);
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);

  // Fields are passed without outer braces or a leading comma; the builder has to supply both.
  const std::string with = build_ops_line("pin-closed", R"("id":7,"ok":true)", places());
  EXPECT_TRUE(std::regex_match(with, std::regex(R"(\{"t":[0-9]+,"event":"pin-closed","id":7,"ok":true\}\n)")))
      << with;
}

TEST(OpsLine, EventNamesGetTheFreeTextTreatment) {
  // The newline is a separate literal because inside the raw string \n would be a backslash and an
  // n.
  EXPECT_TRUE(build_ops_line("open /tmp/x", "", places())
                  .ends_with(R"("event":"open <redacted>"})"
                             "\n"));
  // A line break in an event name must become a space, or one event would be spread over two lines
  // of the log.
  EXPECT_TRUE(build_ops_line("a\nb", "", places())
                  .ends_with(R"("event":"a b"})"
                             "\n"));
}

// One row of the table: the raw fragment and the exact text it must turn into, with blanks and
// punctuation between the fields compared too.
struct FieldsCase {
  const char* name;
  std::string in;
  std::string out;
  bool object_inside = true;  // the input is the inside of a JSON object, and so must the output be
};

// GoogleTest finds this function by argument type. Without it a failing case would be shown as a
// dump of the struct's bytes.
void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.name; }

class OpsFields : public testing::TestWithParam<FieldsCase> {};

TEST_P(OpsFields, AreSanitisedByKey) {
  const FieldsCase& c = GetParam();
  const std::string out = sanitized(c.in);
  EXPECT_EQ(out, c.out);
  // A well-formed fragment, even with bad bytes or an unterminated string, keeps the line valid JSON.
  if (c.object_inside) {
    // The braces turn the fragment back into an object. The parser also rejects bytes that are not
    // UTF-8, so this proves that bad input bytes were replaced.
    EXPECT_TRUE(nlohmann::json::accept("{" + out + "}")) << out;
  }
}

// Cut at 160 characters this leaves "a b" plus 157 times "x", since 3 + 157 = 160, followed by the
// ellipsis.
const std::string kLong = "a\tb" + repeat("x", 197);  // 200 characters with a tab inside

// The key decides the treatment: path keys give a folder label, error keys keep a short code or
// give a kind, and other keys have their text cut at the first path. A code of 40 bytes stays
// while one of 41 becomes "other". In "Could not open C:\\Users\\me\\a.png now" the word after the
// path goes too, because the end of a path with spaces cannot be told. The lambda at the end makes
// the row's name part of the test name, so names must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OpsFields,
    testing::Values(
        // Path keys.
        FieldsCase{"EmptyPath", R"("dir":"")", R"("dir":"unknown")"},
        FieldsCase{"BareWordIsUserFile", R"("dir":"app-data")", R"("dir":"user-file")"},
        FieldsCase{"ExeDir", R"("file":"/opt/tovenix/shots/a.png")", R"("file":"exe-dir")"},
        FieldsCase{"AppData", R"("path":"/home/u/.local/state/Tovenix/ops.jsonl")", R"("path":"app-data")"},
        FieldsCase{"UserFile", R"("dest":"/home/u/Pictures/a.png")", R"("dest":"user-file")"},
        FieldsCase{"SharedPrefixIsNotInside", R"("folder":"/opt/tovenixx/a")", R"("folder":"user-file")"},
        FieldsCase{"EscapedSlashes", R"("landed":"\/opt\/tovenix\/a")", R"("landed":"exe-dir")"},
        FieldsCase{"ArrayElementsAreValues", R"("paths":["/opt/tovenix/a","/home/u/b",""],"n":2)",
                   R"("paths":["exe-dir","user-file","unknown"],"n":2)"},
        FieldsCase{"NestedArrays", R"("dirs":[["/home/u/a"]],"k":"v")", R"("dirs":[["user-file"]],"k":"v")"},
        FieldsCase{"KeysMatchExactly", R"("Path":"/home/u/x")", R"("Path":"<redacted>")"},
        // Error keys.
        FieldsCase{"CodeKept", R"("error":"area-too-small")", R"("error":"area-too-small")"},
        FieldsCase{"PermissionFirst", R"x("error":"Permission denied (os error 13)")x",
                   R"("error":{"kind":"permission","desc":true})"},
        FieldsCase{"EmptyErrorStaysEmpty", R"("error":"","why":"")", R"("error":"","why":"")"},
        FieldsCase{"ChineseFailure", R"("message":"保存失败")",
                   R"("message":{"kind":"invalid","desc":true})"},
        FieldsCase{"Timeout", R"("reason":"Operation timed out")",
                   R"("reason":{"kind":"timeout","desc":true})"},
        FieldsCase{"Io", R"("err":"No such file or directory")", R"("err":{"kind":"io","desc":true})"},
        FieldsCase{"Unsupported", R"("why":"format not supported")",
                   R"("why":{"kind":"unsupported","desc":true})"},
        FieldsCase{"Busy", R"("detail":"Device or resource busy")",
                   R"("detail":{"kind":"busy","desc":true})"},
        FieldsCase{"Other", R"("note":"previous log exceeded 5 MB")",
                   R"("note":{"kind":"other","desc":true})"},
        FieldsCase{"CodeOver40Bytes", "\"details\":\"" + repeat("a", 41) + "\"",
                   R"("details":{"kind":"other","desc":true})"},
        FieldsCase{"Code40Bytes", "\"details\":\"" + repeat("a", 40) + "\"",
                   "\"details\":\"" + repeat("a", 40) + "\""},
        // Locations.
        FieldsCase{"SourceLocation", R"("location":"src/core/app.cpp:12:5")",
                   R"("location":"src/core/app.cpp:12:5")"},
        FieldsCase{"HeaderLocation", R"("location":"src/base/lock.h:40:7")",
                   R"("location":"src/base/lock.h:40:7")"},
        FieldsCase{"AbsoluteLocation", R"("location":"/home/u/src/app.cpp:12:5")",
                   R"("location":"<redacted>")"},
        FieldsCase{"NotALocation", R"("location":"somewhere")", R"("location":"<redacted>")"},
        // Free text.
        FieldsCase{"SentenceThenDrivePath", R"("what":"Could not open C:\\Users\\me\\a.png now")",
                   R"("what":"Could not open <redacted>")"},
        FieldsCase{"OnlyDrivePath", R"("what":"C:\\Users\\me")", R"("what":"<redacted>")"},
        FieldsCase{"SlashBetweenWords", R"("what":"and/or   either")", R"("what":"and/or   either")"},
        FieldsCase{"FullWidthColon", R"("what":"配置文件的落点不对：/home/u/x")",
                   R"("what":"配置文件的落点不对 <redacted>")"},
        FieldsCase{"Bracketed", R"("what":"saved [/home/u/a.png]")", R"("what":"saved <redacted>")"},
        FieldsCase{"HomeRelative", R"("what":"saved to ~/Pictures/a.png")",
                   R"("what":"saved to <redacted>")"},
        FieldsCase{"ValueBeforeAnyKeyInArray", R"(["/home/u/a"])", R"(["<redacted>"])", false},
        FieldsCase{"LongValue", "\"k\":\"" + kLong + "\"", "\"k\":\"a b" + repeat("x", 157) + "\u2026\""},
        FieldsCase{"EscapesDecoded", R"("k":"tab\there \u4e2d\u6587")", R"("k":"tab here 中文")"},
        FieldsCase{"SurrogateEscapeStaysAsWritten", R"("\ud83d":1)", R"("\\ud83d":1)"},
        // Keys and structure.
        FieldsCase{"KeyControlEscape", R"("a\u0001b":1)", R"("a\u0001b":1)"},
        FieldsCase{"RawKeyControl", "\"k\x01\":1", R"("k\u0001":1)"},
        FieldsCase{"Nested", R"("n":3,"ok":true,"o":{"path":"/x","k":"v"},"z":null)",
                   R"("n":3,"ok":true,"o":{"path":"user-file","k":"v"},"z":null)"},
        FieldsCase{"SpaceBeforeValue", R"("k" :  "/home/u")", R"("k" :  "<redacted>")"},
        FieldsCase{"LoneString", R"("lonely")", R"("lonely")", false},
        FieldsCase{"RawLineBreakInStructure", "\"n\":1,\n\"m\":2", R"("n":1, "m":2)"},
        FieldsCase{"Unterminated", R"("x":"abc)", R"("x":"\"abc")"},
        FieldsCase{"UnterminatedPath", R"("x":"/home/u/secret)", R"("x":"<redacted>")"},
        FieldsCase{"InvalidUtf8",
                   "\"k\":\"a\xff"
                   "b\"",
                   "\"k\":\"a\uFFFDb\""},
        FieldsCase{"InvalidUtf8InKey", "\"k\xc3\":1", "\"k\uFFFD\":1"}),
    [](const testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

// No path reaches the log, whatever field it hides in and whatever comes right before it. Each path
// carries a marker folder name; the marker must not appear in the line. The generator is seeded, so a
// failure names the fragment and repeats.
TEST(OpsLine, NoPathReachesTheLogFromAnyFieldKind) {
  // The marker sits behind the first slash in each of these, so a cut at the start of the path
  // removes it, while a cut that comes too late leaves it visible.
  const std::vector<std::string> paths = {"/home/zq7marker/a.png", "~/zq7marker/b", "/tmp/zq7marker",
                                          "/zq7marker", "//srv/zq7marker/x y"};
  // What may stand right before a path: nothing, white space, any ASCII punctuation, and characters
  // of Chinese text.
  std::vector<std::string> before = {"", " ", "\t", "\\n", "\\\"", "'", "中", "：", "，", "「", "（", "x "};
  for (char c = '!'; c <= '~'; ++c) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    // Word characters are left out because a slash after them is ordinary text, as in "and/or". A
    // bare quote or backslash would change where the JSON string ends or what it escapes, and a
    // slash or tilde would merge with the path.
    if (word || c == '"' || c == '\\' || c == '/' || c == '~') continue;
    before.push_back(std::string(1, c));
  }
  // "Path" belongs here because keys match exactly: with a capital letter it is no path key.
  const std::vector<std::string> free_keys = {"k", "what", "title", "Path", "label", "text"};
  const std::vector<std::string> kinds = {"path key", "error key", "location", "free key", "array",
                                          "nested", "key", "unterminated", "event", "rest"};
  // The same seed gives the same sequence of numbers, so every run of one build tests the same
  // 3000 fragments.
  std::mt19937 random(20261214);
  // Returns a copy of the element, which is why a temporary vector may be passed. The list must
  // not be empty, or the remainder would divide by zero.
  const auto pick = [&](const auto& list) { return list[random() % list.size()]; };
  for (int round = 0; round < 3000; ++round) {
    std::string path = pick(paths);
    if (random() % 4 == 0) {  // written with escaped slashes, as JSON allows
      // Moves on by 2 to step over the backslash and slash just written; otherwise the search
      // would find the same slash again without end. "/tmp/a" becomes "\/tmp\/a".
      for (std::size_t at = 0; (at = path.find('/', at)) != std::string::npos; at += 2) path.replace(at, 1, "\\/");
    }
    const std::string text = "see " + pick(before) + path + pick(std::vector<std::string>{"", " now", ";", ")"});
    const std::string kind = pick(kinds);
    std::string event = "e", fields;
    if (kind == "path key") fields = R"("file":")" + text + "\"";
    if (kind == "error key") fields = R"("error":")" + text + "\"";
    // Begins with a well-formed location, so a check that looks at the start of the value and lets
    // the rest through is caught.
    if (kind == "location") fields = R"("location":"src/core/app.cpp:1:2 )" + text + "\"";
    if (kind == "free key") fields = "\"" + pick(free_keys) + R"(":")" + text + "\"";
    if (kind == "array") fields = R"("items":["a",")" + text + "\"]";
    if (kind == "nested") fields = R"("o":{"k":")" + text + R"("},"n":1)";
    if (kind == "key") fields = "\"" + text + "\":1";
    // There is no closing quote, so the path runs to the end of the fragment inside an open
    // string.
    if (kind == "unterminated") fields = R"("k":")" + text;
    // The event is passed as plain text, not JSON, and the fields stay empty.
    if (kind == "event") event = text;
    // Here the path stands outside any string, where no key or value claims it.
    if (kind == "rest") fields = R"("n":1,)" + text;
    const std::string line = build_ops_line(event, fields, places());
    // Stops at the first leak. Just the marker's absence is checked; what remains of the text is
    // the table's business.
    ASSERT_EQ(line.find("zq7marker"), std::string::npos) << kind << ": " << fields << "\n" << line;
  }
}

TEST(OpsQuote, WritesJsonStringLiterals) {
  // Control characters below 0x20 are escaped, while 0x7f, the slash and U+2028 pass unchanged.
  // Bad bytes are replaced one by one: in "\xff\xc3(" both bytes give U+FFFD, yet the bracket
  // after the unfinished sequence survives. The string starting with a zero byte needs its length
  // of 3, or it would be empty.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      {"\t\n\r", R"("\t\n\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"中文 \u2028", "\"中文 \u2028\""},
      {"\xff\xc3(", "\"\uFFFD\uFFFD(\""},
      {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(quote_json_string(c.in), c.out) << c.in;
}

TEST(OpsClean, TurnsControlsIntoSpacesAndCutsAt160Characters) {
  // Each control character becomes its own space, so two in a row give two spaces, and 0x7f is not
  // counted as a control.
  EXPECT_EQ(clean_log_text("a\x01\tb c\x7f"), "a  b c\x7f");
  EXPECT_EQ(clean_log_text(repeat("x", 160)), repeat("x", 160));
  // The ellipsis is added after the 160 kept characters, so the result is 161 characters long.
  EXPECT_EQ(clean_log_text(repeat("x", 161)), repeat("x", 160) + "\u2026");
  // Characters, not bytes: a multi-byte character is never split.
  EXPECT_EQ(clean_log_text(repeat("中", 200)), repeat("中", 160) + "\u2026");
  // These 160 characters take 480 bytes and must still pass uncut.
  EXPECT_EQ(clean_log_text(repeat("中", 160)), repeat("中", 160));
}

TEST(OpsPathStart, FindsWhereThePathBegins) {
  // Positions are byte offsets: "落点不对：" is five characters of three bytes, so the path starts at
  // 15. A drive needs a letter before the colon, so "C:\x" starts at 0 but "1:\x" at its
  // backslash, 2. A slash after a letter, digit or underscore starts nothing, whereas one after
  // other punctuation or a Chinese character does.
  const struct {
    std::string text;
    std::optional<std::size_t> start;
  } cases[] = {
      {"", std::nullopt},
      {"plain words", std::nullopt},
      {"and/or", std::nullopt},
      {"src/core/app.cpp:12:5", std::nullopt},
      {"/usr/bin", 0},
      {R"(C:\x)", 0},
      {R"(see C:\x)", 4},
      {R"(a\b)", 1},
      {R"(1:\x)", 2},
      {"open /home/u", 5},
      {"x=/a", 2},
      {"(/a)", 1},
      {"|/a", 1},
      {"'/a'", 1},
      {"\"/a\"", 1},
      {"「/a", 3},
      {"（/a", 3},
      {"https://host/x", 4},  // the letter before the colon, as for "C:/"
      {":/a", 1},
      {"1:/a", 2},
      // Linux path starts.
      {"[/a]", 1},
      {"</a>", 1},
      {"a,/b", 2},
      {"`/a`", 1},
      {"落点不对：/a", 15},
      {"文件，/a", 9},
      {"~/a", 0},
      {"at ~/a", 3},
      {"x:~/a", 2},
      {"a~/b", std::nullopt},
      // After any other punctuation, and after a character outside ASCII, a path starts too.
      {"a;/b", 2},
      {"{/b", 1},
      {"me@/b", 3},
      {"x+/b", 2},
      {"./b", 1},
      {"文件/b", 6},
      {"a_/b", std::nullopt},
      {"a-b/c", std::nullopt},
      {"1/2", std::nullopt},
      {"a;~/b", 2},
      {"~user", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_path_start(c.text), c.start) << c.text;
}

TEST(OpsRedact, KeepsAShortPlainPrefix) {
  // The longest prefix that is kept. One character more and the whole text is reduced to the
  // marker.
  const std::string sixty = repeat("w", 60);
  // The prefix loses its trailing blanks and punctuation, so the colon and quote after "Failed"
  // go. A prefix that holds a slash itself, as in "a/b then /c", is dropped altogether.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"no path here\n", "no path here "},    {R"(Failed: "C:\x")", "Failed <redacted>"},
      {"open (/a", "open <redacted>"},        {"  /a", "<redacted>"},
      {sixty + " /a", sixty + " <redacted>"}, {sixty + "w /a", "<redacted>"},
      {"a/b then /c", "<redacted>"},          {R"(a\b)", "a <redacted>"},
      {"失败，/home/u/a", "失败 <redacted>"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_free_text(c.in), c.out) << c.in;
}

TEST(OpsClassify, NamesTheFolderAPathLiesIn) {
  // Comparison goes by whole path parts after doubled slashes and "." are folded and backslashes
  // are read as separators. It minds letter case, and a relative path lies in neither folder. The
  // word "app-data" is no shortcut to that label.
  const struct {
    std::string path;
    std::string_view kind;
  } cases[] = {
      {"/opt/tovenix", "exe-dir"},
      {"/opt/tovenix/", "exe-dir"},
      {"/opt//tovenix/./a", "exe-dir"},
      {R"(\opt\tovenix\a)", "exe-dir"},
      {"/opt/tovenix2/a", "user-file"},
      {"/opt", "user-file"},
      {"opt/tovenix/a", "user-file"},
      {"/home/u/.local/state/Tovenix/ops.jsonl", "app-data"},
      {"/home/u/.local/state/tovenix/ops.jsonl", "user-file"},
      {"app-data", "user-file"},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_path(c.path, places()), c.kind) << c.path;
  // With no folders given nothing can match, so the answer is the label that claims least.
  EXPECT_EQ(classify_path("/opt/tovenix/a", OpsLogPlaces{}), "user-file");
}

}  // namespace
}  // namespace tovenix::core
