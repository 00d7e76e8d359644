// Purchase orders, suppliers and receivables, judged against the token's user one write at a
// time (direct writes and every record of /sync/purchase and /sync/receivables alike):
//
//   草稿 (draft) ──confirm──▶ 已入库 (stocked in) ──settle──▶ 已结账 ──undo──▶ 未结账
//      └────────────┴──────────cancel──────────▶ 已取消 (cancelled)
//
// Orders, judged against the stored copy (nothing stored: a new order, read as an empty draft):
// - a new order needs purchase:create; a change of its content (code, date, supplier, lines,
//   total, note, who wrote it and when) needs purchase:create and a stored draft;
// - a change of status (草稿 → 已入库, any → 已取消) or of `confirmedBy`/`confirmedAt` needs
//   purchase:confirm; the status never moves back (已入库 → 草稿, out of 已取消);
// - a change of the settlement (`settleStatus`, `settledBy`, `settledAt`, `settleAccountId`,
//   `financeRecordId`) needs finance:edit — so cancelling a settled order does too;
// - deleting needs purchase:create, plus purchase:confirm for a stocked-in order and
//   finance:edit for a settled one (a cancellation made offline travels only as the deletion);
// - what is unchanged needs no right. Fields are read under their camel-case names or, when
//   those hold nothing, their snake-case ones (`settle_status`, `supplier_id` …), as the web
//   UI reads them; absent, null and "" are the same.
// Suppliers need supplier:manage; receivables need finance:edit.
#include "service/purchase_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

#include "service/input_rules.h"
#include "service/money_dates.h"

namespace norvale {

namespace {

constexpr const char* kNoCreateRight = "没有新建进货单的权限";
constexpr const char* kNoConfirmRight = "没有确认入库的权限";
constexpr const char* kNoFinanceRight = "没有记账 / 改账的权限";
constexpr const char* kNoSupplierRight = "没有管理供应商的权限";

constexpr const char* kStockedLocked = "已入库的单据不能修改";
constexpr const char* kCancelledLocked = "已取消的单据不能修改";
constexpr const char* kStockedBack = "已入库的单据不能退回草稿";
constexpr const char* kCancelledBack = "已取消的单据不能恢复";

constexpr const char* kNoLines = "至少添加一项商品";
constexpr const char* kLineIncomplete = "商品名、数量、单价填写不完整";
constexpr const char* kNoSubtotal = "商品小计不能为空";
constexpr const char* kNoSupplier = "请选择供应商";
constexpr const char* kBadStatus = "进货单状态不正确";
constexpr const char* kBadSettleStatus = "结账状态不正确";
constexpr const char* kSettleDraft = "请先确认入库，再结账";
constexpr const char* kSettleCancelled = "已取消的单据不能结算";
constexpr const char* kSettleWithoutRecord = "已结账的单据缺少财务记录（financeRecordId）";

constexpr const char* kDraft = "草稿";
constexpr const char* kStocked = "已入库";
constexpr const char* kCancelled = "已取消";
constexpr const char* kUnsettled = "未结账";
constexpr const char* kSettled = "已结账";

// The fields the web UI also reads under a snake-case name.
struct Alias {
  const char* name;
  const char* snake;
};
constexpr std::array<Alias, 10> kAliases = {{{"supplierId", "supplier_id"},
                                             {"settleStatus", "settle_status"},
                                             {"createdBy", "created_by"},
                                             {"createdAt", "created_at"},
                                             {"confirmedBy", "confirmed_by"},
                                             {"confirmedAt", "confirmed_at"},
                                             {"settledBy", "settled_by"},
                                             {"settledAt", "settled_at"},
                                             {"settleAccountId", "settle_account_id"},
                                             {"financeRecordId", "finance_record_id"}}};

constexpr std::array<const char*, 2> kConfirmFields = {"confirmedBy", "confirmedAt"};
constexpr std::array<const char*, 5> kSettleFields = {"settleStatus", "settledBy", "settledAt",
                                                      "settleAccountId", "financeRecordId"};

// Whether a field holds a text that is not blank.
bool filled_text(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() && !blank(it->get_ref<const std::string&>());
}

// The order as the web UI reads it: every field under its camel-case name (taken from the
// snake-case one when the camel-case one holds nothing), status "草稿" and settle status
// "未结账" when they hold nothing. Nothing stored reads as an empty draft.
Json order_view(const Json& order) {
  Json view = order.is_object() ? order : Json::object();
  for (const Alias& alias : kAliases) {
    if (holds_nothing(view, alias.name) && !holds_nothing(view, alias.snake)) {
      view[alias.name] = view[alias.snake];
    }
    view.erase(alias.snake);
  }
  if (holds_nothing(view, "status")) view["status"] = kDraft;
  if (holds_nothing(view, "settleStatus")) view["settleStatus"] = kUnsettled;
  return view;
}

bool differs(const Json& a, const Json& b, const std::string& key) {
  if (holds_nothing(a, key) && holds_nothing(b, key)) return false;
  return !a.contains(key) || !b.contains(key) || a.at(key) != b.at(key);
}

template <size_t N>
bool any_differs(const Json& a, const Json& b, const std::array<const char*, N>& keys) {
  for (const char* key : keys) {
    if (differs(a, b, key)) return true;
  }
  return false;
}

// Whether anything but the status, the confirmation and the settlement differs: the order's
// content (code, date, supplier, lines, total, note, who wrote it and when, anything else).
bool content_differs(const Json& a, const Json& b) {
  std::set<std::string> keys;
  for (const auto& [key, _] : a.items()) keys.insert(key);
  for (const auto& [key, _] : b.items()) keys.insert(key);
  for (const auto& key : keys) {
    if (key == "id" || key == "status") continue;
    if (std::find(kConfirmFields.begin(), kConfirmFields.end(), key) != kConfirmFields.end() ||
        std::find(kSettleFields.begin(), kSettleFields.end(), key) != kSettleFields.end()) {
      continue;
    }
    if (differs(a, b, key)) return true;
  }
  return false;
}

bool settled_view(const Json& view) {
  return text_field(view, "settleStatus") == kSettled;
}

std::string yuan_text(std::int64_t fen) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", fen < 0 ? "-" : "",
                static_cast<long long>(std::llabs(fen) / 100),
                static_cast<long long>(std::llabs(fen) % 100));
  return buffer;
}

