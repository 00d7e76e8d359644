// The finance ledger's rules beyond the generic collections: who may book what, what a record
// must hold, the operation log, and the money accounts' default account and field checks.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/database.h"

namespace norvale {

using Json = nlohmann::json;

// The default account of a record that names none.
constexpr const char* kCompanyAccount = "company";

// At start: the operation log's table, and the default account when it is absent.
void prepare_finance_store(Database& db);

// A money account's `kind` or `opening` among the given fields that is not acceptable (the
// refusal text), or nothing.
std::optional<std::string> money_account_problem(const Json& fields);
// Why a money account may never be deleted, or nothing.
std::optional<std::string> money_account_delete_problem(const std::string& id);

// Why a finance record cannot be stored (date, kind, amount, item), or nothing.
std::optional<std::string> finance_record_problem(const Json& record);

}  // namespace norvale
