// The payslips' rules: who reads them (staff:payroll, staff:approve, finance:view), who moves
// them along draft → awaiting approval → approved or rejected → paid → (revoked) draft, what a
// payslip must hold, and a payslip's amounts as the payroll screen reads them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "service/collection_rules.h"

namespace norvale {

using Json = nlohmann::json;

const CollectionRules& payslip_rules();

// Where a payslip stands. Approval has no status of its own: an approved payslip is a "草稿"
// whose `reviewedBy` is set.
enum class SlipState { Draft, Pending, Approved, Rejected, Paid };
SlipState slip_state(const Json& slip);
// The state's label in lists and exports ("草稿", "待审批", "已审批", "已驳回", "已发放").
const char* slip_state_label(SlipState state);

// A payslip's amounts in fen, read as the payroll screen reads them: from an `amounts` object
// when there is one, else from the flat fields (`base` or `baseSalary`, `fullAttendance` or
// `full_attendance`, `overtime`, `deduction`); non-numbers read as 0. `net` is the stored one
// when it is a number other than 0, else base + fullAttendance + overtime − deduction (never
// below 0).
struct SlipFigures {
  std::int64_t base = 0, full_attendance = 0, overtime = 0, deduction = 0, net = 0;
  std::string note;
};
SlipFigures slip_figures(const Json& slip);

}  // namespace norvale