// A money figure the sum may count: a finite number from 0 to kMaxYuan, in fen. Anything else
// is left to the money check, which names the field.
std::optional<std::int64_t> countable_fen(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double yuan = value.get<double>();
  if (!std::isfinite(yuan) || yuan < 0 || yuan > kMaxYuan) return std::nullopt;
  return rounded_fen(yuan);
}

// What a whole order must hold: at least one line, each with a name, a quantity above 0, a
// unit price of at least 0 and a subtotal; a total equal to the sum of the subtotals to the fen;
// a supplier; a status and a settle status of their sets; "已结账" only on a stocked-in order
// with its finance record.
std::optional<std::string> order_problem(const Json& order, const Json& view) {
  auto items = order.find("items");
  if (items == order.end() || !items->is_array() || items->empty()) return kNoLines;
  std::int64_t sum = 0;
  bool countable = true;
  for (const auto& line : *items) {
    if (!line.is_object() || !filled_text(line, "name")) return kLineIncomplete;
    auto qty = line.find("qty");
    if (qty == line.end() || !qty->is_number() || !(qty->get<double>() > 0)) {
      return kLineIncomplete;
    }
    auto price = line.find("price");
    if (price == line.end() || !price->is_number() || !(price->get<double>() >= 0)) {
      return kLineIncomplete;
    }
    auto subtotal = line.find("subtotal");
    if (subtotal == line.end() || subtotal->is_null()) return kNoSubtotal;
    auto fen = countable_fen(*subtotal);
    if (!fen || sum > std::numeric_limits<std::int64_t>::max() - *fen) {
      countable = false;
    } else {
      sum += *fen;
    }
  }
  auto total = order.find("total");
  const bool no_total = total == order.end() || total->is_null();
  if (countable && (no_total || countable_fen(*total).value_or(sum) != sum)) {
    return "合计金额与各项小计之和（" + yuan_text(sum) + "）不一致";
  }
  if (!filled_text(view, "supplierId")) return kNoSupplier;
  const std::string status = text_field(view, "status");
  if (status != kDraft && status != kStocked && status != kCancelled) return kBadStatus;
  const std::string settle = text_field(view, "settleStatus");
  if (settle != kUnsettled && settle != kSettled) return kBadSettleStatus;
  if (settle == kSettled) {
    if (status == kDraft) return kSettleDraft;
    if (status == kCancelled) return kSettleCancelled;
    if (holds_nothing(view, "financeRecordId")) return kSettleWithoutRecord;
  }
  return std::nullopt;
}

