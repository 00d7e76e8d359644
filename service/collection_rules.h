// What a generic collection (collections.cpp) asks of a family that has rules of its own: who
// may change its records, what a record must hold, and which fields only some readers see.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/service.h"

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
};

}  // namespace norvale
