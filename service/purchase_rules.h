// Purchasing and receivables on the data service: who may write purchase orders (by the step
// of their life cycle: draft, stock-in, settlement, cancellation), suppliers and receivables,
// and what each must hold.
#pragma once

#include <nlohmann/json.hpp>

#include "service/collection_rules.h"

namespace norvale {

using Json = nlohmann::json;

const CollectionRules& purchase_rules();
const CollectionRules& supplier_rules();
const CollectionRules& receivable_rules();

// Whether an order is cancelled ("已取消"): a cancelled order no longer keeps its supplier.
bool purchase_cancelled(const Json& order);

}  // namespace norvale
