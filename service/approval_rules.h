// Staff applications ("/approvals"): who files, decides and deletes them, what the service
// records itself (the applicant's and the reviewer's login), and the hire's password hash that
// only approvers read and that no decided application keeps.
#pragma once

#include <nlohmann/json.hpp>

#include "service/collection_rules.h"

namespace norvale {

using Json = nlohmann::json;

const CollectionRules& approval_rules();

// Adjusts an application before it is judged and stored: a payload sent as JSON text becomes
// an object (text that is not a JSON object stays as it is), a null payload is left out, and a
// decided application's payload loses `password` and `passwordHash`.
void prepare_approval(Json& record);

}  // namespace norvale
