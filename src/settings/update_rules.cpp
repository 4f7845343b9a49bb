/*
 * Decides whether a fetched manifest offers an update, and when the next check may run.
 * judge_manifest reads the fields, compares versions, applies the program's rules and ends with
 * the signature, so a PendingUpdate leaves here only once the key has vouched for its version and
 * hash. The download later repeats the signature test with the hash of the bytes it received. The
 * functions work on their arguments alone; the one thing kept between calls is the result of
 * starting libsodium.
 */
#include "settings/update_rules.h"

#include <sodium.h>

#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/text.h"

namespace tovenix::settings {
namespace {

using Json = nlohmann::json;

// A missing field and one of another type give the same empty answer, so a number where the
// version text should be counts as absent instead of making get throw.
std::optional<std::string> string_field(const Json& json, const char* key) {
  auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

bool is_hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // std::isxdigit is undefined for negative values, which a plain char may hold for bytes above
    // 0x7f.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A path the server could read as another one: dot segments, escapes, backslashes, doubled slashes.
bool has_path_trick(std::string_view path) {
  if (path.find_first_of("%\\") != std::string_view::npos || path.find("//") != std::string_view::npos) return true;
  std::size_t start = 0;
  // "/a/.." is cut into "", "a" and "..", and the last one refuses it. After the final segment
  // start is one past the size, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::uint64_t> read_component(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first non-digit and reports overflow as an error, so "3rc" and a
  // number beyond 64 bits are refused rather than cut short.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

bool sodium_ready() {
  // sodium_init answers 0 the first time and 1 when already done; the static runs it once, even
  // when several threads arrive together.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The bytes of a key or signature given as base64 of exactly `expected` bytes; spaces, tabs and line
// breaks between the characters are allowed (a key copied from a file may carry them).
std::optional<std::vector<std::uint8_t>> decode_key_bytes(std::string_view text, std::size_t expected) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
  }
  auto bytes = decode_base64(compact);
  // libsodium reads a fixed number of bytes through bare pointers, so a value of another length
  // must not get past here.
  if (!bytes || bytes->size() != expected) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<UpdateSource> build_update_source(std::string_view host, std::string_view public_key) {
  const std::string key = trimmed(public_key);
  if (key.empty()) return std::nullopt;
  std::string url = "https://" + std::string(host) + std::string(kManifestPath);
  // Puts the configured host through the same test as a manifest's address, so one carrying a port
  // or a path yields no source.
  if (!is_trusted_update_url(url, host, kManifestPath, false)) return std::nullopt;
  return UpdateSource{std::move(url), key};
}

bool is_trusted_update_url(std::string_view url, std::string_view host, std::string_view path, bool prefix) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme) || host.empty()) return false;
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view authority = url.substr(0, slash);
  const std::string_view rest = url.substr(slash);
  // Any '@' is a user part and any ':' a port; the authority must be the host and nothing else.
  if (authority.find_first_of("@:[]") != std::string_view::npos) return false;
  // Whole names are compared, without regard to case, so a longer name that merely begins or ends
  // with the host fails.
  if (lower(std::string(authority)) != lower(std::string(host))) return false;
  if (rest.find_first_of("?#") != std::string_view::npos) return false;
  for (char c : rest) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  }
  if (has_path_trick(rest)) return false;
  // A prefix match needs at least one character beyond the prefix, so the bare folder is not
  // accepted as a package.
  return prefix ? rest.starts_with(path) && rest.size() > path.size() : rest == path;
}

std::optional<UpdateVersion> parse_update_version(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  // Build text goes first, so a dash inside it is not taken for a pre-release: "1.4.0-beta.2+7-x"
  // leaves the components 1, 4, 0 and the label "beta.2".
  text = text.substr(0, text.find('+'));
  UpdateVersion version;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    if (dash + 1 < text.size()) version.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    auto value = read_component(text.substr(start, end - start));
    // An empty part is unreadable too, so "1..2" and "1.2." give no version at all.
    if (!value) return std::nullopt;
    version.components.push_back(*value);
    start = end + 1;
  }
  return version;
}

bool is_newer_version(const UpdateVersion& candidate, const UpdateVersion& running) {
  const std::size_t n = std::max(candidate.components.size(), running.components.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Missing components count as 0: 1.2 equals 1.2.0, and 1.2.1 is newer than 1.2.
    const std::uint64_t a = i < candidate.components.size() ? candidate.components[i] : 0;
    const std::uint64_t b = i < running.components.size() ? running.components[i] : 0;
    if (a != b) return a > b;
  }
  // With equal numbers only a release over a pre-release is newer: 1.4.0 replaces 1.4.0-beta,
  // while the labels of two pre-releases are not compared.
  return !candidate.pre_release && running.pre_release.has_value();
}

