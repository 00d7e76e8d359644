// Purchasing and receivables on the data service: who writes purchase orders at each step of
// their life cycle (draft, stock-in, settlement, cancellation, deletion), what an order must
// hold, suppliers (their right, their fields, and deletion counting only orders that are not
// cancelled), receivables, the /sync/purchase and /sync/receivables pushes (`refused`,
// `blocked`), and the purchasing seed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// ---- orders in the web UI's wire form ----

// A draft with the lines 1 × 1.005, 7 × 0.145 and 1 × 8.325: subtotals rounded half up to the
// fen, total 10.36 (a sum of qty × price in floating point would say 10.35).
Json order(const std::string& id, const std::string& supplier = "sup_1") {
  // The null fields are the ones that confirm, settle and cancel below fill or clear; a new draft
  // sends them as null.
  return {{"id", id},
          {"code", "PO-20261012-01"},
          {"date", "2026-10-12"},
          {"supplierId", supplier},
          {"items",
           {{{"name", "可乐"}, {"qty", 1}, {"unit", "箱"}, {"price", 1.005}, {"subtotal", 1.01}},
            {{"name", "矿泉水"}, {"qty", 7}, {"unit", "箱"}, {"price", 0.145}, {"subtotal", 1.02}},
            {{"name", "薯片"}, {"qty", 1}, {"unit", "箱"}, {"price", 8.325}, {"subtotal", 8.33}}}},
          {"total", 10.36},
          {"status", "草稿"},
          {"settleStatus", "未结账"},
          {"note", ""},
          {"createdBy", "店长"},
          {"createdAt", "2026/10/12 09:00:00"},
          {"confirmedBy", nullptr},
          {"confirmedAt", nullptr},
          {"settledBy", nullptr},
          {"settledAt", nullptr},
          {"settleAccountId", nullptr},
          {"financeRecordId", nullptr}};
}

// What the purchasing store's operations change.
void confirm(Json& o) {
  // Stock-in sets the status together with who confirmed and when.
  o["status"] = "已入库";
  o["confirmedBy"] = "店长";
  o["confirmedAt"] = "2026/10/13 10:00:00";
}
// Settlement sets the status and all four settlement fields together. The service refuses a
// settled order whose financeRecordId is empty, so settle always supplies one.
void settle(Json& o) {
  o["settleStatus"] = "已结账";
  o["settledBy"] = "财务";
  o["settledAt"] = "2026/10/20 15:00:00";
  o["settleAccountId"] = "company";
  o["financeRecordId"] = "fr_settle";
}
// Undoing a settlement nulls the same four fields that settle set and leaves status as it was.
void unsettle(Json& o) {
  o["settleStatus"] = "未结账";
  for (const char* field : {"settledBy", "settledAt", "settleAccountId", "financeRecordId"}) {
    o[field] = nullptr;
  }
}
// Cancelling first undoes any settlement, because the service refuses an order that is both
// cancelled and settled. It then clears the stock-in marks.
void cancel(Json& o) {
  unsettle(o);
  o["status"] = "已取消";
  o["confirmedBy"] = nullptr;
  o["confirmedAt"] = nullptr;
}
// Adds a 2 × 96 line with subtotal 192, so the total becomes 10.36 + 192 = 202.36 and still equals
// the sum of subtotals.
void edit_lines(Json& o) {
  o["items"].push_back(
      {{"name", "红牛"}, {"qty", 2}, {"unit", "箱"}, {"price", 96}, {"subtotal", 192}});
  o["total"] = 202.36;
}
void edit_note(Json& o) {
  o["note"] = "周末到货";
}

// These are the stages that store_at brings an order to before a case runs; Nothing means no order
// is stored.
enum class At { Nothing, Draft, Stocked, Settled, Cancelled, SettledCancelledOffline };

// ---- receivables ----

Json receivable(const std::string& id) {
  // A whole receivable with every field the validation test checks. settled starts false, so
  // receive below is a real change.
  return {{"id", id},
          {"partner", "美团"},
          {"bill", "AR-2026-001"},
          {"amount", 1280.5},
          {"date", "2026-03-01"},
          {"terms", "月结30天"},
          {"source", "平台结算"},
          {"incomeItem", "网费收入"},
          {"settled", false}};
}
// Receiving marks the receivable settled and links a finance record; the tests treat this as
// booking money, which needs the finance right.
void receive(Json& r) {
  r["settled"] = true;
  r["settledAt"] = "2026-03-20";
  r["financeRecordId"] = "fr_receipt";
}

// Each test starts a service with the owner signed in and adds users of built-in roles and of
// custom roles with one or two rights. It also stores supplier sup_1, which order() names by
// default.
class PurchasingBase : public ServiceWithUsers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    add_user("manager1", "manager");
    add_user("cashier1", "cashier");
    add_user("accountant1", "accountant");
    // One right each, and the buyer's two without the finance right.
    add_user("creator1", custom_role("只建单", {"purchase:view", "purchase:create"}));
    add_user("confirmer1", custom_role("只入库", {"purchase:view", "purchase:confirm"}));
    add_user("finance1", custom_role("只记账", {"finance:view", "finance:edit"}));
    add_user("supplier1", custom_role("只管供应商", {"purchase:view", "supplier:manage"}));
    add_user("buyer1",
             custom_role("采购", {"purchase:view", "purchase:create", "purchase:confirm"}));
    // sup_1 must exist before orders can be stored with it. The ASSERT stops set-up if the owner
    // cannot create it.
    ASSERT_EQ(owner.post("/api/suppliers", {{"id", "sup_1"}, {"name", "城东烟草"}}).json["ok"],
              true);
  }

  // Reads a record as the owner. Any non-200 reply, such as for an id that is not stored, becomes
  // null, so tests compare against Json() to check that a record is absent.
  Json stored(const std::string& collection, const std::string& id) {
    Reply reply = owner.get("/api/" + collection + "/" + id);
    return reply.status == 200 ? reply.json : Json();
  }
  Json stored_order(const std::string& id) { return stored("purchases", id); }

  // Brings an order to `state` as the purchasing screen does, as the owner; answers it as
  // stored.
  Json store_at(Json o, At state) {
    if (state == At::Nothing) return Json();
    // Each step applies the change, posts as the owner, and replaces o with the stored copy. The
    // next step and the caller therefore start from exactly what the service holds.
    auto step = [&](const std::function<void(Json&)>& change) {
      change(o);
      Reply reply = owner.post("/api/purchases", o);
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
      o = stored_order(o["id"]);
    };
    step([](Json&) {});
    if (state == At::Draft) return o;
    // A cancelled order goes straight from draft to cancelled, never through stock-in.
    if (state == At::Cancelled) {
      step(cancel);
      return o;
    }
    // Stocked and settled orders pass through confirm first, because the service refuses to settle
    // a draft.
    step(confirm);
    if (state == At::Stocked) return o;
    step(settle);
    return o;
  }
};

// Both fixtures share one base; the split only groups the test names.
class PurchasingTest : public PurchasingBase {};
class ReceivablesTest : public PurchasingBase {};

