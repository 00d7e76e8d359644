// The settings shared across a venue's PCs. Every PC copies what /sync/pull answers into its
// local storage at start, so only keys that mean the same on every PC may travel: the session
// (norvale.auth.*), the service address (norvale.api.base), the assistant's folder
// (norvale.assistant.workdir) and the *.overrides queues are per PC and never shared.
#include "service/shared_settings.h"

#include <set>
#include <string>

#include "service/database.h"

namespace norvale::shared_settings {
namespace {

// The keys shared across PCs: display preferences that are the same on every PC. Adding a
// shared setting is one line here (and one in service/README.md).
const std::set<std::string> kSharedKeys = {
    "norvale.prefs.columns",  // the columns shown in the lists
    "norvale.theme",          // the colour theme
};

}  // namespace

Json push(sqlite3* db, const Json& data, bool may_configure) {
  Json ignored = Json::array();
  Json refused = Json::array();
  int stored = 0;
  int removed = 0;
  for (const auto& [key, value] : data.items()) {
    if (!may_configure || !kSharedKeys.count(key)) {
      ignored.push_back(key);
      continue;
    }
    if (value.is_null()) {
      Statement st(db, "DELETE FROM shared_entries WHERE key = ?1");
      st.bind(1, key);
      st.run();
      removed += sqlite3_changes(db) > 0;
      continue;
    }
    std::string text = value.dump();
    if (text.size() > kMaxValueBytes) {
      refused.push_back(key);
      continue;
    }
    Statement st(db,
                 "INSERT INTO shared_entries (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    st.bind(1, key).bind(2, text);
    st.run();
    ++stored;
  }
  return {{"stored", stored}, {"removed", removed}, {"ignored", ignored}, {"refused", refused}};
}

Json pull(sqlite3* db) {
  Json data = Json::object();
  Statement st(db, "SELECT key, value FROM shared_entries ORDER BY key");
  while (st.step()) {
    std::string key = st.text(0);
    if (!kSharedKeys.count(key)) continue;
    Json value = Json::parse(st.text(1), nullptr, false);
    if (!value.is_discarded()) data[key] = value;
  }
  return data;
}

}  // namespace norvale::shared_settings