std::optional<std::string> judge_purchase(const Service::Call& call,
                                          const std::optional<Json>& stored, Json* next) {
  const Json before = order_view(stored ? *stored : Json::object());
  const std::string from = text_field(before, "status");
  if (!next) {
    if (!call.can("purchase:create")) return kNoCreateRight;
    if (from == kStocked && !call.can("purchase:confirm")) return kNoConfirmRight;
    if (settled_view(before) && !call.can("finance:edit")) return kNoFinanceRight;
    return std::nullopt;
  }
  const Json after = order_view(*next);
  const std::string to = text_field(after, "status");
  if (stored) {
    if (from == kStocked && to == kDraft) return kStockedBack;
    if (from == kCancelled && to != kCancelled) return kCancelledBack;
  }
  const bool content = !stored || content_differs(before, after);
  if (content && from == kStocked) return kStockedLocked;
  if (content && from == kCancelled) return kCancelledLocked;
  if (content && !call.can("purchase:create")) return kNoCreateRight;
  const bool step = from != to || any_differs(before, after, kConfirmFields);
  if (step && !call.can("purchase:confirm")) return kNoConfirmRight;
  if (any_differs(before, after, kSettleFields) && !call.can("finance:edit")) {
    return kNoFinanceRight;
  }
  return order_problem(*next, after);
}

// Orders are judged whole in judge_purchase (a change of fields is merged first).
std::optional<std::string> no_problem(const Json& fields, bool /*whole*/) {
  if (!fields.is_object()) return "进货单必须是对象";
  return std::nullopt;
}

bool may_create_purchase(const Service::Call& call) {
  return call.can("purchase:create");
}

// ---- suppliers ----

constexpr std::array<const char*, 4> kSettlements = {"现结", "月结15天", "月结30天", "货到付款"};

bool may_manage_suppliers(const Service::Call& call) {
  return call.can("supplier:manage");
}

// A name that is not blank (in a whole record, or whenever a change gives it), settlement terms
// of the four (holding nothing reads as "现结").
std::optional<std::string> supplier_problem(const Json& fields, bool whole) {
  if (!fields.is_object()) return "供应商必须是对象";
  if ((whole || fields.contains("name")) && !filled_text(fields, "name")) {
    return "请填写供应商名称";
  }
  if (!holds_nothing(fields, "settlement")) {
    const std::string terms = text_field(fields, "settlement");
    if (std::find_if(kSettlements.begin(), kSettlements.end(),
                     [&](const char* t) { return terms == t; }) == kSettlements.end()) {
      return "结算方式不正确（现结、月结15天、月结30天、货到付款）";
    }
  }
  return std::nullopt;
}

// ---- receivables ----

bool may_edit_finance(const Service::Call& call) {
  return call.can("finance:edit");
}

// Partner and bill not blank, an amount above 0, a real YYYY-MM-DD date (in a whole record,
// or whenever a change gives them), a source of the two (holding nothing reads as "平台结算").
std::optional<std::string> receivable_problem(const Json& fields, bool whole) {
  if (!fields.is_object()) return "往来账单必须是对象";
  auto given = [&](const char* key) { return whole || fields.contains(key); };
  if (given("partner") && !filled_text(fields, "partner")) return "请填写往来单位";
  if (given("bill") && !filled_text(fields, "bill")) return "请填写单据号";
  if (given("amount")) {
    // Text, a negative or an enormous figure is left to the money check, which names the field.
    auto amount = fields.find("amount");
    if (amount == fields.end() || amount->is_null() ||
        (!money_problem(*amount, false) && !(amount->get<double>() > 0))) {
      return "金额必须是大于 0 的数字";
    }
  }
  if (given("date") && !is_calendar_date(text_field(fields, "date"))) {
    return "发生日期不正确（YYYY-MM-DD）";
  }
  if (!holds_nothing(fields, "source")) {
    const std::string source = text_field(fields, "source");
    if (source != "平台结算" && source != "会员挂账") return "来源只能是「平台结算」或「会员挂账」";
  }
  return std::nullopt;
}

}  // namespace

bool purchase_cancelled(const Json& order) {
  return text_field(order_view(order), "status") == kCancelled;
}

const CollectionRules& purchase_rules() {
  static const CollectionRules rules{
      .may_write = may_create_purchase,
      .no_right = kNoCreateRight,
      .problem = no_problem,
      .private_fields = {},
      .may_read_private = nullptr,
      .judge_change = judge_purchase,
  };
  return rules;
}

const CollectionRules& supplier_rules() {
  static const CollectionRules rules{
      .may_write = may_manage_suppliers,
      .no_right = kNoSupplierRight,
      .problem = supplier_problem,
      .private_fields = {},
      .may_read_private = nullptr,
  };
  return rules;
}

const CollectionRules& receivable_rules() {
  static const CollectionRules rules{
      .may_write = may_edit_finance,
      .no_right = kNoFinanceRight,
      .problem = receivable_problem,
      .private_fields = {},
      .may_read_private = nullptr,
  };
  return rules;
}

}  // namespace norvale
