// Staff applications, judged against the token's user one write at a time:
//
// - A new application needs staff:apply and the status "待审批" (or none); the service records
//   the caller's login as `applicant` and display name as `employeeName` (and `applicantName`
//   when the record carries one), whatever the client sent. While it is pending, a holder of
//   staff:apply may replace it, recorded the same way; nobody writes a decision that way.
//   Every later write keeps the applicant as stored.
// - The decision ("待审批" → "已通过" or "已驳回") needs staff:approve and changes nothing but
//   status, `reviewer`, `reviewerName`, `reviewedAt` and `rejectReason`; the service records the
//   caller's login as `reviewer` (and display name as `reviewerName` when the record carries
//   one).
// - A decided application never changes again ("该申请已处理"), except for the hire's write-back
//   of `employeeId` and `generatedCode` into the payload of an approved "入职" application
//   (staff:approve).
// - Deleting needs staff:approve and is refused while the application is pending.
// - Reading needs staff:apply or staff:approve. The payload's `passwordHash` (and a `password`
//   in clear from older clients) is shown only to approvers, and only while the application is
//   pending; a decided application no longer stores it. A replacement sent by someone who could
//   not read it keeps the stored one.
#include "service/approval_rules.h"

#include <array>

#include "service/input_rules.h"

namespace norvale {

namespace {

constexpr const char* kNoApplyRight = "没有提交员工申请的权限";
constexpr const char* kNoApproveRight = "没有审批员工申请的权限";
constexpr const char* kDecided = "该申请已处理";
constexpr const char* kPendingDelete = "待审批的申请不能删除";
constexpr const char* kNewMustBePending = "新申请的状态必须是「待审批」";
constexpr const char* kReviewByApprover = "审批结果只能由审批人填写";
constexpr const char* kDecisionOnly = "审批时不能修改申请内容";

constexpr const char* kPending = "待审批";
constexpr const char* kApproved = "已通过";
constexpr const char* kRejected = "已驳回";

// The payload fields that hold the hire's initial password (hashed, or in clear from older
// clients).
constexpr std::array<const char*, 2> kSecrets = {"passwordHash", "password"};
constexpr std::array<const char*, 4> kReviewFields = {"reviewer", "reviewerName", "reviewedAt",
                                                      "rejectReason"};

bool may_read(const Service::Call& call) {
  return call.can("staff:apply") || call.can("staff:approve");
}

bool may_apply(const Service::Call& call) { return call.can("staff:apply"); }

std::string status_of(const Json& record) { return text_field(record, "status", kPending); }

bool decided(const Json& record) { return status_of(record) != kPending; }

Json payload_object(const Json& record) {
  if (!record.is_object()) return Json::object();
  auto it = record.find("payload");
  if (it == record.end()) return Json::object();
  if (it->is_string()) {
    Json parsed = parse_json_text(it->get<std::string>());
    return parsed.is_object() ? parsed : Json::object();
  }
  return it->is_object() ? *it : Json::object();
}

// The record without the payload's secrets (for comparing versions).
Json without_secrets(Json record) {
  if (record.is_object() && record.contains("payload") && record["payload"].is_object()) {
    for (const char* secret : kSecrets) record["payload"].erase(secret);
  }
  return record;
}

// Status one of the three; a reimbursement's `amount` in the payload a number of at least 0.
std::optional<std::string> approval_problem(const Json& fields, bool /*whole*/) {
  if (!fields.is_object()) return "申请记录必须是对象";
  if (auto it = fields.find("status"); it != fields.end() && !it->is_null()) {
    const std::string status = it->is_string() ? it->get<std::string>() : "";
    if (status != kPending && status != kApproved && status != kRejected) return "申请状态不正确";
  }
  const Json payload = payload_object(fields);
  if (auto amount = payload.find("amount"); amount != payload.end()) {
    if (auto problem = money_problem(*amount, false)) return "amount: " + *problem;
  }
  return std::nullopt;
}

void redact(const Service::Call& call, Json& record) {
  if (call.can("staff:approve") && !decided(record)) return;
  auto payload = record.find("payload");
  if (payload == record.end()) return;
  if (payload->is_object()) {
    for (const char* secret : kSecrets) payload->erase(secret);
  } else if (payload->is_string() &&
             payload->get_ref<const std::string&>().find("password") != std::string::npos) {
    // Text that could not be read as an object: not shown at all.
    record.erase("payload");
  }
}

bool writes_review(const Json& record) {
  for (const char* field : kReviewFields) {
    if (!holds_nothing(record, field)) return true;
  }
  return false;
}

constexpr std::array<const char*, 3> kApplicantFields = {"applicant", "employeeName",
                                                         "applicantName"};

// After filing, who applied is the service's record: a later write keeps it as stored.
void keep_applicant(const Json& stored, Json& record) {
  for (const char* field : kApplicantFields) {
    if (stored.contains(field)) {
      record[field] = stored.at(field);
    } else {
      record.erase(field);
    }
  }
}

void stamp_applicant(const Service::Call& call, Json& record) {
  record["applicant"] = login_of(call);
  record["employeeName"] = display_name_of(call);
  if (record.contains("applicantName")) record["applicantName"] = display_name_of(call);
}

// The hire's write-back: an approved "入职" application whose payload gains `employeeId` and
// `generatedCode` (or is sent again with the values it holds), nothing else changed but the
// top-level `employeeId` that the wire form copies from the payload.
bool is_write_back(const Json& stored, const Json& next) {
  if (status_of(stored) != kApproved || text_field(stored, "type", "入职") != "入职") {
    return false;
  }
  const Json before = without_secrets(stored), after = without_secrets(next);
  if (!same_except(before, after, {"payload", "employeeId"})) return false;
  const Json old_payload = payload_object(before), new_payload = payload_object(after);
  if (!same_except(old_payload, new_payload, {"employeeId", "generatedCode"})) return false;
  // The wire form repeats the payload's employee id at the top.
  if (!holds_nothing(after, "employeeId") &&
      after.at("employeeId") != new_payload.value("employeeId", Json()) &&
      !(before.contains("employeeId") && before.at("employeeId") == after.at("employeeId"))) {
    return false;
  }
  for (const char* key : {"employeeId", "generatedCode"}) {
    if (!holds_nothing(old_payload, key) && old_payload.at(key) != new_payload.value(key, Json())) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> judge_approval(const Service::Call& call,
                                          const std::optional<Json>& stored, Json* next) {
  const bool approver = call.can("staff:approve");
  if (!next) {
    if (!approver) return kNoApproveRight;
    if (stored && !decided(*stored)) return kPendingDelete;
    return std::nullopt;
  }
  Json& record = *next;

  if (!stored) {
    // Filed.
    if (!may_apply(call)) return kNoApplyRight;
    if (decided(record)) return kNewMustBePending;
    if (writes_review(record)) return kReviewByApprover;
    stamp_applicant(call, record);
    return std::nullopt;
  }
  if (!decided(*stored)) {
    if (!decided(record)) {
      // Replaced while pending.
      if (!may_apply(call)) return kNoApplyRight;
      if (writes_review(record)) return kReviewByApprover;
      auto payload = record.find("payload");
      if (!approver && payload != record.end() && payload->is_object()) {
        // The caller could not read the password hash: its copy keeps the stored one.
        const Json old_payload = payload_object(*stored);
        for (const char* secret : kSecrets) {
          if (old_payload.contains(secret) && !payload->contains(secret)) {
            (*payload)[secret] = old_payload.at(secret);
          }
        }
      }
      stamp_applicant(call, record);
      return std::nullopt;
    }
    // The decision.
    if (!approver) return kNoApproveRight;
    keep_applicant(*stored, record);
    if (!same_except(without_secrets(*stored), without_secrets(record),
                     {"status", "reviewer", "reviewerName", "reviewedAt", "rejectReason"})) {
      return kDecisionOnly;
    }
    record["reviewer"] = login_of(call);
    if (record.contains("reviewerName")) record["reviewerName"] = display_name_of(call);
    return std::nullopt;
  }

  keep_applicant(*stored, record);
  if (is_write_back(*stored, record)) {
    return approver ? std::nullopt : std::optional<std::string>(kNoApproveRight);
  }
  return kDecided;
}

}  // namespace

void prepare_approval(Json& record) {
  if (!record.is_object()) return;
  auto payload = record.find("payload");
  if (payload == record.end()) return;
  if (payload->is_null()) {
    record.erase(payload);
    return;
  }
  if (payload->is_string()) {
    Json parsed = parse_json_text(payload->get<std::string>());
    if (parsed.is_object()) *payload = std::move(parsed);
  }
  if (decided(record) && payload->is_object()) {
    for (const char* secret : kSecrets) payload->erase(secret);
  }
}

const CollectionRules& approval_rules() {
  static const CollectionRules rules{
      .may_write = may_apply,
      .no_right = kNoApplyRight,
      .problem = approval_problem,
      .private_fields = {},
      .may_read_private = nullptr,
      .may_read = may_read,
      .no_read = "没有查看员工申请的权限",
      .redact = redact,
      .redact_marker = "password",
      .judge_change = judge_approval,
  };
  return rules;
}

}  // namespace norvale