// ---- orders ----

TEST_F(PurchasingTest, EachStepOfAnOrderNeedsItsOwnRight) {
  using Change = std::function<void(Json&)>;
  // One case gives the stored stage, the user who posts, the change applied to the stored copy,
  // and the expected error text.
  struct Case {
    At from;
    const char* user;
    const char* what;
    Change change;
    const char* error;  // nullptr: stored as sent
  };
  // nothing sends the order unchanged, which for At::Nothing means a fresh draft.
  const Change nothing = [](Json&) {};
  const Change confirmed = [&](Json& o) { confirm(o); };
  const Change settled = [&](Json& o) {
    confirm(o);
    settle(o);
  };
  const Change cancelled = [&](Json& o) { cancel(o); };
  // The owner builds each stage, so only the final post is judged against c.user's rights.
  const Case cases[] = {
      // A new order: purchase:create, plus purchase:confirm stocked in or cancelled, plus
      // finance:edit settled (made offline).
      {At::Nothing, "creator1", "create a draft", nothing, nullptr},
      {At::Nothing, "manager1", "create a draft", nothing, nullptr},
      {At::Nothing, "cashier1", "create a draft", nothing, "没有新建进货单的权限"},
      {At::Nothing, "confirmer1", "create a draft", nothing, "没有新建进货单的权限"},
      {At::Nothing, "accountant1", "create a draft", nothing, "没有新建进货单的权限"},
      {At::Nothing, "creator1", "create stocked in", confirmed, "没有确认入库的权限"},
      {At::Nothing, "buyer1", "create stocked in", confirmed, nullptr},
      {At::Nothing, "creator1", "create cancelled", cancelled, "没有确认入库的权限"},
      {At::Nothing, "buyer1", "create cancelled", cancelled, nullptr},
      {At::Nothing, "buyer1", "create settled", settled, "没有记账 / 改账的权限"},
      {At::Nothing, "manager1", "create settled", settled, nullptr},
      {At::Nothing, "admin", "create settled", settled, nullptr},
      // Content: purchase:create and a stored draft.
      {At::Draft, "creator1", "edit lines", edit_lines, nullptr},
      {At::Draft, "creator1", "edit note", edit_note, nullptr},
      {At::Draft, "confirmer1", "edit lines", edit_lines, "没有新建进货单的权限"},
      {At::Draft, "accountant1", "edit note", edit_note, "没有新建进货单的权限"},
      {At::Draft, "cashier1", "edit note", edit_note, "没有新建进货单的权限"},
      {At::Draft, "creator1", "change supplier", [](Json& o) { o["supplierId"] = "sup_2"; },
       nullptr},
      {At::Draft, "creator1", "change date", [](Json& o) { o["date"] = "2026-10-11"; }, nullptr},
      {At::Draft, "creator1", "change code", [](Json& o) { o["code"] = "PO-20261012-02"; },
       nullptr},
      {At::Stocked, "admin", "edit lines", edit_lines, "已入库的单据不能修改"},
      {At::Stocked, "admin", "edit note", edit_note, "已入库的单据不能修改"},
      {At::Settled, "admin", "edit note", edit_note, "已入库的单据不能修改"},
      {At::Cancelled, "admin", "edit note", edit_note, "已取消的单据不能修改"},
      // Stock-in: purchase:confirm.
      {At::Draft, "confirmer1", "confirm", confirmed, nullptr},
      {At::Draft, "accountant1", "confirm", confirmed, nullptr},
      {At::Draft, "creator1", "confirm", confirmed, "没有确认入库的权限"},
      {At::Draft, "cashier1", "confirm", confirmed, "没有确认入库的权限"},
      {At::Draft, "buyer1", "edit and confirm",
       [](Json& o) {
         // Editing lines needs the create right and confirming needs the confirm right. buyer1 has
         // both; confirmer1 lacks the create right.
         edit_lines(o);
         confirm(o);
       },
       nullptr},
      {At::Draft, "confirmer1", "edit and confirm",
       [](Json& o) {
         edit_lines(o);
         confirm(o);
       },
       "没有新建进货单的权限"},
      {At::Stocked, "confirmer1", "rename who confirmed",
       [](Json& o) { o["confirmedBy"] = "别人"; }, nullptr},
      {At::Stocked, "finance1", "rename who confirmed", [](Json& o) { o["confirmedBy"] = "别人"; },
       "没有确认入库的权限"},
      // Settlement: finance:edit.
      {At::Stocked, "finance1", "settle", settle, nullptr},
      {At::Stocked, "accountant1", "settle", settle, nullptr},
      {At::Stocked, "buyer1", "settle", settle, "没有记账 / 改账的权限"},
      {At::Stocked, "cashier1", "settle", settle, "没有记账 / 改账的权限"},
      {At::Draft, "admin", "settle a draft", settle, "请先确认入库，再结账"},
      {At::Stocked, "admin", "settle without its finance record",
       [](Json& o) {
         // An empty financeRecordId counts as missing, so a settlement without its record is
         // refused.
         settle(o);
         o["financeRecordId"] = "";
       },
       "已结账的单据缺少财务记录（financeRecordId）"},
      {At::Settled, "finance1", "undo the settlement", unsettle, nullptr},
      {At::Settled, "confirmer1", "undo the settlement", unsettle, "没有记账 / 改账的权限"},
      {At::Settled, "finance1", "pay from another account",
       [](Json& o) { o["settleAccountId"] = "acc_bank"; }, nullptr},
      // Cancelling: purchase:confirm, plus finance:edit for a settled order.
      {At::Draft, "confirmer1", "cancel", cancelled, nullptr},
      {At::Stocked, "confirmer1", "cancel", cancelled, nullptr},
      {At::Stocked, "creator1", "cancel", cancelled, "没有确认入库的权限"},
      {At::Settled, "accountant1", "cancel", cancelled, nullptr},
      {At::Settled, "buyer1", "cancel", cancelled, "没有记账 / 改账的权限"},
      {At::Settled, "confirmer1", "cancel", cancelled, "没有记账 / 改账的权限"},
      {At::Settled, "admin", "cancel keeping the settlement",
       [](Json& o) { o["status"] = "已取消"; }, "已取消的单据不能结算"},
      // The status never moves back.
      {At::Stocked, "admin", "back to draft",
       [](Json& o) {
         // Clearing the stock-in marks along with the status still does not allow the move back to
         // draft.
         o["status"] = "草稿";
         o["confirmedBy"] = nullptr;
         o["confirmedAt"] = nullptr;
       },
       "已入库的单据不能退回草稿"},
      {At::Cancelled, "admin", "back to draft", [](Json& o) { o["status"] = "草稿"; },
       "已取消的单据不能恢复"},
      {At::Cancelled, "admin", "stock in", confirmed, "已取消的单据不能恢复"},
      // What is unchanged needs no right, also spelled in snake case or with null for "".
      {At::Settled, "cashier1", "re-send", nothing, nullptr},
      {At::Cancelled, "cashier1", "re-send", nothing, nullptr},
      {At::Settled, "cashier1", "re-send in snake case",
       [](Json& o) {
         // Moving three fields to snake_case keys with the same values is read as the same order,
         // so cashier1, who has no purchase right, passes.
         o["settle_status"] = o["settleStatus"];
         o["supplier_id"] = o["supplierId"];
         o["finance_record_id"] = o["financeRecordId"];
         o.erase("settleStatus");
         o.erase("supplierId");
         o.erase("financeRecordId");
       },
       nullptr},
      {At::Stocked, "cashier1", "re-send with empty texts for null",
       [](Json& o) {
         // Empty strings and an absent field compare as unchanged against the stored nulls.
         o["settledBy"] = "";
         o["financeRecordId"] = "";
         o.erase("settleAccountId");
       },
       nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case a fresh id, so staged orders never overlap.
    const std::string id = "po_" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.user) + " " + c.what + " #" + std::to_string(n));
    // before is null for At::Nothing; otherwise it is the order as stored, which a refused post
    // must leave in place.
    const Json before = store_at(order(id), c.from);
    // With nothing stored, the change is applied to a fresh draft. The create cases therefore test
    // creating an order directly in a later stage.
    Json sent = before.is_null() ? order(id) : before;
    c.change(sent);
    // Refusals still answer HTTP 200; the outcome is carried in ok and error.
    Reply reply = as(c.user).post("/api/purchases", sent);
    EXPECT_EQ(reply.status, 200);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
      // A refused post leaves the stored order untouched, or absent for At::Nothing.
      EXPECT_EQ(stored_order(id), before);
      continue;
    }
    EXPECT_EQ(reply.json, Json({{"ok", true}, {"id", id}})) << reply.body;
    // An accepted post is stored exactly as sent, with snake_case keys and empty strings kept.
    EXPECT_EQ(stored_order(id), sent);
  }
}

