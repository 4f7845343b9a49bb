// The embedded page files: Brotli decoding, the compiled-in table, request paths and content types.

#include "frontend/embedded_assets.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

namespace tovenix::frontend {
namespace {

// Streams made by the reference Brotli encoder (quality 11, window 22) from the texts beside them.
constexpr unsigned char kRepeated[] = {  // "Tovenix page files, Tovenix page files, Tovenix page files."
    0x1b, 0x3a, 0x00, 0xf8, 0x9d, 0x09, 0x36, 0x4e, 0xa8, 0x57, 0xb7, 0xf0, 0x92, 0xea,
    0x0d, 0xae, 0xc2, 0xec, 0xf2, 0xcc, 0x0d, 0xaf, 0x41, 0x5c, 0xca, 0xd2, 0xa4, 0x22,
    0xcd, 0x0c, 0x54, 0x23, 0xa8, 0xb4, 0x5a, 0xcf, 0xf4, 0x11, 0x1d, 0x02};
// Decodes to kDocumentText, which the fixture expects whenever the document is served, so the two
// have to change together.
constexpr unsigned char kDocument[] = {  // "<!doctype html><title>page</title>"
    0x1b, 0x21, 0x00, 0xf0, 0xa5, 0x5e, 0x78, 0x5a, 0x90, 0x42, 0x28,
    0x11, 0x46, 0x2f, 0xc0, 0xa0, 0x22, 0x89, 0xd3, 0xb8, 0x00};
constexpr unsigned char kStyle[] = {0x8b, 0x02, 0x80, 0x62, 0x6f, 0x64, 0x79, 0x7b, 0x7d, 0x03};  // "body{}"
constexpr unsigned char kGuide[] = {                                                              // "<p>guide</p>"
    0x1b, 0x0b, 0x00, 0xf8, 0x25, 0x79, 0x7c, 0xe0, 0x4a, 0x90, 0x4d, 0xca, 0x88, 0x66, 0x3a, 0x06};
constexpr unsigned char kAbout[] = {  // "<p>about</p>"
    0x1b, 0x0b, 0x00, 0xf8, 0x25, 0x79, 0x7c, 0xe0, 0x4a, 0x90, 0x4d, 0xca, 0x86, 0x66, 0x3a, 0x06};
// The first six bytes of kGuide: a valid beginning with no end, which makes the decoder fail on a
// file that is in the table.
constexpr unsigned char kDamaged[] = {0x1b, 0x0b, 0x00, 0xf8, 0x25, 0x79};  // cut short

const std::string kDocumentText = "<!doctype html><title>page</title>";

// The count must not exceed the size of the span, as span::first requires; the arrays above
// convert to a span on the call.
std::span<const unsigned char> bytes(std::span<const unsigned char> all, std::size_t count) { return all.first(count); }

TEST(BrotliDecode, DecodesWholeStreamsOnly) {
  EXPECT_EQ(brotli_decode(kRepeated), "Tovenix page files, Tovenix page files, Tovenix page files.");
  EXPECT_EQ(brotli_decode(kStyle), "body{}");

  // The stream in front is complete and decoded just above, so the one added byte alone causes the
  // refusal.
  std::vector<unsigned char> trailing(std::begin(kStyle), std::end(kStyle));
  trailing.push_back(0x00);
  EXPECT_EQ(brotli_decode(trailing), std::nullopt) << "bytes after the end of the stream";
  EXPECT_EQ(brotli_decode(bytes(kRepeated, sizeof kRepeated - 1)), std::nullopt) << "cut short";
  EXPECT_EQ(brotli_decode(std::span<const unsigned char>{}), std::nullopt) << "no stream at all";
  // The text has 59 bytes against a limit of 10: the result is nothing, not the first ten bytes.
  EXPECT_EQ(brotli_decode(kRepeated, 10), std::nullopt) << "larger than the limit";
}

// Takes the eight-character tag from the script's name and expects the same tag in the icon's and
// the style sheet's names and in the document's links. Files mixed from two builds would fail
// here.
TEST(CompiledPage, IsExactlyFourFilesOfOneBuild) {
  const EmbeddedAssets assets = embedded_assets();
  const std::vector<std::string_view> paths = assets.paths();
  // The test indexes up to paths[3], so a wrong count has to end it here.
  ASSERT_EQ(paths.size(), 4u);
  std::smatch match;
  // The match keeps iterators into this string, so it needs a named copy that lives as long as the
  // match is read.
  const std::string script(paths[2]);
  ASSERT_TRUE(std::regex_match(script, match, std::regex(R"(/assets/index-([A-Za-z0-9_-]{8})\.js)"))) << script;
  const std::string tag = match[1];
  EXPECT_EQ(paths[0], "/assets/app-icon-" + tag + ".png");
  EXPECT_EQ(paths[1], "/assets/index-" + tag + ".css");
  EXPECT_EQ(paths[3], "/index.html");

  const auto document = assets.get("/index.html");
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->starts_with("<!doctype html>"));
  // A link with a stale tag would not fail loudly at run time: serve would answer the script's
  // path with the document.
  EXPECT_NE(document->find("src=\"/assets/index-" + tag + ".js\""), std::string::npos);
  EXPECT_NE(document->find("href=\"/assets/index-" + tag + ".css\""), std::string::npos);
  EXPECT_NE(document->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(document->find("Content-Security-Policy"), std::string::npos) << "no policy is added to the page";

  struct Expected {
    std::string path;
    std::string type;
  };
  for (const Expected& file : std::vector<Expected>{{"/", "text/html"},
                                                    {"/assets/index-" + tag + ".css", "text/css"},
                                                    {"/assets/index-" + tag + ".js", "text/javascript"},
                                                    {"/assets/app-icon-" + tag + ".png", "image/png"}}) {
    const auto asset = assets.serve(file.path);
    ASSERT_TRUE(asset) << file.path;
    EXPECT_EQ(asset->content_type, file.type) << file.path;
    EXPECT_FALSE(asset->bytes.empty()) << file.path;
  }
  EXPECT_EQ(assets.serve("/")->bytes, *document);
}

// The query and fragment are cut, one slash is dropped at each end, escapes are decoded, and an
// empty result becomes index.html. Only one closing slash goes, so "/guide//" gives "guide/".
TEST(RequestedFile, FollowsThePathRules) {
  struct Case {
    const char* request;
    const char* file;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/a.css?v=2", "assets/a.css"},
      {"/assets/a.css#top", "assets/a.css"},
      {"/guide/", "guide"},
      {"/guide//", "guide/"},
      {"/%61ssets/a%20b.js", "assets/a b.js"},
      {"/%E4%BD%A0", "\xE4\xBD\xA0"},
      {"/%FF.js", "\xEF\xBF\xBD.js"},  // invalid UTF-8 becomes U+FFFD
      {"/%zz", "%zz"},                 // a malformed escape stays as written
      {"/?only=query", "index.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(requested_file(c.request), c.file) << c.request;
}

TEST(ContentType, PngByContentOtherwiseByRequestedExtension) {
  // The eight signature bytes of a PNG and four filler bytes. They are enough for the type, so
  // "icon.bin" is image/png, while without them the extension decides.
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  struct Case {
    const char* requested;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"index.html", "<!doctype html>", "text/html"},
      {"assets/a.css", "", "text/css"},
      {"assets/a.JS", "", "text/javascript"},
      {"assets/icon.png", png, "image/png"},
      {"assets/icon.bin", png, "image/png"},
      {"settings", "", "text/html"},
      {"a.b/c", "", "text/html"},
      {"notes.xyz", "", "text/html"},
      {"data.json", "", "application/json"},
  };
  // The extension is read without regard to case and only from the last path segment: "a.b/c" has
  // none and gets text/html, as an unknown extension does.
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.requested, c.bytes), c.type) << c.requested;
}

class EmbeddedAssetsServe : public ::testing::Test {
 protected:
  // Declared before assets_, because members are initialised in declaration order and assets_ is
  // built from this table. The entries are not in path order, so lookups here cannot lean on
  // sorting.
  const std::array<EmbeddedFile, 5> files_ = {{
      {"/index.html", kDocument},
      {"/assets/a.css", kStyle},
      {"/guide/index.html", kGuide},
      {"/about.html", kAbout},
      {"/broken.js", kDamaged},
  }};
  EmbeddedAssets assets_{files_};

