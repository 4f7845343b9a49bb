#pragma once
// A signing key made by the test, and manifests and packages signed with it.

#include <sodium.h>

#include <string>

#include <nlohmann/json.hpp>

#include "settings/update_rules.h"

namespace tovenix::settings::testing {

inline constexpr std::string_view kHost = "updates.test";

inline std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

struct SigningKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  SigningKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_b64() const { return base64(pk, sizeof pk); }
  std::string sign(std::string_view version, std::string_view package) const {
    const std::string message = signed_update_message(version, sha256_hex(package));
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return base64(signature, sizeof signature);
  }
};

inline std::string package_url(std::string_view name = "tovenix-0.4.0.sh") {
  return "https://" + std::string(kHost) + std::string(kPackagePathPrefix) + std::string(name);
}
inline std::string manifest_url() { return "https://" + std::string(kHost) + std::string(kManifestPath); }

// A manifest offering `package` as `version`, correctly signed unless the test changes a field.
inline nlohmann::json make_manifest(const SigningKey& key, std::string version, const std::string& package) {
  return {{"channel", "stable"},    {"platform", "linux"},        {"arch", "x86_64"},
          {"version", version},     {"url", package_url()},       {"sha256", sha256_hex(package)},
          {"signature", key.sign(version, package)}};
}

// An installer that leaves a marker file in the folder given by TOVENIX_TEST_MARKER.
inline std::string marker_installer() {
  return "#!/bin/sh\necho \"$@\" > \"$TOVENIX_TEST_MARKER/installed\"\n";
}

}  // namespace tovenix::settings::testing
