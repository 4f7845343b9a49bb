// The compiled-in context: identity, configuration values, package details and the default icon.

#include "frontend/compiled_config.h"

#include <gtest/gtest.h>

#include "frontend/window_icon.h"

namespace tovenix::frontend {
namespace {

TEST(AppContext, CarriesTheCompiledInValues) {
  const AppContext context = build_app_context();
  const CompiledConfig& config = context.config;
  EXPECT_EQ(config.product_name, "Tovenix");
  EXPECT_EQ(config.version, "0.3.0");
  EXPECT_EQ(config.identifier, "com.tovenix.desktop");
  EXPECT_EQ(config.file_scope, "$TEMP/tovenix-record/*");
  EXPECT_EQ(config.dev_server.port, 1420);
  EXPECT_EQ(config.dev_server.host, "127.0.0.1");
  EXPECT_TRUE(config.windows.empty());
  EXPECT_FALSE(config.tray_icon_declared);
  EXPECT_FALSE(config.content_security_policy);
  EXPECT_EQ(config.package_icons[0], "icons/32x32.png");
  EXPECT_EQ(config.package_icons[4], "icons/icon.ico");
  EXPECT_EQ(config.installer_license, "legal/INSTALLER-LICENSE.txt");
  ASSERT_EQ(config.facility_settings.size(), 1u);
  const UpdateFacilitySettings& update = config.facility_settings.at("update");
  EXPECT_EQ(update.public_key, "");
  EXPECT_TRUE(update.signed_version_required);

  EXPECT_EQ(context.package.name, "Tovenix");
  EXPECT_EQ(context.package.authors, "Tovenix");
  EXPECT_EQ(context.package.description, "Tovenix desktop shell");
  EXPECT_EQ(context.package.package_name, "tovenix");
  EXPECT_EQ(context.package.version.major, 0);
  EXPECT_EQ(context.package.version.minor, 3);
  EXPECT_EQ(context.package.version.patch, 0);
  EXPECT_TRUE(context.package.version.pre_release.empty());
  EXPECT_TRUE(context.package.version.build.empty());

  ASSERT_TRUE(context.assets);
  EXPECT_EQ(context.assets->paths().size(), 4u);
  ASSERT_TRUE(context.access);
  EXPECT_EQ(context.access->allowed.size(), 99u);
  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, 32);
  EXPECT_EQ(context.default_window_icon->height, 32);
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
