// Payslips, judged against the token's user one write at a time:
//
//   draft ──submit──▶ awaiting approval ──approve──▶ approved ──pay──▶ paid ──revoke──▶ draft
//                          └──────reject──▶ rejected ──submit──┘
//
// - Every write needs staff:payroll, except the approval step: a stored "待审批" payslip
//   becoming approved ("草稿" with `reviewedBy`) or "已驳回" with nothing changed but status,
//   `reviewedBy`, `reviewedAt` and `rejectReason`. That step needs staff:approve (a store
//   manager approves without staff:payroll; a payroll clerk without staff:approve cannot approve
//   their own payslips), and the service records the approver's display name in `reviewedBy`.
// - Outside that step nobody writes a review: a write may keep the stored `reviewedBy`,
//   `reviewedAt` and `rejectReason` or clear them, never set new ones; and a payslip stays
//   approved only as it was approved (its note aside).
// - "已发放" is stored only over an approved payslip, with nothing changed but status, `paidBy`
//   (the payer's display name, recorded by the service), `paidAt`, `accountId` and
//   `financeRecordId`.
// - A paid payslip changes only by the revocation: back to "草稿" with the pay, review and
//   submission fields empty and everything else as it was. Any other change, and its deletion,
//   is refused: "已发放的工资单不能修改".
// - Reading needs staff:payroll, staff:approve or finance:view (the payables list).
#include "service/payroll_rules.h"

#include <array>
#include <cmath>

#include "service/input_rules.h"
#include "service/money_dates.h"

namespace norvale {

namespace {

constexpr const char* kNoRight = "没有编辑工资表的权限";
constexpr const char* kNoApproveRight = "没有审批工资单的权限";
constexpr const char* kPaidLocked = "已发放的工资单不能修改";
constexpr const char* kReviewByApprover = "审批结果只能由审批人填写";
constexpr const char* kApprovedLocked = "已审批的工资单不能直接修改，请重新提交审批";
constexpr const char* kPayNeedsApproval = "工资单需先审批通过才能发放";
constexpr const char* kPayChangesNothingElse = "发放工资时不能修改工资单的其他内容";

constexpr const char* kDraft = "草稿";
constexpr const char* kPending = "待审批";
constexpr const char* kRejected = "已驳回";
constexpr const char* kPaid = "已发放";

// The fields the approval step writes, the payment writes, and the revocation empties.
constexpr std::array<const char*, 3> kReviewFields = {"reviewedBy", "reviewedAt", "rejectReason"};
constexpr std::array<const char*, 8> kRevokedFields = {
    "paidBy", "paidAt", "accountId", "financeRecordId",
    "reviewedBy", "reviewedAt", "submittedBy", "submittedAt"};

// The flat amounts of the wire form and those of an `amounts` object: any sign.
constexpr std::array<const char*, 4> kAmountFields = {"base", "fullAttendance", "overtime",
                                                      "deduction"};

bool may_read(const Service::Call& call) {
  return call.can("staff:payroll") || call.can("staff:approve") || call.can("finance:view");
}

bool may_edit(const Service::Call& call) { return call.can("staff:payroll"); }

std::optional<std::string> money_field_problem(const Json& holder, const char* field,
                                               bool signed_amount) {
  if (!holder.is_object()) return std::nullopt;
  auto it = holder.find(field);
  if (it == holder.end()) return std::nullopt;
  if (auto problem = money_problem(*it, signed_amount)) return std::string(field) + ": " + *problem;
  return std::nullopt;
}

// Status one of the four, month written YYYY-MM, amounts finite numbers of a sensible size,
// `net` at least 0 with at most two decimals; whenever the field is given.
std::optional<std::string> payslip_problem(const Json& fields, bool /*whole*/) {
  if (!fields.is_object()) return "工资单必须是对象";
  if (auto it = fields.find("status"); it != fields.end() && !it->is_null()) {
    const std::string status = it->is_string() ? it->get<std::string>() : "";
    if (status != kDraft && status != kPending && status != kRejected && status != kPaid) {
      return "工资单状态不正确";
    }
  }
  if (auto it = fields.find("month"); it != fields.end() && !it->is_null()) {
    const std::string month = it->is_string() ? it->get<std::string>() : "";
    if (month_text(month) != month) return "月份格式不正确";
  }
  for (const char* field : kAmountFields) {
    if (auto problem = money_field_problem(fields, field, true)) return problem;
    if (auto amounts = fields.find("amounts"); amounts != fields.end()) {
      if (auto problem = money_field_problem(*amounts, field, true)) return problem;
    }
  }
  if (auto problem = money_field_problem(fields, "net", false)) return problem;
  if (auto net = fields.find("net"); net != fields.end() && net->is_number()) {
    if (!exact_fen(net->get<double>())) return "net: 金额最多两位小数";
  }
  return std::nullopt;
}

template <size_t N>
bool all_empty(const Json& slip, const std::array<const char*, N>& fields) {
  for (const char* field : fields) {
    if (!holds_nothing(slip, field)) return false;
  }
  return true;
}

// Whether a review field holds something the stored version does not (a new review).
bool writes_review(const std::optional<Json>& stored, const Json& next) {
  for (const char* field : kReviewFields) {
    if (holds_nothing(next, field)) continue;
    if (!stored || holds_nothing(*stored, field) || stored->at(field) != next.at(field)) return true;
  }
  return false;
}

std::optional<std::string> judge_payslip(const Service::Call& call,
                                         const std::optional<Json>& stored, Json* next) {
  const bool payroll = may_edit(call);
  const SlipState before = stored ? slip_state(*stored) : SlipState::Draft;
  if (!next) {
    if (before == SlipState::Paid) return kPaidLocked;
    return payroll ? std::nullopt : std::optional<std::string>(kNoRight);
  }
  Json& slip = *next;
  const SlipState after = slip_state(slip);

  if (stored && before == SlipState::Paid) {
    const bool revocation = after == SlipState::Draft && text_field(slip, "status") == kDraft &&
                            all_empty(slip, kRevokedFields) &&
                            same_except(*stored, slip,
                                        {"status", "paidBy", "paidAt", "accountId",
                                         "financeRecordId", "reviewedBy", "reviewedAt",
                                         "submittedBy", "submittedAt"});
    if (!revocation) return kPaidLocked;
    return payroll ? std::nullopt : std::optional<std::string>(kNoRight);
  }

  if (stored && before == SlipState::Pending &&
      (after == SlipState::Approved || after == SlipState::Rejected) &&
      same_except(*stored, slip, {"status", "reviewedBy", "reviewedAt", "rejectReason"})) {
    if (!call.can("staff:approve")) return kNoApproveRight;
    slip["reviewedBy"] = display_name_of(call);
    return std::nullopt;
  }

  if (!payroll) return kNoRight;

  if (after == SlipState::Paid) {
    if (!stored || before != SlipState::Approved) return kPayNeedsApproval;
    if (!same_except(*stored, slip,
                     {"status", "paidBy", "paidAt", "accountId", "financeRecordId"})) {
      return kPayChangesNothingElse;
    }
    slip["paidBy"] = display_name_of(call);
    return std::nullopt;
  }

  if (writes_review(stored, slip)) return kReviewByApprover;
  if (after == SlipState::Approved) {
    if (!stored || before != SlipState::Approved) return kReviewByApprover;
    if (!same_except(*stored, slip, {"note"})) return kApprovedLocked;
  }
  return std::nullopt;
}

std::int64_t fen_of(const Json& holder, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = holder.find(key);
    if (it != holder.end() && it->is_number()) return rounded_fen(it->get<double>()).value_or(0);
  }
  return 0;
}

}  // namespace