TEST_F(PurchasingTest, AChangeOfFieldsIsJudgedOnTheWholeOrder) {
  store_at(order("po_draft"), At::Draft);
  const Json stocked = store_at(order("po_stocked"), At::Stocked);
  struct Case {
    const char* user;
    const char* id;
    Json change;
    const char* error;
  };
  // Raising the first subtotal by one fen makes the sum 1.02 + 1.02 + 8.33 = 10.37, which no
  // longer matches the stored total of 10.36.
  Json lines = order("x")["items"];
  lines[0]["subtotal"] = 1.02;
  // The cases share two stored orders and run in order. The confirmer's status change comes after
  // the edits, so every earlier edit still finds a draft.
  const Case cases[] = {
      {"creator1", "po_draft", {{"note", "改备注"}}, nullptr},
      {"confirmer1", "po_draft", {{"note", "改备注2"}}, "没有新建进货单的权限"},
      {"creator1", "po_draft", {{"items", lines}}, "合计金额与各项小计之和（10.37）不一致"},
      {"creator1", "po_draft", {{"items", lines}, {"total", 10.37}}, nullptr},
      {"creator1", "po_draft", {{"items", Json::array()}, {"total", 0}}, "至少添加一项商品"},
      {"creator1", "po_draft", {{"supplierId", nullptr}}, "请选择供应商"},
      {"confirmer1", "po_draft", {{"status", "已入库"}}, nullptr},
      {"finance1",
       "po_stocked",
       {{"settleStatus", "已结账"}, {"financeRecordId", "fr_1"}},
       nullptr},
      {"admin", "po_stocked", {{"status", "草稿"}}, "已入库的单据不能退回草稿"},
      {"cashier1", "po_stocked", {{"note", nullptr}}, nullptr},  // "" and null: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.id + " " + c.change.dump());
    const Json before = stored_order(c.id);
    // A PUT sends only the changed fields. The service merges them into the stored order and
    // judges the whole, so new lines with the old total fail the sum check.
    Reply reply = as(c.user).put(std::string("/api/purchases/") + c.id, c.change);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
      EXPECT_EQ(stored_order(c.id), before);
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
      Json expected = before;
      // On success, the stored order is the previous one with each sent field overwritten, null
      // values included.
      for (auto& [key, value] : c.change.items()) expected[key] = value;
      EXPECT_EQ(stored_order(c.id), expected);
    }
  }
  EXPECT_EQ(stored_order("po_draft")["status"], "已入库");
  EXPECT_EQ(stored_order("po_stocked")["settleStatus"], "已结账");
  // The finance user's settlement changed po_stocked from its staged copy.
  EXPECT_NE(stored_order("po_stocked"), stocked);
}

