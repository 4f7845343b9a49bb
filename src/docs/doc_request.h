#pragma once
// Reading and checking a document request, and turning it into the record the document window shows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "docs/doc_state.h"

namespace tovenix::docs {

inline constexpr std::size_t kMaxDocBodyBytes = 4'194'304;

inline constexpr std::string_view kUserAgreement = "user-agreement";
inline constexpr std::string_view kPrivacyPolicy = "privacy-policy";
inline constexpr std::string_view kThirdPartyLicenses = "third-party-licenses";

// The two windows whose pages may open a document; a request must come from the one it names.
inline constexpr std::string_view kSettingsLabel = "settings";
inline constexpr std::string_view kOnboardingLabel = "onboarding";

inline constexpr std::string_view kSourceMismatchError = "document source window does not match the caller";
inline constexpr std::string_view kPathBodyError = "a path or a remote address is not a document body";

// A request as an object (any key order, unknown keys ignored) or as an array of exactly the eight
// values in field order. Missing id/from, a value of the wrong type or a wrong array length fail.
Result<DocRequest> read_doc_request(const nlohmann::json& value);

// Whether a body is one bare token that names a path or a remote address rather than text.
bool is_path_or_address_body(std::string_view body);

// Checks id, source, caller and body in that order; the error is the first that fails.
Status check_doc_request(const DocRequest& request, std::string_view caller_label);

// The longest prefix of at most `limit` bytes that ends on a UTF-8 character boundary.
std::string cut_on_utf8_boundary(std::string text, std::size_t limit);

// Reads the licence file; none when it cannot be found or read as UTF-8 text.
using LicenceReader = std::function<std::optional<std::string>()>;

DocRecord build_doc_record(const DocRequest& request, const LicenceReader& read_licences);

// `doc_read`'s answer: the record as a JSON object in field order, or null.
std::string doc_record_json(const std::optional<DocRecord>& record);

}  // namespace tovenix::docs
