// The settings shared across a venue's PCs (/sync/push, /sync/pull): which local-storage keys
// travel, how large a value may be, and who may change them.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <nlohmann/json.hpp>

namespace norvale::shared_settings {

using Json = nlohmann::json;

// The largest value (as JSON text) one key may hold.
constexpr std::size_t kMaxValueBytes = 16 * 1024;

// Stores the pushed keys that are shared and removes those pushed as null, within the caller's
// transaction. `may_configure`: the caller holds system:config; without it nothing is stored.
// The answer's fields: stored, removed, ignored (keys that are not shared, or all keys of a
// caller without the right) and refused (values over the size cap).
Json push(sqlite3* db, const Json& data, bool may_configure);

// The stored shared keys; entries of keys that are no longer shared stay out.
Json pull(sqlite3* db);

}  // namespace norvale::shared_settings
