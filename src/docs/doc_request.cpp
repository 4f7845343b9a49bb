/*
 * Turns a JSON document request into a checked record and writes that record back out as JSON.
 * read_doc_request settles only the form of the input, check_doc_request then decides whether the
 * id, source and body are acceptable, and build_doc_record fills in defaults and the body. The
 * builder does not repeat the checks, so they have to run before it. No state is kept between
 * calls; the licence text comes in through a reader the caller supplies.
 */
#include "docs/doc_request.h"

#include <array>
#include <nlohmann/json.hpp>

#include "base/text.h"

namespace tovenix::docs {
namespace {

using nlohmann::json;

// The positions matter: id and from come first as the two required fields, and read_doc_request
// reaches the other six by adding 2 to its own index.
constexpr std::array<std::string_view, 8> kFieldOrder = {"id",      "from",      "title", "lang",
                                                         "region", "version", "effective", "body"};

// Three outcomes: a failure for a wrong type, an empty optional for null, or the string untouched.
// An empty string still counts as given here.
Result<std::optional<std::string>> optional_text(const json& value, std::string_view key) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return fail("`" + std::string(key) + "` must be a string or null");
  return std::optional<std::string>(value.get<std::string>());
}

// A null pointer stands for an absent key, which gets its own message; a JSON null is present and
// fails as not being a string.
Result<std::string> required_text(const json* value, std::string_view key) {
  if (!value) return fail("missing field `" + std::string(key) + "`");
  if (!value->is_string()) return fail("`" + std::string(key) + "` must be a string");
  return value->get<std::string>();
}

// The eight values in field order; a missing key of an object reads as null.
Result<std::array<const json*, 8>> field_values(const json& value) {
  // Static because the returned array may point at it after this function ends. The other pointers
  // lead into `value`, which must outlive their use.
  static const json null_value;
  std::array<const json*, 8> values{};
  if (value.is_array()) {
    if (value.size() != kFieldOrder.size()) return fail("a document request array holds exactly 8 values");
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = &value[i];
    return values;
  }
  if (!value.is_object()) return fail("a document request is an object or an array");
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto found = value.find(std::string(kFieldOrder[i]));
    // For the first two keys absence stays visible as nullptr, so required_text can report it;
    // from index 2 on, absence becomes null.
    values[i] = found == value.end() ? (i < 2 ? nullptr : &null_value) : &*found;
  }
  return values;
}

// Text that is only white space counts as not given, so "  en " gives "en" and "   " gives none.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Any id other than the first two gets the licence title, which relies on the id having been
// checked.
std::string default_title(std::string_view id) {
  if (id == kUserAgreement) return "User Agreement";
  if (id == kPrivacyPolicy) return "Privacy Policy";
  return "Third-party licenses";
}

bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Decoding whole characters finds white space beyond ASCII too. Bytes that do not decode are
    // stepped over and never count as white space.
    Decoded d = decode_at(text, pos);
    if (d.valid && is_white_space(d.value)) return true;
    pos += d.length;
  }
  return false;
}

}  // namespace

Result<DocRequest> read_doc_request(const json& value) {
  auto values = field_values(value);
  if (!values) return fail(values.error());
  DocRequest request;
  auto id = required_text((*values)[0], "id");
  if (!id) return fail(id.error());
  auto from = required_text((*values)[1], "from");
  if (!from) return fail(from.error());
  request.id = std::move(*id);
  request.from = std::move(*from);
  // Must keep the order of kFieldOrder from index 2: here entry 3 is version, read from value 5.
  std::array<std::optional<std::string>*, 6> optional_fields = {&request.title,   &request.lang,      &request.region,
                                                                &request.version, &request.effective, &request.body};
  for (std::size_t i = 0; i < optional_fields.size(); ++i) {
    auto text = optional_text(*(*values)[i + 2], kFieldOrder[i + 2]);
    if (!text) return fail(text.error());
    *optional_fields[i] = std::move(*text);
  }
  return request;
}

bool is_path_or_address_body(std::string_view body) {
  std::string_view token = trim_white_space(body);
  // White space inside means prose: "/ is a slash" passes as text, while "/tmp/a" goes on to the
  // tests below.
  if (token.empty() || has_white_space(token)) return false;
  const std::string lower = ascii_lower(token.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("file://")) return true;
  if (token.front() == '/' || token.front() == '~') return true;
  if (token.starts_with("\\\\")) return true;
  // A letter and a colon read as a drive, so "C:" matches, and so does any single token such as
  // "a:b".
  return token.size() >= 2 && is_ascii_letter(static_cast<unsigned char>(token[0])) && token[1] == ':';
}

Status check_doc_request(const DocRequest& request, std::string_view caller_label) {
  const std::string_view id = request.id;
  if (id != kUserAgreement && id != kPrivacyPolicy && id != kThirdPartyLicenses) {
    return fail("unknown document id: " + request.id);
  }
  if (request.from != kSettingsLabel && request.from != kOnboardingLabel) {
    return fail("unknown document source: " + request.from);
  }
  // The source is already known to be one of the two labels, so a caller with any other label
  // fails here.
  if (request.from != caller_label) return fail(std::string(kSourceMismatchError));
  if (request.body && is_path_or_address_body(*request.body)) return fail(std::string(kPathBodyError));
  return {};
}

// With limit 2, "aé" (bytes 61 C3 A9) has a continuation byte at index 2, so the end steps back to
// 1 and "a" is left.
std::string cut_on_utf8_boundary(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Step back over continuation bytes (10xxxxxx) to the start of the character that crosses the limit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

DocRecord build_doc_record(const DocRequest& request, const LicenceReader& read_licences) {
  // Filled by position, so the order must follow DocRecord's members. Title and lang are trimmed
  // and given defaults; region, version and effective are passed on as they came.
  DocRecord record{request.id, request.from, trimmed_or_none(request.title).value_or(default_title(request.id)),
                   trimmed_or_none(request.lang).value_or("en"), request.region, request.version, request.effective,
                   std::nullopt, false};
  // A body in the request takes precedence over the licence file. If it is blank the record has no
  // body, and the file is not read in its place.
  if (request.body) {
    record.body = trimmed_or_none(request.body);
  } else if (request.id == kThirdPartyLicenses && read_licences) {
    // The licence file is shown as it stands, blank lines at either end included.
    record.body = read_licences();
  }
  if (record.body) record.body = cut_on_utf8_boundary(std::move(*record.body), kMaxDocBodyBytes);
  // Ready means that there is a body, even an empty one from the licence reader.
  record.ready = record.body.has_value();
  return record;
}

// The ordered JSON type keeps the keys as inserted, where the plain one would sort them. Fields
// not given are written as null rather than left out, and invalid UTF-8 is replaced instead of
// making dump throw.
std::string doc_record_json(const std::optional<DocRecord>& record) {
  using ordered = nlohmann::ordered_json;
  if (!record) return "null";
  auto text_or_null = [](const std::optional<std::string>& text) { return text ? ordered(*text) : ordered(nullptr); };
  ordered out = ordered::object();
  out["id"] = record->id;
  out["from"] = record->from;
  out["title"] = record->title;
  out["lang"] = record->lang;
  out["region"] = text_or_null(record->region);
  out["version"] = text_or_null(record->version);
  out["effective"] = text_or_null(record->effective);
  out["ready"] = record->ready;
  out["body"] = text_or_null(record->body);
  return out.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

}  // namespace tovenix::docs