TEST_F(PurchasingTest, AnOrderHoldsLinesATotalToTheFenASupplierAndKnownStatuses) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* error;  // nullptr: stored
  };
  // line(i, key, value) returns a change that sets one field of line i.
  auto line = [](int i, const char* key, const Json& value) {
    return [=](Json& o) { o["items"][i][key] = value; };
  };
  // drop(i, key) returns a change that removes one field of line i.
  auto drop = [](int i, const char* key) { return [=](Json& o) { o["items"][i].erase(key); }; };
  const Case cases[] = {
      {"no lines", [](Json& o) { o["items"] = Json::array(); }, "至少添加一项商品"},
      {"lines null", [](Json& o) { o["items"] = nullptr; }, "至少添加一项商品"},
      {"lines absent", [](Json& o) { o.erase("items"); }, "至少添加一项商品"},
      {"lines an object", [](Json& o) { o["items"] = Json::object(); }, "至少添加一项商品"},
      {"a line not an object", [](Json& o) { o["items"][1] = "矿泉水"; },
       "商品名、数量、单价填写不完整"},
      {"a blank name", line(0, "name", "  "), "商品名、数量、单价填写不完整"},
      {"an ideographic blank name", line(0, "name", "\u3000"), "商品名、数量、单价填写不完整"},
      {"no name", drop(0, "name"), "商品名、数量、单价填写不完整"},
      {"a name that is a number", line(0, "name", 7), "商品名、数量、单价填写不完整"},
      {"quantity 0", line(1, "qty", 0), "商品名、数量、单价填写不完整"},
      {"quantity below 0", line(1, "qty", -7), "商品名、数量、单价填写不完整"},
      {"quantity as text", line(1, "qty", "7"), "商品名、数量、单价填写不完整"},
      {"no quantity", drop(1, "qty"), "商品名、数量、单价填写不完整"},
      {"price below 0", line(2, "price", -0.01), "商品名、数量、单价填写不完整"},
      {"no price", drop(2, "price"), "商品名、数量、单价填写不完整"},
      {"price as text", line(2, "price", "8.325"), "商品名、数量、单价填写不完整"},
      {"no subtotal", drop(2, "subtotal"), "商品小计不能为空"},
      {"subtotal as text", line(2, "subtotal", "8.33"), "subtotal: 金额必须是数字"},
      {"subtotal below 0", line(2, "subtotal", -8.33), "subtotal: 金额不能为负数"},
      {"total of qty × price in floating point", [](Json& o) { o["total"] = 10.35; },
       "合计金额与各项小计之和（10.36）不一致"},
      {"total a fen off", [](Json& o) { o["total"] = 10.37; },
       "合计金额与各项小计之和（10.36）不一致"},
      {"no total", [](Json& o) { o.erase("total"); }, "合计金额与各项小计之和（10.36）不一致"},
      {"total as text", [](Json& o) { o["total"] = "10.36"; }, "total: 金额必须是数字"},
      {"total beyond any sum", [](Json& o) { o["total"] = 1e13; }, "total: 金额超出范围"},
      {"no supplier", [](Json& o) { o["supplierId"] = ""; }, "请选择供应商"},
      {"a blank supplier", [](Json& o) { o["supplierId"] = " "; }, "请选择供应商"},
      {"supplier absent", [](Json& o) { o.erase("supplierId"); }, "请选择供应商"},
      {"an unknown status", [](Json& o) { o["status"] = "完成"; }, "进货单状态不正确"},
      {"a status that is a number", [](Json& o) { o["status"] = 1; }, "进货单状态不正确"},
      {"an unknown settle status", [](Json& o) { o["settleStatus"] = "已付款"; }, "结账状态不正确"},
      {"settled and cancelled",
       [](Json& o) {
         // Settling after cancelling puts both states on one order, which is refused.
         cancel(o);
         settle(o);
       },
       "已取消的单据不能结算"},
      {"settled draft in snake case",
       [](Json& o) {
         // settle_status is read in place of settleStatus, so this order is a settled draft and is
         // refused for lacking stock-in.
         o.erase("settleStatus");
         o["settle_status"] = "已结账";
         o["finance_record_id"] = "fr_1";
       },
       "请先确认入库，再结账"},
      // Stored as sent.
      {"a supplier in snake case",
       [](Json& o) {
         // A supplier given only as supplier_id satisfies the supplier check.
         o.erase("supplierId");
         o["supplier_id"] = "sup_1";
       },
       nullptr},
      {"an invoiced subtotal a few fen off qty × price",
       [](Json& o) {
         // The subtotal is 233.04 against 10 × 23.3 = 233. Only the total must match the
         // subtotals; no subtotal is checked against qty × price.
         o["items"] = {{{"name", "香烟"},
                        {"qty", 10},
                        {"unit", "条"},
                        {"price", 23.3},
                        {"subtotal", 233.04}}};
         o["total"] = 233.04;
       },
       nullptr},
      {"a free line",
       [](Json& o) {
         // A zero price with a zero subtotal is allowed, and the total drops to 1.01 + 1.02 =
         // 2.03.
         o["items"][2]["price"] = 0;
         o["items"][2]["subtotal"] = 0;
         o["total"] = 2.03;
       },
       nullptr},
      {"a fractional quantity", line(1, "qty", 6.5), nullptr},
      {"settle status and status absent",
       [](Json& o) {
         // With both statuses absent, the order is accepted and stored without them.
         o.erase("status");
         o.erase("settleStatus");
       },
       nullptr},
      {"settled with its record in snake case",
       [](Json& o) {
         // A stocked order marked settled, with its record only as finance_record_id, passes the
         // missing-record check.
         confirm(o);
         o["settleStatus"] = "已结账";
         o["finance_record_id"] = "fr_1";
       },
       nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "po_" + std::to_string(++n);
    Json record = order(id);
    c.change(record);
    // The owner holds every right, so only the order's content is judged.
    Reply created = owner.post("/api/purchases", record);
    if (!c.error) {
      EXPECT_EQ(created.json["ok"], true) << created.body;
      EXPECT_EQ(stored_order(id), record);
      continue;
    }
    EXPECT_EQ(created.json, Json({{"ok", false}, {"error", c.error}})) << created.body;
    // A refused create stores nothing under that id.
    EXPECT_TRUE(stored_order(id).is_null());
    // In a push the order is refused alone.
    Reply pushed = owner.post("/api/sync/purchase", {{"purchases", {record, order(id + "_ok")}},
                                                     {"suppliers", Json::array()},
                                                     {"deletedPurchases", Json::array()},
                                                     {"deletedSuppliers", Json::array()}});
    EXPECT_EQ(pushed.json["ok"], true);
    EXPECT_EQ(pushed.json["refused"], Json({id})) << pushed.body;
    EXPECT_EQ(pushed.json["upserted"], 1);
    EXPECT_TRUE(stored_order(id).is_null());
    EXPECT_EQ(stored_order(id + "_ok"), order(id + "_ok"));
  }
}

TEST_F(PurchasingTest, DeletingNeedsTheRightsOfWhatTheStoredOrderHasBeenThrough) {
  struct Case {
    At at;
    const char* user;
    const char* error;  // nullptr: deleted
  };
  // Deleting needs the rights of every stage the stored order reached: create for a draft or
  // cancelled order, plus confirm once stocked, plus finance edit once settled.
  const Case cases[] = {
      {At::Draft, "creator1", nullptr},
      {At::Draft, "confirmer1", "没有新建进货单的权限"},
      {At::Draft, "cashier1", "没有新建进货单的权限"},
      {At::Cancelled, "creator1", nullptr},
      {At::Cancelled, "accountant1", "没有新建进货单的权限"},
      // A cancellation made offline travels only as the deletion.
      {At::Stocked, "creator1", "没有确认入库的权限"},
      {At::Stocked, "buyer1", nullptr},
      {At::Settled, "buyer1", "没有记账 / 改账的权限"},
      {At::Settled, "manager1", nullptr},
      {At::Settled, "admin", nullptr},
      {At::Nothing, "cashier1", nullptr},  // not stored: no deletion, no right needed
  };
  int n = 0;
  for (const auto& c : cases) {
    // Two ids per case let the DELETE and the push each work on their own copy at the same stage.
    const std::string direct = "po_d" + std::to_string(++n), pushed = "po_p" + std::to_string(n);
    SCOPED_TRACE(std::string(c.user) + " #" + std::to_string(n));
    const Json before = store_at(order(direct), c.at);
    const Json before_pushed = store_at(order(pushed), c.at);
    // DELETE /purchases/{id}
    Reply reply = as(c.user).del("/api/purchases/" + direct);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
    } else {
      EXPECT_EQ(reply.json, Json({{"ok", true}, {"id", direct}})) << reply.body;
    }
    // A successful DELETE leaves nothing stored; a refused one leaves the staged order as it was.
    EXPECT_EQ(stored_order(direct), c.error ? before : Json());
    // deletedPurchases of /sync/purchase
    Reply push = as(c.user).post("/api/sync/purchase", {{"purchases", Json::array()},
                                                        {"suppliers", Json::array()},
                                                        {"deletedPurchases", {pushed}},
                                                        {"deletedSuppliers", Json::array()}});
    EXPECT_EQ(push.json["ok"], true);
    // A deletion refused for rights is listed under blocked instead of failing the request.
    EXPECT_EQ(push.json["blocked"], c.error ? Json({pushed}) : Json::array()) << push.body;
    // Deleting an id that was never stored counts 0 and is not blocked.
    EXPECT_EQ(push.json["deleted"], c.error || c.at == At::Nothing ? 0 : 1);
    EXPECT_EQ(stored_order(pushed), c.error ? before_pushed : Json());
  }
}