SlipState slip_state(const Json& slip) {
  const std::string status = text_field(slip, "status", kDraft);
  if (status == kPaid) return SlipState::Paid;
  if (status == kPending) return SlipState::Pending;
  if (status == kRejected) return SlipState::Rejected;
  return holds_nothing(slip, "reviewedBy") ? SlipState::Draft : SlipState::Approved;
}

const char* slip_state_label(SlipState state) {
  switch (state) {
    case SlipState::Pending:
      return kPending;
    case SlipState::Approved:
      return "已审批";
    case SlipState::Rejected:
      return kRejected;
    case SlipState::Paid:
      return kPaid;
    case SlipState::Draft:
      break;
  }
  return kDraft;
}

SlipFigures slip_figures(const Json& slip) {
  SlipFigures figures;
  if (!slip.is_object()) return figures;
  auto amounts = slip.find("amounts");
  const bool nested = amounts != slip.end() && amounts->is_object();
  const Json& holder = nested ? *amounts : slip;
  figures.base = fen_of(holder, {"base", "baseSalary"});
  figures.full_attendance = fen_of(holder, {"fullAttendance", "full_attendance"});
  figures.overtime = fen_of(holder, {"overtime"});
  figures.deduction = fen_of(holder, {"deduction"});
  figures.note = text_field(holder, "note");
  const std::int64_t computed = std::max<std::int64_t>(
      0, figures.base + figures.full_attendance + figures.overtime - figures.deduction);
  const std::int64_t stored = fen_of(slip, {"net"});
  figures.net = stored != 0 ? stored : computed;
  return figures;
}

const CollectionRules& payslip_rules() {
  static const CollectionRules rules{
      .may_write = may_edit,
      .no_right = kNoRight,
      .problem = payslip_problem,
      .private_fields = {},
      .may_read_private = nullptr,
      .may_read = may_read,
      .no_read = "没有查看工资表的权限",
      .judge_change = judge_payslip,
  };
  return rules;
}

}  // namespace norvale
