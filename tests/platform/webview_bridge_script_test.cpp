// The script texts the GTK shell puts into pages: string literals that cannot end early, and the
// address test that decides which pages the shell answers.

#include "platform/linux/webview_bridge_script.h"

#include <gtest/gtest.h>

namespace tovenix::platform::linux {
namespace {

TEST(JsStringLiteral, EscapesWhatCouldEndTheLiteralOrTheLine) {
  struct Case {
    std::string text;
    std::string literal;
  } cases[] = {
      {"plain", R"("plain")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(back\slash)", R"("back\\slash")"},
      {"line\nbreak\r\t", R"("line\u000abreak\u000d\u0009")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"\x7f", R"("\u007f")"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", R"("sep\u2028par\u2029")"},
      {"</script>", R"("</script>")"},
      {"你好", "\"你好\""},
  };
  for (const Case& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(DispatchScript, PassesThePayloadAsAString) {
  EXPECT_EQ(dispatch_script("ping", R"({"a":"x"})"),
            R"(window.__TOVENIX__&&window.__TOVENIX__.__dispatch("ping","{\"a\":\"x\"}");)");
  // Text that is not JSON stays inside the string; the page's parser rejects it.
  EXPECT_EQ(dispatch_script("ping", R"(1);alert(1)//)"),
            R"(window.__TOVENIX__&&window.__TOVENIX__.__dispatch("ping","1);alert(1)//");)");
}

TEST(BridgeScript, CarriesTheLabelAndKeyAsLiterals) {
  const std::string script = bridge_script("pin-\"1", "k3y");
  EXPECT_NE(script.find(R"(const label = "pin-\"1";)"), std::string::npos);
  EXPECT_NE(script.find(R"(const key = "k3y";)"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "every placeholder is filled";
}

TEST(AppPageAddress, OnlyThePageOrigin) {
  EXPECT_TRUE(is_app_page_address("tovenix://localhost/index.html"));
  EXPECT_TRUE(is_app_page_address("tovenix://localhost"));
  EXPECT_FALSE(is_app_page_address("tovenix://localhostile/index.html"));
  EXPECT_FALSE(is_app_page_address("tovenix-file://localhost/x"));
  EXPECT_FALSE(is_app_page_address("https://example.com/"));
  EXPECT_FALSE(is_app_page_address("about:blank"));
}

}  // namespace
}  // namespace tovenix::platform::linux
