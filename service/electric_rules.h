// Prepaid electricity on the data service: who may write meters, readings, bills and balance
// entries, what each must hold, and a meter's balance as the sum of its entries.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/collection_rules.h"

namespace norvale {

using Json = nlohmann::json;

// Where the balance entries are kept (a collection without a resource of its own).
constexpr const char* kBalanceEntries = "balance-entries";

const CollectionRules& meter_rules();
const CollectionRules& reading_rules();
const CollectionRules& bill_rules();

// Whether the caller may move a meter's balance at all (electric:read or electric:pay), and the
// refusal when not.
bool may_move_balance(const Service::Call& call);
extern const char* const kNoReadingRight;

// Every meter's balance, in yuan to the fen: its opening balance plus the amounts of its
// entries among `entries` (the stored balance entries, read once by the caller, who answers
// them too). Every meter has a key.
Json electric_balances(sqlite3* db, const std::vector<Json>& entries);
// One meter's balance, as above, in one pass over the stored entries.
Json meter_balance(sqlite3* db, const std::string& meter);

// The balance entries of a push in the groups they are judged in, in the order given: a
// revocation (the top-up marked `revokedAt` and the movements that name it in `revokes`) is one
// group, every other entry is a group of its own.
std::vector<Json> balance_entry_groups(const Json& entries);

// Judges a group of balance entries as a whole against the stored ones and the caller's rights,
// and stores it: an id already stored changes nothing, except that a stored top-up may get its
// `revokedAt`. Answers why nothing of the group was stored, or nothing.
std::optional<std::string> store_balance_entries(sqlite3* db, const Service::Call& call,
                                                 const Json& group);

}  // namespace norvale
