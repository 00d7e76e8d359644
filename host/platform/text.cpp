/*
 * Validates, repairs and trims UTF-8 by hand. decode_one recognises one well-formed sequence and
 * returns its length, and each UTF-8 function walks the text with it. utf8_lossy uses
 * invalid_length to decide how many bytes one U+FFFD stands for, and trim_whitespace decodes from
 * both ends and stops at the first ill-formed or non-space sequence. parse_unsigned checks
 * overflow against the caller's limit.
 */
#include "host/platform/text.h"

#include <cstdint>

namespace norvale {
namespace {

// Decodes one well-formed UTF-8 sequence at `pos`; answers its length (0 when ill-formed).
size_t decode_one(std::string_view s, size_t pos, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    // Each lead form gives the length, the payload bits and the least code point that needs that
    // length; C3 A9 gives cp 0x03, then (0x03 << 6) | 0x29 = 0xE9 with len 2.
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlongs (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and UTF-16
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Length of the longest prefix of an ill-formed sequence, as replacement decoders count it:
// the lead byte plus the continuation bytes that could still have belonged to it.
size_t invalid_length(std::string_view s, size_t pos) {
  const unsigned char b0 = static_cast<unsigned char>(s[pos]);
  size_t want = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // The bounds narrow the second byte to what a valid sequence allows: A0..BF after E0, 80..9F
  // after ED, 90..BF after F0, 80..8F after F4; C0, C1, F5..FF and lone continuation bytes take
  // nothing more.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    want = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    want = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    want = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  size_t n = 1;
  // E2 82 41 gives 2, so one U+FFFD covers E2 82 and 41 is kept; E0 80 gives 1 because 80 is below
  // A0. The result is at least 1, so the caller always advances.
  for (size_t i = 0; i < want && pos + n < s.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(s[pos + n]);
    if (b < lo || b > hi) break;
    lo = 0x80, hi = 0xBF;
    ++n;
  }
  return n;
}

bool is_unicode_space(char32_t c) {
  // The code points of Unicode's White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  char32_t cp;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t len = decode_one(bytes, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t len = decode_one(bytes, pos, cp);
    if (len > 0) {
      out.append(bytes.substr(pos, len));
      pos += len;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += invalid_length(bytes, pos);
    }
  }
  return out;
}

std::string_view trim_whitespace(std::string_view text) {
  char32_t cp;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t len = decode_one(text, begin, cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence (at most four bytes).
    size_t start = end - 1;
    // Backs up over at most three continuation bytes, never into the trimmed head; a sequence not
    // ending exactly at end means an ill-formed tail and stops trimming. With C2 A0 last, start
    // lands on C2, len 2 matches, and the no-break space is dropped.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const size_t len = decode_one(text, start, cp);
    if (len != end - start || !is_unicode_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool parse_unsigned(std::string_view text, unsigned long long max, unsigned long long& out) {
  // A lone "+" becomes empty and fails; a "-" fails the digit test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Checked before multiplying: with max 255, after 25 the digit 6 fails since (255 - 6) / 10 =
    // 24 < 25, while 5 passes since (255 - 5) / 10 = 25. out is written only on success.
    if (digit > max || value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

}  // namespace norvale