ManifestVerdict judge_manifest(std::string_view manifest_json, std::string_view running_version, std::string_view host,
                               std::string_view public_key) {
  ManifestVerdict verdict;
  // The last argument turns exceptions off; broken JSON comes back as a discarded value instead.
  const Json json = Json::parse(manifest_json, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    verdict.code = "the update information could not be read";
    return verdict;
  }
  // The transport's own rules: a version it can compare, an address and a signature.
  const auto version = string_field(json, "version");
  const auto parsed = version ? parse_update_version(*version) : std::nullopt;
  const auto running = parse_update_version(running_version);
  const auto url = string_field(json, "url");
  const auto signature = string_field(json, "signature");
  if (!parsed || !running || !url || !signature) {
    verdict.code = "the update information lacks a version, an address or a signature";
    return verdict;
  }
  // Compared before the program's rules, so a manifest at the running version or below answers
  // UpToDate whatever its channel or platform, and carries no pending update.
  if (!is_newer_version(*parsed, *running)) {
    verdict.kind = ManifestVerdict::Kind::UpToDate;
    return verdict;
  }
  // The program's rules, in order; the first that fails names the rejection.
  auto reject = [&](std::string code) {
    verdict.code = std::move(code);
    return verdict;
  };
  const auto channel = string_field(json, "channel");
  if (!channel || trimmed(*channel) != "stable") return reject("rejected-channel");
  const auto platform = string_field(json, "platform");
  const auto arch = string_field(json, "arch");
  if (!platform || trimmed(*platform) != kUpdatePlatform || !arch || trimmed(*arch) != kUpdateArch) {
    return reject("rejected-platform");
  }
  const std::string version_text = trimmed(*version);
  if (version_text.empty()) return reject("rejected-manifest");
  const auto sha = string_field(json, "sha256");
  if (!sha || !is_hex64(trimmed(*sha))) return reject("rejected-manifest");
  if (version_text != *version || !is_trusted_update_url(*url, host, kPackagePathPrefix, true)) {
    // The transport reports the version as written; a padded one differs from the trimmed text.
    return reject("rejected-manifest");
  }
  // Last, as it is the dearest: a manifest the key did not sign offers nothing, before any download.
  const std::string sha_text = lower(trimmed(*sha));
  // The digest was lowered because the signature covers its text and sha256_hex writes lower case;
  // upper-case digits kept here would fail the later comparison with the package.
  if (!verify_update_signature(public_key, *signature, version_text, sha_text)) return reject("rejected-signature");
  verdict.kind = ManifestVerdict::Kind::Offer;
  verdict.pending = PendingUpdate{OfferedUpdate{*version, *url, *signature}, version_text, sha_text};
  return verdict;
}

// Puts version and hash under one signature, so neither can be exchanged alone. The signer must
// use these exact bytes, final newline included; a change here makes existing signatures fail.
std::string signed_update_message(std::string_view version, std::string_view sha256) {
  return "tovenix-update\nversion:" + std::string(version) + "\nsha256:" + std::string(sha256) + "\n";
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  (void)sodium_ready();
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two digits for each of the 32 bytes and a terminating zero, 65 in all; the conversion to
  // std::string stops at that zero.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// An undecodable key or signature gives the same false as a mismatch. judge_manifest passes the
// digest the manifest claims, the download the one it computed.
bool verify_update_signature(std::string_view public_key_b64, std::string_view signature_b64, std::string_view version,
                             std::string_view sha256) {
  if (!sodium_ready()) return false;
  const auto key = decode_key_bytes(public_key_b64, crypto_sign_PUBLICKEYBYTES);
  const auto signature = decode_key_bytes(signature_b64, crypto_sign_BYTES);
  if (!key || !signature) return false;
  const std::string message = signed_update_message(version, sha256);
  return crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key->data()) == 0;
}

std::chrono::seconds retry_delay(std::uint32_t failures) {
  // Doubles with each failure: 300, 600, 1200, 2400, then 4800 seconds, which the next line cuts
  // to 3600. Capping the exponent at 4 also keeps the shift within the integer's width.
  const auto delay = std::chrono::seconds(300) * (1u << std::min<std::uint32_t>(failures, 4));
  return std::min(delay, std::chrono::seconds(3600));
}

bool is_check_due(const UpdateTimes& times, std::chrono::system_clock::time_point now) {
  using std::chrono::hours;
  if (!times.auto_checks_on) return false;
  auto passed = [&](std::chrono::system_clock::time_point then, std::chrono::seconds wait) {
    const auto elapsed = now - then;
    // A negative span means the clock was set back; it counts as passed, or checks would wait
    // until the clock caught up.
    return elapsed < elapsed.zero() || elapsed >= wait;
  };
  if (times.last_success && !passed(*times.last_success, hours(24))) return false;
  // Both waits must be over. With the last success 30 hours ago, two failures since and an attempt
  // 10 minutes ago, the 1200 seconds are not up and no check is due.
  return !times.last_attempt || passed(*times.last_attempt, retry_delay(times.consecutive_failures));
}

}  // namespace tovenix::settings
