// What a generic collection (collections.cpp) asks of a family that has rules of its own: who
// may change its records, what a record must hold, and which fields only some readers see.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "service/service.h"

struct sqlite3;

namespace norvale {

struct CollectionRules {
  // Whether the caller may change the family's records. A write that leaves a record exactly
  // as it is stored (and the deletion of an id that is not stored) changes nothing and needs
  // no right, so re-sending a queue is always fine.
  bool (*may_write)(const Service::Call& call);
  const char* no_right;  // the refusal text for callers without it
  // Why a record cannot be stored, or nothing: `whole` for a record being created or replaced,
  // otherwise only the fields given in a change are judged.
  std::optional<std::string> (*problem)(const Json& fields, bool whole);
  // Fields left out of the answers for callers without `may_read_private`.
  std::vector<std::string> private_fields;
  bool (*may_read_private)(const Service::Call& call);

  // Who may read the family at all (nullptr: every signed-in user). Others read an empty list,
  // an empty family in /snapshot, and `no_read` for a single record.
  bool (*may_read)(const Service::Call& call) = nullptr;
  const char* no_read = nullptr;
  // Removes from one record what the caller may not read, beyond `private_fields` (nullptr:
  // nothing more). A stored text that does not contain `redact_marker` is left as it is.
  void (*redact)(const Service::Call& call, Json& record) = nullptr;
  const char* redact_marker = nullptr;
  // When set, decides every write that changes something in place of `may_write`: the stored
  // version (nothing for a new record) against the version the write leaves (nullptr for a
  // deletion). Answers the refusal text, or nothing; it may complete `next` with what the
  // service records itself (who acted), which then counts as what the write leaves.
  std::optional<std::string> (*judge_change)(const Service::Call& call,
                                             const std::optional<Json>& stored,
                                             Json* next) = nullptr;
  // What is wrong with the whole record a write leaves, judged against the other stored records
  // (a record it names must exist), or nothing (nullptr: no such check). Asked after the rights.
  std::optional<std::string> (*stored_problem)(sqlite3* db, const Json& record) = nullptr;
};

// Whether a field holds nothing: absent, null or the empty text.
inline bool holds_nothing(const Json& record, const std::string& key) {
  if (!record.is_object()) return true;
  auto it = record.find(key);
  return it == record.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

// The white space the web UI's trim() cuts: ASCII blanks, no-break and ideographic spaces, the
// other Unicode spaces, line separators, BOM.
inline std::string_view trimmed(std::string_view text) {
  static constexpr std::array<std::string_view, 25> kSpaces = {" ",
                                                               "\t",
                                                               "\n",
                                                               "\v",
                                                               "\f",
                                                               "\r",
                                                               "\xC2\xA0",
                                                               "\xE1\x9A\x80",
                                                               "\xE2\x80\x80",
                                                               "\xE2\x80\x81",
                                                               "\xE2\x80\x82",
                                                               "\xE2\x80\x83",
                                                               "\xE2\x80\x84",
                                                               "\xE2\x80\x85",
                                                               "\xE2\x80\x86",
                                                               "\xE2\x80\x87",
                                                               "\xE2\x80\x88",
                                                               "\xE2\x80\x89",
                                                               "\xE2\x80\x8A",
                                                               "\xE2\x80\xA8",
                                                               "\xE2\x80\xA9",
                                                               "\xE2\x80\xAF",
                                                               "\xE2\x81\x9F",
                                                               "\xE3\x80\x80",
                                                               "\xEF\xBB\xBF"};
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (std::string_view space : kSpaces) {
      if (text.starts_with(space)) text.remove_prefix(space.size()), cut = true;
      if (text.ends_with(space)) text.remove_suffix(space.size()), cut = true;
    }
  }
  return text;
}

// A text without the white space around it, as the web UI's trim() sees it.
inline std::string trim_spaces(const std::string& text) {
  return std::string(trimmed(text));
}

// Whether a text holds nothing but white space, as the web UI's trim() sees it.
inline bool blank(std::string_view text) {
  return trimmed(text).empty();
}

// Whether two versions of a record agree on every field except the given ones; a field that
// is absent, null or empty in both counts as the same.
inline bool same_except(const Json& a, const Json& b,
                        std::initializer_list<std::string_view> allowed) {
  if (!a.is_object() || !b.is_object()) return a == b;
  std::set<std::string> keys;
  for (const auto& [key, _] : a.items()) keys.insert(key);
  for (const auto& [key, _] : b.items()) keys.insert(key);
  for (const auto& key : keys) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    if (holds_nothing(a, key) && holds_nothing(b, key)) continue;
    if (!a.contains(key) || !b.contains(key) || a[key] != b[key]) return false;
  }
  return true;
}

// The acting user's login and display name, as the service records them.
inline std::string login_of(const Service::Call& call) { return text_field(call.user, "username"); }
inline std::string display_name_of(const Service::Call& call) {
  std::string name = text_field(call.user, "name");
  return name.empty() ? login_of(call) : name;
}

}  // namespace norvale