TEST_F(PurchasingTest, APushIsDecidedRecordByRecordInOneAnswer) {
  const Json draft = store_at(order("po_draft"), At::Draft);
  const Json stocked = store_at(order("po_stocked"), At::Stocked);
  const Json stocked2 = store_at(order("po_stocked2"), At::Stocked);
  const Json cancelled = store_at(order("po_cancelled"), At::Cancelled);
  const Json settled = store_at(order("po_settled"), At::Settled);
  ASSERT_EQ(owner.post("/api/suppliers", {{"id", "sup_idle"}, {"name", "闲置供应商"}}).json["ok"],
            true);

  // Local copies of the staged orders are changed: po_stocked is settled, po_draft gets new lines,
  // po_settled is cancelled, and po_stocked2 is sent back to draft.
  Json settling = stocked, edited = draft, cancelling = settled, undone = stocked2;
  settle(settling);
  edit_lines(edited);
  cancel(cancelling);
  undone["status"] = "草稿";
  struct Push {
    const char* user;
    Json purchases, suppliers, deleted_purchases, deleted_suppliers;
    Json refused, blocked;
    int upserted, deleted;
  };
  const Push pushes[] = {
      // The accountant: settles and cancels a settled order; a new order, a draft's edit,
      // a stock-in undone, a supplier and the deletions are not theirs. The cancelled order
      // sent as stored passes.
      {"accountant1",
       {settling, order("po_new"), edited, undone, cancelled, cancelling},
       {{{"id", "sup_new"}, {"name", "新供应商"}}},
       {"po_cancelled", "po_missing"},
       {"sup_idle"},
       {"sup_new", "po_new", "po_draft", "po_stocked2"},
       {"po_cancelled", "sup_idle"},
       3,
       0},
      // The store manager: everything left, in one transaction; suppliers first, so a new
      // order may name a supplier of the same push; deletions after the orders.
      {"manager1",
       {order("po_new", "sup_new"), edited},
       {{{"id", "sup_new"}, {"name", "新供应商"}, {"settlement", "月结30天"}}},
       {"po_cancelled"},
       {"sup_idle"},
       Json::array(),
       Json::array(),
       3,
       2},
  };
  // The pushes run in order, so the manager finds what the accountant left undone. For the
  // accountant, upserted 3 counts the settlement, the unchanged po_cancelled and the cancellation
  // of po_settled. po_missing is neither deleted nor blocked. For the manager, upserted 3 counts
  // sup_new, po_new and the edited draft, and deleted 2 counts po_cancelled and sup_idle.
  for (const auto& p : pushes) {
    SCOPED_TRACE(p.user);
    Reply reply =
        as(p.user).post("/api/sync/purchase", {{"purchases", p.purchases},
                                               {"suppliers", p.suppliers},
                                               {"deletedPurchases", p.deleted_purchases},
                                               {"deletedSuppliers", p.deleted_suppliers}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["ok"], true);
    EXPECT_EQ(reply.json["refused"], p.refused);
    EXPECT_EQ(reply.json["blocked"], p.blocked);
    EXPECT_EQ(reply.json["upserted"], p.upserted);
    EXPECT_EQ(reply.json["deleted"], p.deleted);
  }
  EXPECT_EQ(stored_order("po_stocked"), settling);
  EXPECT_EQ(stored_order("po_settled"), cancelling);
  // po_stocked2 stays stocked because its move back to draft was refused.
  EXPECT_EQ(stored_order("po_stocked2"), stocked2);
  EXPECT_EQ(stored_order("po_draft"), edited);
  EXPECT_EQ(stored_order("po_new"), order("po_new", "sup_new"));
  EXPECT_TRUE(stored_order("po_cancelled").is_null());
  EXPECT_TRUE(stored("suppliers", "sup_idle").is_null());
  // sup_new was refused for the accountant, so it holds the manager's version with its settlement.
  EXPECT_EQ(stored("suppliers", "sup_new")["settlement"], "月结30天");
}

TEST_F(PurchasingTest, TheVenueGeneratorsBatchArrivesWholeAndCanBeSentAgain) {
  // Made offline or generated: orders stocked in, settled with their finance record,
  // cancelled, and drafts, with their suppliers, in one push by the owner.
  Json suppliers = Json::array(), purchases = Json::array();
  // One supplier per settlement term that the service accepts.
  const char* terms[] = {"现结", "月结15天", "月结30天", "货到付款"};
  for (int s = 0; s < 4; ++s) {
    suppliers.push_back({{"id", "sup_g" + std::to_string(s)},
                         {"name", "供应商" + std::to_string(s)},
                         {"contact", "王经理"},
                         {"phone", "1380000000" + std::to_string(s)},
                         {"settlement", terms[s]},
                         {"note", ""}});
  }
  // Of the 40 orders, by i % 4: 0 is stocked; 1 is stocked and settled; 3 stays a draft. 2 is
  // stocked, then cancelled when i % 8 == 2 (i = 2, 10, 18, 26, 34) and left stocked otherwise.
  // Each order names supplier i % 4.
  for (int i = 0; i < 40; ++i) {
    Json o = order("po_g" + std::to_string(i), "sup_g" + std::to_string(i % 4));
    if (i % 4 != 3) confirm(o);
    if (i % 4 == 1) settle(o);
    if (i % 4 == 2 && i % 8 == 2) cancel(o);
    purchases.push_back(o);
  }
  const Json body = {{"purchases", purchases},
                     {"suppliers", suppliers},
                     {"deletedPurchases", Json::array()},
                     {"deletedSuppliers", Json::array()}};
  // Sending the same body twice gives the same answer. upserted 44 counts the 40 orders and 4
  // suppliers even when they are already stored.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reply reply = owner.post("/api/sync/purchase", body);
    EXPECT_EQ(reply.json, Json({{"ok", true},
                                {"upserted", 44},
                                {"deleted", 0},
                                {"refused", Json::array()},
                                {"blocked", Json::array()}}))
        << reply.body;
    // Sent again by anyone, it changes nothing and needs no right.
    Reply again = as("cashier1").post("/api/sync/purchase", body);
    EXPECT_EQ(again.json["refused"], Json::array()) << again.body;
  }
  // The list equals the sent array, in the sent order and with every field as sent.
  EXPECT_EQ(owner.get("/api/purchases").json, purchases);
  // The 5 suppliers are the 4 generated ones plus sup_1 from set-up.
  EXPECT_EQ(owner.get("/api/suppliers").json.size(), 5u);
}

TEST_F(PurchasingTest, EveryoneReadsOrdersAndSuppliersAsStored) {
  const Json settled = store_at(order("po_1"), At::Settled);
  // Users without the purchase or finance rights still read the same orders and suppliers.
  for (const char* user : {"cashier1", "creator1", "finance1", "accountant1"}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(as(user).get("/api/purchases").json, Json::array({settled}));
    EXPECT_EQ(as(user).get("/api/purchases/po_1").json, settled);
    EXPECT_EQ(as(user).get("/api/suppliers").json.size(), 1u);
    EXPECT_EQ(as(user).get("/api/snapshot").json["data"]["purchases"].size(), 1u);
  }
}

