// The staff archive's rules: who may change employees (staff:manage, or staff:approve — approved
// applications change the archive from the approver's client), what an employee must hold, and
// the identity-card number that only those may read.
#pragma once

#include "service/collection_rules.h"

namespace norvale {

const CollectionRules& employee_rules();

}  // namespace norvale
