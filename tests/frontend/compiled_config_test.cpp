// The compiled-in context: identity, configuration values, package details and the default icon.

#include "frontend/compiled_config.h"

#include <gtest/gtest.h>

#include "frontend/capabilities.h"
#include "frontend/window_icon.h"

namespace tovenix::frontend {
namespace {

// What building the context does with the compiled-in values: the parts a caller relies on are derived
// from them and agree with them. Values that are only written down once are not written down again.
TEST(AppContext, DerivesItsPartsFromTheCompiledInValues) {
  const AppContext context = build_app_context();
  const CompiledConfig& config = context.config;
  // What other programs and files depend on: the settings folder's name and the playback scope.
  EXPECT_EQ(config.identifier, "com.tovenix.desktop");
  EXPECT_EQ(config.file_scope, "$TEMP/tovenix-record/*");

  const auto dev_server = parse_dev_server(config.dev_server_url);
  ASSERT_TRUE(dev_server);
  EXPECT_EQ(dev_server->host, config.dev_server.host);
  EXPECT_EQ(dev_server->port, config.dev_server.port);
  const SemanticVersion& version = context.package.version;
  EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch),
            config.version);
  EXPECT_TRUE(version.pre_release.empty() && version.build.empty());
  ASSERT_EQ(config.facility_settings.size(), 1u);
  EXPECT_TRUE(config.facility_settings.at("update").signed_version_required);

  // The page's four files, and the access table the capabilities describe.
  ASSERT_TRUE(context.assets);
  EXPECT_EQ(context.assets->paths().size(), 4u);
  ASSERT_TRUE(context.access);
  const AccessTable built = build_access_table();
  ASSERT_EQ(context.access->allowed.size(), built.allowed.size());
  for (const auto& [command, grants] : built.allowed) EXPECT_TRUE(context.access->allowed.contains(command)) << command;
  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, kLargeIconSize);
  EXPECT_EQ(context.default_window_icon->height, kLargeIconSize);
}

TEST(SemanticVersion, Parses) {
  const auto plain = parse_semantic_version("0.3.0");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->minor, 3);
  const auto full = parse_semantic_version("1.20.3-beta.2+build.7");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->major, 1);
  EXPECT_EQ(full->minor, 20);
  EXPECT_EQ(full->patch, 3);
  EXPECT_EQ(full->pre_release, "beta.2");
  EXPECT_EQ(full->build, "build.7");
  for (const char* bad :
       {"", "0.3", "0.3.0.0", "01.3.0", "0.3.x", "-1.3.0", "0.3.0-", "0.3.0+", "0.3.0-a..b", " 0.3.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(DevServer, OnlyLoopbackAddressesParse) {
  const auto server = parse_dev_server("http://localhost:1420/");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->port, 1420);
  for (const char* bad : {"http://example.com:1420", "https://127.0.0.1:1420", "http://127.0.0.1", "http://127.0.0.1:0",
                          "http://127.0.0.1:70000", "http://127.0.0.1:14x"}) {
    EXPECT_FALSE(parse_dev_server(bad)) << bad;
  }
}

TEST(DefaultWindowIcon, IsTheAppIconAtTheLargeIconSize) {
  const EmbeddedAssets assets = embedded_assets();
  const auto small = load_default_window_icon(assets, 0);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 32) << "a metric below 1 counts as 32";
  EXPECT_EQ(small->pixels.size(), 32u * 32u * 4u);
  const auto large = load_default_window_icon(assets, 48);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 48);
  // The icon is a rounded square: clear in the corner, opaque in the middle.
  EXPECT_EQ(small->pixels[3], 0);
  EXPECT_EQ(small->pixels[(16 * 32 + 16) * 4 + 3], 255);

  const std::array<EmbeddedFile, 0> none{};
  EXPECT_FALSE(load_default_window_icon(EmbeddedAssets(none), 32)) << "no icon in the table";
  EXPECT_FALSE(decode_png_rgba("not a png"));
}

TEST(ScaleRgba, AveragesByAlpha) {
  // A transparent red pixel beside an opaque blue one: the colour is blue's, the alpha half.
  const platform::RgbaImage image{2, 1, {255, 0, 0, 0, 0, 0, 255, 255}};
  const platform::RgbaImage scaled = scale_rgba(image, 1, 1);
  EXPECT_EQ(scaled.pixels, (std::vector<std::uint8_t>{0, 0, 255, 128}));
  EXPECT_EQ(scale_rgba(image, 4, 1).pixels.size(), 16u);
  EXPECT_EQ(scale_rgba(image, 0, 1).pixels.size(), 0u);
}

}  // namespace
}  // namespace tovenix::frontend