TEST_F(PurchasingTest, TheSeedIsImportedWholeOrNotAtAll) {
  Json seed_order = order("po_xsd_001");
  seed_order["items"] = {
      {{"name", "香烟"}, {"qty", 10}, {"unit", "条"}, {"price", 23.3}, {"subtotal", 233.04}}};
  seed_order["total"] = 233.04;
  confirm(seed_order);
  // A fresh service: nothing stored yet.
  TempDir fresh;
  ServiceProcess other(fresh.path());
  // The fresh service's admin signs in with the owner password.
  Client admin(other.port(), sign_in(other.port(), "admin", kOwnerPassword));
  // Seeding the roles provides the built-in cashier role for the user created next.
  ASSERT_EQ(admin.post("/api/seed/roles", Json::object()).json["ok"], true);
  ASSERT_EQ(admin
                .post("/api/users", {{"id", "u_c"},
                                     {"username", "cashier2"},
                                     {"name", "收银"},
                                     {"role", "cashier"},
                                     {"enabled", true},
                                     {"passwordHash", password_hash("user-pass")}})
                .json["ok"],
            true);
  Client cashier(other.port(), sign_in(other.port(), "cashier2", "user-pass"));
  const Json seed = {
      {"suppliers", {{{"id", "sup_1"}, {"name", "城东烟草"}, {"settlement", "现结"}}}},
      {"purchases", {seed_order}},
      {"deletedPurchases", Json::array()},
      {"deletedSuppliers", Json::array()}};
  // A cashier's start-up imports nothing and leaves the seed on offer.
  Reply refused = cashier.post("/api/seed/purchase", seed);
  EXPECT_EQ(refused.json["ok"], true);
  EXPECT_EQ(refused.json["skipped"], true) << refused.body;
  // Both records are named in refused and neither collection gains anything: the seed is imported
  // whole or not at all.
  EXPECT_EQ(refused.json["refused"], Json({"sup_1", "po_xsd_001"}));
  EXPECT_EQ(admin.get("/api/suppliers").json, Json::array());
  EXPECT_EQ(admin.get("/api/purchases").json, Json::array());
  Reply imported = admin.post("/api/seed/purchase", seed);
  // An admin import answers with a count per collection instead of refused.
  EXPECT_EQ(imported.json, Json({{"ok", true}, {"purchases", 1}, {"suppliers", 1}}))
      << imported.body;
  EXPECT_EQ(admin.get("/api/purchases").json, Json::array({seed_order}));
}

// ---- suppliers ----

TEST_F(PurchasingTest, SuppliersNeedTheirRightANameAndKnownTerms) {
  struct Case {
    const char* user;
    Json supplier;
    const char* error;
  };
  // Builds a supplier from defaults. supplier({}) passes a value that is not an object, so update
  // is skipped and the defaults stand.
  auto supplier = [](const Json& fields) {
    Json s = {{"name", "饮料批发"},
              {"contact", "李"},
              {"phone", "13800000000"},
              {"settlement", "现结"},
              {"note", ""}};
    if (fields.is_object()) s.update(fields);
    return s;
  };
  const Case cases[] = {
      {"supplier1", supplier({}), nullptr},
      {"manager1", supplier({}), nullptr},
      {"admin", supplier({}), nullptr},
      {"cashier1", supplier({}), "没有管理供应商的权限"},
      {"accountant1", supplier({}), "没有管理供应商的权限"},
      {"buyer1", supplier({}), "没有管理供应商的权限"},
      {"supplier1", supplier({{"name", ""}}), "请填写供应商名称"},
      {"supplier1", supplier({{"name", " \u3000 "}}), "请填写供应商名称"},
      {"supplier1", supplier({{"name", nullptr}}), "请填写供应商名称"},
      {"supplier1", supplier({{"name", 12}}), "请填写供应商名称"},
      {"supplier1", supplier({{"settlement", "月结60天"}}),
       "结算方式不正确（现结、月结15天、月结30天、货到付款）"},
      {"supplier1", supplier({{"settlement", 30}}),
       "结算方式不正确（现结、月结15天、月结30天、货到付款）"},
      {"supplier1", supplier({{"settlement", "月结15天"}}), nullptr},
      {"supplier1", supplier({{"settlement", "月结30天"}}), nullptr},
      {"supplier1", supplier({{"settlement", "货到付款"}}), nullptr},
      {"supplier1", supplier({{"settlement", ""}}), nullptr},  // reads as 现结
      {"supplier1", supplier({{"settlement", nullptr}}), nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own id, so earlier suppliers never collide.
    const std::string id = "sup_" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.user) + " " + c.supplier.dump());
    Json sent = c.supplier;
    sent["id"] = id;
    Reply created = as(c.user).post("/api/suppliers", sent);
    if (c.error) {
      EXPECT_EQ(created.json, Json({{"ok", false}, {"error", c.error}})) << created.body;
      EXPECT_TRUE(stored("suppliers", id).is_null());
    } else {
      EXPECT_EQ(created.json["ok"], true) << created.body;
      // An accepted supplier is stored as sent, including an empty or null settlement.
      EXPECT_EQ(stored("suppliers", id), sent);
    }
    // The same in a push: refused alone.
    Reply pushed = as(c.user).post("/api/sync/purchase",
                                   {{"suppliers", {sent}}, {"purchases", Json::array()}});
    EXPECT_EQ(pushed.json["ok"], true);
    EXPECT_EQ(pushed.json["refused"], c.error ? Json({id}) : Json::array()) << pushed.body;
  }

  // Changes of fields: the right, and the fields they give.
  ASSERT_EQ(owner.post("/api/suppliers", {{"id", "sup_x"}, {"name", "饮料批发"}}).json["ok"], true);
  struct Change {
    const char* user;
    Json fields;
    const char* error;
  };
  const Change changes[] = {
      {"supplier1", {{"phone", "13900000000"}}, nullptr},
      {"cashier1", {{"phone", "13700000000"}}, "没有管理供应商的权限"},
      {"cashier1", {{"phone", "13900000000"}}, nullptr},  // as stored
      {"supplier1", {{"name", "  "}}, "请填写供应商名称"},
      {"supplier1",
       {{"settlement", "月结"}},
       "结算方式不正确（现结、月结15天、月结30天、货到付款）"},
      {"supplier1", {{"settlement", "月结15天"}, {"name", "饮料总汇"}}, nullptr},
  };
  // The changes run in order on one supplier. The cashier's second PUT repeats the phone that was
  // just stored, so it changes nothing and needs no right.
  for (const auto& c : changes) {
    SCOPED_TRACE(std::string(c.user) + " " + c.fields.dump());
    Reply reply = as(c.user).put("/api/suppliers/sup_x", c.fields);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
    } else {
      EXPECT_EQ(reply.json["ok"], true) << reply.body;
    }
  }
  // The final record holds only the fields that were given. The refused name and settlement never
  // landed, and fields never sent do not appear.
  EXPECT_EQ(stored("suppliers", "sup_x"), Json({{"id", "sup_x"},
                                                {"name", "饮料总汇"},
                                                {"phone", "13900000000"},
                                                {"settlement", "月结15天"}}));
  // Deleting: the right (an id not stored needs none).
  EXPECT_EQ(as("cashier1").del("/api/suppliers/sup_x").json,
            Json({{"ok", false}, {"error", "没有管理供应商的权限"}}));
  // Deleting an id that is not stored succeeds without any right.
  EXPECT_EQ(as("cashier1").del("/api/suppliers/sup_nobody").json["ok"], true);
  EXPECT_EQ(as("supplier1").del("/api/suppliers/sup_x").json["ok"], true);
  EXPECT_TRUE(stored("suppliers", "sup_x").is_null());
}