  // A failed ASSERT leaves only this helper, so the calling test goes on with its next request;
  // the request in the message tells which one failed.
  void expect_served(const char* request, const std::string& bytes, const char* type) {
    const auto asset = assets_.serve(request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->bytes, bytes) << request;
    EXPECT_EQ(asset->content_type, type) << request;
  }
};

// "/about" is not stored, so "/about.html" answers; "/guide" misses both of those forms and ends
// at "/guide/index.html". "/guide/" takes the same way once its closing slash is dropped.
TEST_F(EmbeddedAssetsServe, TriesThePathThenHtmlThenFolderIndexThenTheDocument) {
  expect_served("/", kDocumentText, "text/html");
  expect_served("/index.html", kDocumentText, "text/html");
  expect_served("/assets/a.css?v=1#x", "body{}", "text/css");
  expect_served("/about", "<p>about</p>", "text/html");
  expect_served("/guide", "<p>guide</p>", "text/html");
  expect_served("/guide/", "<p>guide</p>", "text/html");
  // A path that is not stored gets the document, typed by what was asked for.
  expect_served("/missing", kDocumentText, "text/html");
  expect_served("/assets/old-1234abcd.css", kDocumentText, "text/css");
  // A stored file whose stream is damaged counts as not stored.
  expect_served("/broken.js", kDocumentText, "text/javascript");
  // get looks up exactly the stored path and has no fallback, so the damaged file that serve
  // replaces with the document is simply absent here.
  EXPECT_EQ(assets_.get("/broken.js"), std::nullopt);
  EXPECT_EQ(assets_.get("/Index.html"), std::nullopt) << "paths are case-sensitive";
}

// The last fallback is itself a stored file: with no /index.html in the table, a missing path
// yields nothing, while stored files are still served.
TEST(EmbeddedAssetsWithoutDocument, ServeNothingForMissingFiles) {
  const std::array<EmbeddedFile, 1> files = {{{"/assets/a.css", kStyle}}};
  EmbeddedAssets assets(files);
  EXPECT_EQ(assets.serve("/missing"), std::nullopt);
  EXPECT_TRUE(assets.serve("/assets/a.css"));
}

}  // namespace
}  // namespace tovenix::frontend
