#pragma once
// The application's compiled-in identity and configuration, built once at start-up.

#include <string_view>

namespace tovenix::frontend {

struct CompiledConfig {
  std::string_view product_name = "Tovenix";
  std::string_view version = "0.3.0";
  std::string_view identifier = "com.tovenix.desktop";
  // The only local files the page may load through the file protocol.
  std::string_view file_scope = "$TEMP/tovenix-record/*";
};

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
};

struct PackageDetails {
  std::string_view name = "Tovenix";
  SemanticVersion version;
  std::string_view authors = "Tovenix";
  std::string_view description = "Tovenix desktop shell";
  std::string_view package_name = "tovenix";
};

struct AppContext {
  CompiledConfig config;
  PackageDetails package;
};

// Builds the context; a failure is a panic (start-up then ends the process with code 101).
AppContext build_app_context();

}  // namespace tovenix::frontend