TEST_F(PurchasingTest, ASupplierIsKeptOnlyByOrdersThatAreNotCancelled) {
  ASSERT_EQ(owner.post("/api/suppliers", {{"id", "sup_2"}, {"name", "饮料批发"}}).json["ok"], true);
  store_at(order("po_draft", "sup_2"), At::Draft);
  store_at(order("po_stocked", "sup_2"), At::Stocked);
  store_at(order("po_cancelled1", "sup_2"), At::Cancelled);
  store_at(order("po_cancelled2", "sup_2"), At::Cancelled);
  // An order that names sup_2 only as supplier_id is counted too.
  Json snake = order("po_snake");
  snake.erase("supplierId");
  snake["supplier_id"] = "sup_2";
  ASSERT_EQ(owner.post("/api/purchases", snake).json["ok"], true);
  // po_other names sup_1, so it never counts for sup_2.
  store_at(order("po_other", "sup_1"), At::Draft);

  struct Step {
    std::function<void()> before;
    Json used;  // null: deleted
  };
  // Each helper returns a closure that the loop runs later, capturing this for owner and
  // stored_order.
  auto remove = [&](const char* id) {
    return
        [=, this] { EXPECT_EQ(owner.del(std::string("/api/purchases/") + id).json["ok"], true); };
  };
  auto cancel_stored = [&](const char* id) {
    return [=, this] {
      Json o = stored_order(id);
      cancel(o);
      EXPECT_EQ(owner.post("/api/purchases", o).json["ok"], true);
    };
  };
  // The counts go step by step: 3 (po_draft, po_stocked, po_snake), then 2 after deleting the
  // draft, then 1 after cancelling po_stocked. After po_snake is cancelled, deletion succeeds.
  const Step steps[] = {
      {[] {}, 3},  // a draft, a stocked-in order and one in snake case; the cancelled ones not
      {remove("po_draft"), 2},
      {cancel_stored("po_stocked"), 1},
      {cancel_stored("po_snake"), nullptr},  // three cancelled orders still name it
  };
  for (const auto& step : steps) {
    step.before();
    SCOPED_TRACE(step.used.dump());
    // Through /sync/purchase first (blocked), then DELETE (the number in `used`).
    Reply push = owner.post("/api/sync/purchase", {{"deletedSuppliers", {"sup_2"}}});
    if (step.used.is_null()) {
      EXPECT_EQ(push.json["deleted"], 1) << push.body;
      EXPECT_EQ(push.json["blocked"], Json::array());
      EXPECT_TRUE(stored("suppliers", "sup_2").is_null());
      break;
    }
    EXPECT_EQ(push.json["blocked"], Json({"sup_2"})) << push.body;
    Reply reply = owner.del("/api/suppliers/sup_2");
    // The refusal reports the count both inside the message and as used.
    EXPECT_EQ(reply.json,
              Json({{"ok", false},
                    {"error", "该供应商还有 " + step.used.dump() + " 张进货单，不能删除"},
                    {"used", step.used}}))
        << reply.body;
  }
  // Deleting the supplier leaves its cancelled orders still naming it.
  EXPECT_EQ(stored_order("po_cancelled1")["supplierId"], "sup_2");
  // The other supplier still has its draft.
  EXPECT_EQ(owner.del("/api/suppliers/sup_1").json["used"], 1);
}

// ---- receivables ----

