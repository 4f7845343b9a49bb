// What the program trusts of the update host: addresses, versions, manifests, signatures, the schedule.

#include <gtest/gtest.h>

#include "settings/update_rules.h"
#include "update_support.h"

namespace tovenix::settings {
namespace {

using testing::kHost;

// Checks the update rules as plain functions: addresses, versions, keys and times are passed in,
// so no service, network or real clock is involved. The address, version and signature rules are
// tried one by one and then together through the manifest verdict, which names the rule that
// failed. Most tables start from a valid value and change one thing, so a failing row points at
// one rule. The schedule test moves a single record through time, so its steps depend on their
// order.
TEST(UpdateRules, TrustsOnlyTheUpdateHostOverHttps) {
  const std::string prefix(kPackagePathPrefix);
  struct Case {
    std::string url;
    bool trusted;
  };
  // The host is compared without regard to case. A port, user name, query, fragment, dot segment,
  // percent escape or empty segment is enough to refuse an address, and so is the bare prefix,
  // which names no file.
  const Case cases[] = {
      {"https://updates.test" + prefix + "tovenix-0.4.0.sh", true},
      {"https://UPDATES.test" + prefix + "a.sh", true},
      {"http://updates.test" + prefix + "a.sh", false},
      {"https://updates.test:8443" + prefix + "a.sh", false},
      {"https://user@updates.test" + prefix + "a.sh", false},
      {"https://updates.test.evil" + prefix + "a.sh", false},
      {"https://updates.test" + prefix + "a.sh?x=1", false},
      {"https://updates.test" + prefix + "a.sh#top", false},
      {"https://updates.test" + prefix + "../../../etc/a.sh", false},
      {"https://updates.test" + prefix + "%2e%2e/a.sh", false},
      {"https://updates.test" + prefix + "sub//a.sh", false},
      {"https://updates.test/updates/stable/windows/x86_64/a.sh", false},
      {"https://updates.test" + prefix, false},
  };
  // The last argument is true for the package prefix, which a file name must follow, and false for
  // the manifest's fixed path.
  for (const Case& c : cases) EXPECT_EQ(is_trusted_update_url(c.url, kHost, kPackagePathPrefix, true), c.trusted) << c.url;
  EXPECT_TRUE(is_trusted_update_url(testing::manifest_url(), kHost, kManifestPath, false));
  // A blank key gives no update source at all, while spaces around a real key are accepted.
  EXPECT_FALSE(build_update_source(kHost, "  "));
  EXPECT_EQ(build_update_source(kHost, " key ")->manifest_url, testing::manifest_url());
}

TEST(UpdateRules, VersionsCompareByNumbersThenPreRelease) {
  struct Case {
    const char* candidate;
    const char* running;
    bool newer;
  };
  // A release is newer than its own pre-release, but two pre-releases of one version are not
  // ranked, so rc.2 is no update for rc.1. Build text is ignored, a missing third number counts as
  // 0, and 10 beats 9 because parts are compared as numbers.
  const Case cases[] = {
      {"1.4.0", "1.4.0-rc.1", true}, {"1.4.0-rc.2", "1.4.0-rc.1", false}, {"1.4.0+build.7", "1.4.0", false},
      {"1.2", "1.2.0", false},       {"1.10.0", "1.9.9", true},          {"0.3.0", "0.4.0", false},
      {"18446744073709551615", "1", true},
  };
  for (const Case& c : cases) {
    auto a = parse_update_version(c.candidate), b = parse_update_version(c.running);
    ASSERT_TRUE(a && b) << c.candidate;
    EXPECT_EQ(is_newer_version(*a, *b), c.newer) << c.candidate << " vs " << c.running;
  }
  // The long number is one more than a 64-bit unsigned integer can hold, so it must be refused and
  // not wrap to 0. The largest that fits is accepted in the table above.
  for (const char* bad : {"", " ", "-rc", "1..2", "1.x", "18446744073709551616", "1.-2", "+1.2"}) {
    EXPECT_FALSE(parse_update_version(bad)) << bad;
  }
}

TEST(UpdateRules, ManifestRulesInOrder) {
  testing::SigningKey key, other;
  const std::string package = testing::marker_installer();
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    const char* code;  // empty: offered
  };
  // Each change is made after signing, so the signature still covers the original version and
  // package unless the row replaces it. A digest of 63 characters, or one with a "g", fails as a
  // malformed manifest; a well-formed digest of another package passes that step and fails at the
  // signature.
  const Case cases[] = {
      {"good", [](auto&) {}, ""},
      {"channel padded", [](auto& m) { m["channel"] = " stable "; }, ""},
      {"sha in capitals", [](auto& m) { m["sha256"] = [s = m["sha256"].template get<std::string>()]() mutable {
         for (char& c : s) c = static_cast<char>(std::toupper(c));
         return s;
       }(); }, ""},
      {"channel case", [](auto& m) { m["channel"] = "Stable"; }, "rejected-channel"},
      {"channel not text", [](auto& m) { m["channel"] = 1; }, "rejected-channel"},
      {"platform", [](auto& m) { m["platform"] = "windows"; }, "rejected-platform"},
      {"arch", [](auto& m) { m["arch"] = "aarch64"; }, "rejected-platform"},
      {"short sha", [](auto& m) { m["sha256"] = std::string(63, 'a'); }, "rejected-manifest"},
      {"sha beyond f", [](auto& m) { m["sha256"] = std::string(63, 'a') + "g"; }, "rejected-manifest"},
      {"http package", [](auto& m) { m["url"] = "http://updates.test/updates/stable/linux/x86_64/a.sh"; }, "rejected-manifest"},
      {"path trick", [](auto& m) { m["url"] = testing::package_url("../../../../home/u/.bashrc"); }, "rejected-manifest"},
      {"other host", [](auto& m) { m["url"] = "https://evil.test/updates/stable/linux/x86_64/a.sh"; }, "rejected-manifest"},
      {"padded version", [](auto& m) { m["version"] = " 0.4.0"; }, "rejected-manifest"},
      {"signed by another key", [&](auto& m) { m["signature"] = other.sign("0.4.0", package); }, "rejected-signature"},
      {"signed for another version", [&](auto& m) { m["signature"] = key.sign("0.4.1", package); }, "rejected-signature"},
      {"sha256 of another package", [](auto& m) { m["sha256"] = sha256_hex("other"); }, "rejected-signature"},
      {"signature not base64", [](auto& m) { m["signature"] = "%%%"; }, "rejected-signature"},
  };
  for (const Case& c : cases) {
    // A new manifest for every row keeps one row's change out of the next.
    nlohmann::json manifest = testing::make_manifest(key, "0.4.0", package);
    c.change(manifest);
    const ManifestVerdict verdict = judge_manifest(manifest.dump(), "0.3.0", kHost, key.public_b64());
    if (*c.code) {
      EXPECT_EQ(verdict.kind, ManifestVerdict::Kind::Rejected) << c.name;
      EXPECT_EQ(verdict.code, c.code) << c.name;
    } else {
      ASSERT_EQ(verdict.kind, ManifestVerdict::Kind::Offer) << c.name << " " << verdict.code;
      // This also covers the row with capitals: the digest handed on is in lower case again, ready
      // to be compared with a computed one.
      EXPECT_EQ(verdict.pending.sha256, sha256_hex(package)) << c.name;
    }
  }
  // A version that is not newer is no offer at all; a manifest that is no object is a failure.
  EXPECT_EQ(judge_manifest(testing::make_manifest(key, "0.2.9", package).dump(), "0.3.0", kHost, key.public_b64()).kind,
            ManifestVerdict::Kind::UpToDate);
  // Valid JSON is not enough: an array is rejected before any field is read.
  EXPECT_EQ(judge_manifest("[1]", "0.3.0", kHost, key.public_b64()).kind, ManifestVerdict::Kind::Rejected);
}

TEST(UpdateRules, SignatureIsBoundToPackageAndVersion) {
  testing::SigningKey key, other;
  const std::string package = "#!/bin/sh\ntrue\n";
  const std::string sha = sha256_hex(package);
  const std::string signature = key.sign("0.4.0", package);
  EXPECT_TRUE(verify_update_signature(key.public_b64(), signature, "0.4.0", sha));
  EXPECT_FALSE(verify_update_signature(key.public_b64(), signature, "0.4.1", sha));
  // One added space gives another digest, so the signature no longer fits.
  EXPECT_FALSE(verify_update_signature(key.public_b64(), signature, "0.4.0", sha256_hex(package + " ")));
  EXPECT_FALSE(verify_update_signature(other.public_b64(), signature, "0.4.0", sha));
  EXPECT_FALSE(verify_update_signature(key.public_b64(), "not base64!", "0.4.0", sha));
  // Four base64 characters carry three bytes, so the rest still decodes but has the wrong length.
  EXPECT_FALSE(verify_update_signature(key.public_b64(), signature.substr(4), "0.4.0", sha));  // too short
  // White space between the characters is allowed; the text must still be canonical.
  std::string broken = key.public_b64();
  broken.insert(20, "\n ");
  EXPECT_TRUE(verify_update_signature(broken, signature, "0.4.0", sha));
  // Characters added behind a complete signature are refused, not ignored.
  EXPECT_FALSE(verify_update_signature(key.public_b64(), signature + "AAAA", "0.4.0", sha));
  // The known SHA-256 of empty input fixes both the algorithm and the lower-case hex form.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(UpdateSchedule, DailyAfterSuccessAndBackingOffAfterFailures) {
  using namespace std::chrono;
  // A fixed instant lets the limits below be tested to the second.
  const system_clock::time_point t0 = system_clock::time_point{} + hours(24 * 365 * 50);
  UpdateTimes times;
  EXPECT_FALSE(is_check_due(times, t0));  // automatic checks off
  times.auto_checks_on = true;
  EXPECT_TRUE(is_check_due(times, t0));  // first pass
  EXPECT_EQ(retry_delay(0), seconds(300));
  // The delay doubles with each failure: 300 * 2 * 2 * 2 = 2400 seconds. A fourth failure would
  // give 4800 and is cut to 3600, and the largest count must reach the same cap without
  // overflowing.
  EXPECT_EQ(retry_delay(3), seconds(2400));
  EXPECT_EQ(retry_delay(4), seconds(3600));
  EXPECT_EQ(retry_delay(UINT32_MAX), seconds(3600));
  times.last_attempt = t0;
  times.consecutive_failures = 3;
  EXPECT_FALSE(is_check_due(times, t0 + seconds(2399)));
  // The limit itself counts as due: 2399 seconds after the attempt is too early, 2400 is enough.
  EXPECT_TRUE(is_check_due(times, t0 + seconds(2400)));
  times.last_success = t0;
  // With no failures left, the daily interval after the last success applies in place of the retry
  // delay.
  times.consecutive_failures = 0;
  EXPECT_FALSE(is_check_due(times, t0 + hours(23)));
  EXPECT_TRUE(is_check_due(times, t0 + hours(24)));
  // A clock set back does not hold the checks off until it catches up.
  EXPECT_TRUE(is_check_due(times, t0 - hours(1)));
}

}  // namespace
}  // namespace tovenix::settings
