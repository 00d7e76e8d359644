/*
 * Input checks that run before any resource rule. A character scan bounds JSON nesting before
 * nlohmann parses the text, a byte-level check validates UTF-8 and cuts text by code points, and
 * money values are range-checked as doubles.
 */
#include "service/input_rules.h"

#include <cmath>

namespace norvale {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<std::string> parse_request_body(const std::string& text, Json& out) {
  // Checked before parsing, so the parser never receives nesting deeper than the limit.
  if (!json_depth_within(text)) {
    return "请求内容嵌套过深（最多 " + std::to_string(kMaxJsonDepth) + " 层）";
  }
  // Parsing without exceptions marks bad text as discarded instead of throwing.
  out = Json::parse(text, nullptr, false);
  if (out.is_discarded()) return std::string("请求内容不是合法的 JSON");
  if (!out.is_object()) return std::string("请求内容必须是 JSON 对象");
  return std::nullopt;
}

Json parse_json_text(const std::string& text) {
  if (!json_depth_within(text)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

namespace {
// The length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8_sequence(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  // The special leads narrow this range: E0 and F0 refuse overlong forms, ED refuses surrogates,
  // and F4 stops at U+10FFFF. Leads C0, C1 and F5 upward are refused outright below.
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}
}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = utf8_sequence(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_prefix(const std::string& text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    size_t length = utf8_sequence(text, i);
    // An invalid byte advances one byte, so the loop always makes progress.
    i += length == 0 ? 1 : length;
  }
  return text.substr(0, i);
}

std::optional<std::string> money_problem(const Json& value, bool signed_amount) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) return std::string("金额必须是数字");
  const double amount = value.get<double>();
  // NaN and infinity fail isfinite, and the limit applies to both signs.
  if (!std::isfinite(amount) || std::fabs(amount) > kMaxYuan) {
    return std::string("金额超出范围");
  }
  if (!signed_amount && amount < 0) return std::string("金额不能为负数");
  return std::nullopt;
}

}  // namespace norvale