TEST_F(ReceivablesTest, WritingReceivablesNeedsTheFinanceRight) {
  struct Case {
    const char* user;
    bool stored_first;
    std::function<void(Json&)> change;
    const char* error;
  };
  const auto nothing = [](Json&) {};
  // Rows that store first are updates, and the rest are creates. Posting the stored receivable
  // unchanged needs no right.
  const Case cases[] = {
      {"finance1", false, nothing, nullptr},
      {"accountant1", false, nothing, nullptr},
      {"manager1", false, nothing, nullptr},
      {"admin", false, nothing, nullptr},
      {"cashier1", false, nothing, "没有记账 / 改账的权限"},
      {"buyer1", false, nothing, "没有记账 / 改账的权限"},
      {"accountant1", true, [](Json& r) { r["amount"] = 1300; }, nullptr},
      {"cashier1", true, [](Json& r) { r["amount"] = 1300; }, "没有记账 / 改账的权限"},
      // Receiving and undoing a receipt book money: the finance right too.
      {"finance1", true, receive, nullptr},
      {"confirmer1", true, receive, "没有记账 / 改账的权限"},
      {"cashier1", true, receive, "没有记账 / 改账的权限"},
      // Sent as stored: no right needed.
      {"cashier1", true, nothing, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "ar_" + std::to_string(++n);
    SCOPED_TRACE(std::string(c.user) + " #" + std::to_string(n));
    Json before;
    // stored_first has the owner store the receivable first, so before holds the stored copy;
    // otherwise before stays null.
    if (c.stored_first) {
      ASSERT_EQ(owner.post("/api/receivables", receivable(id)).json["ok"], true);
      before = stored("receivables", id);
    }
    Json sent = receivable(id);
    c.change(sent);
    Reply reply = as(c.user).post("/api/receivables", sent);
    if (c.error) {
      EXPECT_EQ(reply.json, Json({{"ok", false}, {"error", c.error}})) << reply.body;
      // A refused post leaves the stored receivable, or its absence, unchanged.
      EXPECT_EQ(stored("receivables", id), before);
    } else {
      EXPECT_EQ(reply.json, Json({{"ok", true}, {"id", id}})) << reply.body;
      EXPECT_EQ(stored("receivables", id), sent);
    }
  }
  // Deleting: the right; a received receivable too (its receipt undone offline travels as the
  // deletion); an id not stored needs none.
  Json received = receivable("ar_received");
  receive(received);
  ASSERT_EQ(owner.post("/api/receivables", received).json["ok"], true);
  EXPECT_EQ(as("cashier1").del("/api/receivables/ar_1").json,
            Json({{"ok", false}, {"error", "没有记账 / 改账的权限"}}));
  // Deleting an id that is not stored needs no right.
  EXPECT_EQ(as("cashier1").del("/api/receivables/ar_nobody").json["ok"], true);
  EXPECT_EQ(as("finance1").del("/api/receivables/ar_1").json["ok"], true);
  // A received receivable can be deleted with the finance right as well.
  EXPECT_EQ(as("accountant1").del("/api/receivables/ar_received").json["ok"], true);
  EXPECT_TRUE(stored("receivables", "ar_1").is_null());
  EXPECT_TRUE(stored("receivables", "ar_received").is_null());
  // Everyone reads them, as today.
  EXPECT_EQ(as("cashier1").get("/api/receivables").json.size(), 9u);
}

TEST_F(ReceivablesTest, AReceivableHoldsAPartnerABillAnAmountADateAndASource) {
  struct Case {
    Json fields;
    const char* error;
  };
  // Amounts of 0 or null get the greater-than-0 message, while negative, text and overflowing
  // amounts get the amount check's own messages. A date must be a real calendar day in YYYY-MM-DD
  // with nothing after it, so a day missing from its month is refused and a leap day passes. An
  // empty source is accepted.
  const Case cases[] = {
      {{{"partner", ""}}, "请填写往来单位"},
      {{{"partner", "\u3000"}}, "请填写往来单位"},
      {{{"partner", nullptr}}, "请填写往来单位"},
      {{{"bill", "  "}}, "请填写单据号"},
      {{{"bill", 2026001}}, "请填写单据号"},
      {{{"amount", 0}}, "金额必须是大于 0 的数字"},
      {{{"amount", nullptr}}, "金额必须是大于 0 的数字"},
      {{{"amount", -5}}, "amount: 金额不能为负数"},
      {{{"amount", "100"}}, "amount: 金额必须是数字"},
      {{{"amount", 1e308}}, "amount: 金额超出范围"},
      {{{"date", "2026-02-30"}}, "发生日期不正确（YYYY-MM-DD）"},
      {{{"date", "2026/03/01"}}, "发生日期不正确（YYYY-MM-DD）"},
      {{{"date", "2026-03-0中"}}, "发生日期不正确（YYYY-MM-DD）"},
      {{{"date", "2026-03-01T08:00:00"}}, "发生日期不正确（YYYY-MM-DD）"},
      {{{"date", ""}}, "发生日期不正确（YYYY-MM-DD）"},
      {{{"source", "美团"}}, "来源只能是「平台结算」或「会员挂账」"},
      {{{"source", 1}}, "来源只能是「平台结算」或「会员挂账」"},
      {{{"source", "会员挂账"}}, nullptr},
      {{{"source", ""}}, nullptr},  // reads as 平台结算
      {{{"amount", 0.01}}, nullptr},
      {{{"date", "2028-02-29"}}, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    const std::string id = "ar_" + std::to_string(++n);
    Json record = receivable(id);
    // update overwrites only the listed fields of an otherwise whole receivable.
    record.update(c.fields);
    Reply created = as("accountant1").post("/api/receivables", record);
    if (!c.error) {
      EXPECT_EQ(created.json["ok"], true) << created.body;
      EXPECT_EQ(stored("receivables", id), record);
      continue;
    }
    EXPECT_EQ(created.json, Json({{"ok", false}, {"error", c.error}})) << created.body;
    EXPECT_TRUE(stored("receivables", id).is_null());
    // The same through a change of fields, and in a push (refused alone).
    ASSERT_EQ(owner.post("/api/receivables", receivable(id)).json["ok"], true);
    // The PUT merges the same bad fields into the stored record and is refused with the same
    // message.
    EXPECT_EQ(as("accountant1").put("/api/receivables/" + id, c.fields).json["error"], c.error);
    EXPECT_EQ(stored("receivables", id), receivable(id));
    Reply pushed =
        as("accountant1")
            .post("/api/sync/receivables",
                  {{"receivables", {record, receivable(id + "_ok")}}, {"deleted", Json::array()}});
    EXPECT_EQ(pushed.json["ok"], true);
    EXPECT_EQ(pushed.json["refused"], Json({id})) << pushed.body;
    EXPECT_EQ(pushed.json["upserted"], 1);
    // Neither the refused PUT nor the refused push touched the stored copy.
    EXPECT_EQ(stored("receivables", id), receivable(id));
  }
  // A field left out of a whole record is as bad as a blank one.
  for (const char* field : {"partner", "bill", "amount", "date"}) {
    SCOPED_TRACE(field);
    Json record = receivable(std::string("ar_without_") + field);
    record.erase(field);
    EXPECT_EQ(owner.post("/api/receivables", record).json["ok"], false);
  }
  Json without_source = receivable("ar_without_source");
  without_source.erase("source");
  // An absent source is accepted.
  EXPECT_EQ(owner.post("/api/receivables", without_source).json["ok"], true);
}

TEST_F(ReceivablesTest, APushIsDecidedReceivableByReceivable) {
  ASSERT_EQ(owner.post("/api/receivables", receivable("ar_stored")).json["ok"], true);
  ASSERT_EQ(owner.post("/api/receivables", receivable("ar_gone")).json["ok"], true);
  Json received = receivable("ar_stored");
  receive(received);
  Json bad = receivable("ar_bad");
  bad["amount"] = 0;
  struct Push {
    const char* user;
    Json receivables, deleted;
    Json refused, blocked;
    int upserted, removed;
  };
  const Push pushes[] = {
      // A cashier: only what is stored as it is passes.
      {"cashier1",
       {receivable("ar_stored"), receivable("ar_new"), received},
       {"ar_gone", "ar_missing"},
       {"ar_new", "ar_stored"},
       {"ar_gone"},
       1,
       0},
      // The accountant: the new one and the receipt; the bad one alone is refused.
      {"accountant1",
       {receivable("ar_new"), received, bad, {{"partner", "无编号"}}},
       {"ar_gone", "ar_missing"},
       {"ar_bad", nullptr},
       Json::array(),
       2,
       1},
  };
  // For the cashier, ar_stored sent unchanged passes and counts 1 upserted, while the same id with
  // a receipt is refused. ar_gone is blocked, and ar_missing, never stored, is neither blocked nor
  // counted. For the accountant, the record with no id is refused as a null entry, and ar_gone is
  // deleted.
  for (const auto& p : pushes) {
    SCOPED_TRACE(p.user);
    Reply reply = as(p.user).post("/api/sync/receivables",
                                  {{"receivables", p.receivables}, {"deleted", p.deleted}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["ok"], true);
    EXPECT_EQ(reply.json["refused"], p.refused) << reply.body;
    EXPECT_EQ(reply.json["blocked"], p.blocked);
    EXPECT_EQ(reply.json["upserted"], p.upserted);
    EXPECT_EQ(reply.json["deleted"], p.removed);
  }
  // The accountant's push stored the receipt on ar_stored.
  EXPECT_EQ(stored("receivables", "ar_stored"), received);
  EXPECT_EQ(stored("receivables", "ar_new"), receivable("ar_new"));
  EXPECT_TRUE(stored("receivables", "ar_gone").is_null());
  EXPECT_TRUE(stored("receivables", "ar_bad").is_null());
}

}  // namespace
}  // namespace norvale::testing
