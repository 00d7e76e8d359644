// What the service accepts from a client before any rule of a resource looks at it: JSON no
// deeper than a fixed limit, text that is valid UTF-8 and cut by characters, money amounts that
// are finite numbers of a sensible size.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects a request body (or a JSON text inside one) may
// have. The web UI's records are a few levels deep.
constexpr int kMaxJsonDepth = 64;
// The largest amount of money, in yuan, either way, that a record may hold: far above any
// venue's figure, and far enough below the largest double that no sum reaches infinity.
constexpr double kMaxYuan = 1e12;

// Whether the arrays and objects of a JSON text nest no deeper than `limit` (strings and their
// escapes skipped; the text need not be valid JSON).
bool json_depth_within(std::string_view text, int limit = kMaxJsonDepth);

// A request body as an object: nothing when it is; otherwise the Chinese reason for a 400
// answer ("not JSON", "nested too deep", "not an object"). Nothing is parsed when too deep.
std::optional<std::string> parse_request_body(const std::string& text, Json& out);

// A JSON text held inside a record (a string field that carries JSON): discarded when it is
// not JSON or nests deeper than the limit.
Json parse_json_text(const std::string& text);

bool is_valid_utf8(std::string_view text);
// The first `count` characters (UTF-8 code points) of a text; never cuts inside a character.
// Invalid bytes count as one character each.
std::string utf8_prefix(const std::string& text, size_t count);

// Why a money field's value cannot be stored, or nothing: it must be a number (null counts as
// absent), finite, at most kMaxYuan either way, and not below 0 unless `signed_amount`.
std::optional<std::string> money_problem(const Json& value, bool signed_amount);

}  // namespace norvale
