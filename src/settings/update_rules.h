#pragma once
// What the program trusts of the update host: where it asks, how versions compare, which manifest
// fields it demands, how an update is signed, and when the background checker asks again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/update_state.h"

namespace tovenix::settings {

// This build's part of the update paths.
inline constexpr std::string_view kUpdatePlatform = "linux";
inline constexpr std::string_view kUpdateArch = "x86_64";
inline constexpr std::string_view kManifestPath = "/updates/stable/linux/x86_64/latest.json";
inline constexpr std::string_view kPackagePathPrefix = "/updates/stable/linux/x86_64/";

// Where checks ask and the key that signs updates. None when the key is empty: the service is off.
struct UpdateSource {
  std::string manifest_url;
  std::string public_key;  // base64 of the 32-byte Ed25519 public key
};
std::optional<UpdateSource> build_update_source(std::string_view host, std::string_view public_key);

// https, exactly `host`, no port, user or password, no query or fragment, and a path equal to `path`
// (or, with `prefix`, below it) that holds no dot segment, escape or backslash.
bool is_trusted_update_url(std::string_view url, std::string_view host, std::string_view path, bool prefix);

struct UpdateVersion {
  std::vector<std::uint64_t> components;
  std::optional<std::string> pre_release;
};
std::optional<UpdateVersion> parse_update_version(std::string_view text);
bool is_newer_version(const UpdateVersion& candidate, const UpdateVersion& running);

// What a manifest says, once the transport's own rules passed (version newer, address and signature).
// An offer's signature is the one of `public_key` over its version and the package's SHA-256, so the
// download that follows only has to match that SHA-256.
struct ManifestVerdict {
  enum class Kind { UpToDate, Offer, Rejected } kind = Kind::Rejected;
  std::string code;  // the rejection code or the transport-rule failure text
  PendingUpdate pending;
};
ManifestVerdict judge_manifest(std::string_view manifest_json, std::string_view running_version, std::string_view host,
                               std::string_view public_key);

// The message an update signature covers: the package's SHA-256 bound to the version it is for.
std::string signed_update_message(std::string_view version, std::string_view sha256_hex);

// Lower-case hexadecimal SHA-256.
std::string sha256_hex(std::string_view bytes);

// Whether `signature_b64` is the key's Ed25519 signature of signed_update_message(version, sha256).
bool verify_update_signature(std::string_view public_key_b64, std::string_view signature_b64,
                             std::string_view version, std::string_view sha256);

// Due when automatic checks are on, a day passed since the last success and the retry delay since
// the last attempt (300 s doubling per failure up to 3600 s). A clock set backwards counts the time
// since as elapsed rather than blocking checks until it catches up.
bool is_check_due(const UpdateTimes& times, std::chrono::system_clock::time_point now);
std::chrono::seconds retry_delay(std::uint32_t failures);

}  // namespace tovenix::settings
