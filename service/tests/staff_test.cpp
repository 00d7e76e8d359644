// The staff archive and the shift schedule on the data service: who may change employees and
// cells (direct writes, /sync/employees with its field changes, /sync/schedules,
// /seed/schedule), what an employee and a cell must hold, the identity-card number that only
// staff managers and approvers read, and the month's schedule as a spreadsheet.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// One user the rights tests sign in as, with the outcome each write should have for them: `staff`
// predicts whether employee writes succeed, `schedule` whether cell writes do.
struct Role {
  std::string user;  // username ("admin" for the owner)
  bool staff;        // may change employees (staff:manage or staff:approve)
  bool schedule;     // may change cells (staff:schedule)
};

// Five users covering every mix the tests check: admin and manager1 hold both rights, approver1
// only the staff one (its role has just staff:approve), cashier1 and accountant1 neither. The
// order matters: DirectWritesFollowTheStaffRights turns a user's index into a day of the month, so
// admin writes on 2026-10-01 and approver1 on 2026-10-05.
const std::vector<Role> kRoles = {
    {"admin", true, true},         {"manager1", true, true},   {"cashier1", false, false},
    {"accountant1", false, false}, {"approver1", true, false},
};

// Builds a complete employee in wire form, every stored field included, with idCard set and userId
// null. Tests start from this and override or erase single fields, so two records built with the
// same arguments compare equal.
Json employee(const std::string& id, const std::string& code, const std::string& name) {
  return {{"id", id},
          {"code", code},
          {"name", name},
          {"post", "网管"},
          {"dept", "技术部"},
          {"store", "s1"},
          {"hireDate", "2026-01-05"},
          {"baseSalary", 4500},
          {"phone", "13800000000"},
          {"status", "在职"},
          {"note", ""},
          {"regularDate", "2026-01-05"},
          {"idCard", "110101199001011234"},
          {"emergency", "母亲 13900000000"},
          {"userId", nullptr}};
}

// A schedule cell is one shift for one employee on one date; the service keys it by the employee
// id and the date.
Json cell(const std::string& employee_id, const std::string& date, const std::string& shift) {
  return {{"employeeId", employee_id}, {"date", date}, {"shift", shift}};
}

// Reads a reply's list as a set so tests do not depend on its order. Non-string entries are kept
// as their JSON text, so a null entry becomes "null", which is how the schedule sync's refused
// list names an item that has no employee id.
std::set<std::string> text_set(const Json& list) {
  std::set<std::string> out;
  for (const auto& value : list) {
    out.insert(value.is_string() ? value.get<std::string>() : value.dump());
  }
  return out;
}

// Each test starts its own service with four signed-in users besides the owner. approver1 gets a
// custom role with only staff:approve, so it can change employees but not cells.
class StaffTest : public ServiceWithUsers {
 protected:
  void SetUp() override {
    // Stops SetUp if the service fails to start, so no user is added to a service that is not
    // running.
    ASSERT_NO_FATAL_FAILURE(start());
    add_user("manager1", "manager", {.id = "u_mgr"});
    add_user("cashier1", "cashier", {.id = "u_cash"});
    add_user("accountant1", "accountant", {.id = "u_acct"});
    // Only staff:approve is granted, which the export test relies on when it expects this user to
    // be refused.
    add_user("approver1", custom_role("审批专员", {"staff:approve"}), {.id = "u_appr"});
  }

  // Any non-200 answer, including an unknown id, reads as a null Json. Tests therefore use is_null
  // and is_object to check whether a record exists.
  Json stored_employee(const std::string& id) {
    Reply reply = owner.get("/api/employees/" + id);
    return reply.status == 200 ? reply.json : Json();
  }

  // Flattens the owner's schedule list into "date|employeeId" keys, the same form the sync replies
  // use in their refused and blocked lists. For example, e_keep on 2026-10-01 with a morning shift
  // becomes "2026-10-01|e_keep" mapped to "morning".
  std::map<std::string, std::string> cells() {
    std::map<std::string, std::string> out;
    for (const auto& c : owner.get("/api/schedules").json) {
      out[c["date"].get<std::string>() + "|" + c["employeeId"].get<std::string>()] = c["shift"];
    }
    return out;
  }

  // Writes as the owner, who may do anything. The ASSERT leaves only this helper on failure, so
  // callers go on after a failed write.
  void put_employee(const Json& record) {
    ASSERT_EQ(owner.post("/api/employees", record).json["ok"], true) << record.dump();
  }
};

// Each role in turn creates, changes and deletes employees, then sets and clears cells. Writes
// that would change nothing must succeed whatever the role's rights.
TEST_F(StaffTest, DirectWritesFollowTheStaffRights) {
  put_employee(employee("e_keep", "A001", "张三"));
  for (const auto& role : kRoles) {
    SCOPED_TRACE(role.user);
    Client client = as(role.user);
    const std::string mine = "e_" + role.user;
    // The owner creates a fresh record for each role to try to delete, so one role's success
    // cannot hide another role's refusal.
    put_employee(employee(mine + "_victim", "V" + role.user, "待删"));
    // The snapshot is taken per role because earlier staff roles have already changed e_keep's
    // phone.
    const Json keep = stored_employee("e_keep");

    // Employees: create, change, delete.
    Reply made = client.post("/api/employees", employee(mine, "N" + role.user, "新人"));
    // A refused write still answers 200, with ok false and the error checked below.
    EXPECT_EQ(made.json["ok"], role.staff) << made.body;
    EXPECT_EQ(stored_employee(mine).is_object(), role.staff);
    Reply changed = client.put("/api/employees/e_keep", {{"phone", "137" + role.user}});
    EXPECT_EQ(changed.json["ok"], role.staff) << changed.body;
    Reply removed = client.del("/api/employees/" + mine + "_victim");
    EXPECT_EQ(removed.json["ok"], role.staff) << removed.body;
    EXPECT_EQ(stored_employee(mine + "_victim").is_null(), role.staff);
    if (!role.staff) {
      for (const Reply& reply : {made, changed, removed}) {
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json["error"], "没有管理员工档案的权限");
      }
      // A refused change must leave the record exactly as the snapshot, not just its phone.
      EXPECT_EQ(stored_employee("e_keep"), keep);
    } else {
      EXPECT_EQ(stored_employee("e_keep")["phone"], "137" + role.user);
    }
    // Writing a record exactly as it is stored changes nothing and needs no right.
    EXPECT_EQ(client.post("/api/employees", stored_employee("e_keep")).json["ok"], true);
    EXPECT_EQ(client.put("/api/employees/e_keep", {{"name", "张三"}}).json["ok"], true);
    EXPECT_EQ(client.del("/api/employees/e_nobody").json["ok"], true);

    // Cells: set and clear.
    const std::string date = "2026-10-0" + std::to_string(&role - kRoles.data() + 1);
    // The owner sets the cell first so a refused overwrite visibly leaves "morning" in place.
    ASSERT_EQ(owner.post("/api/schedules", cell("e_keep", date, "morning")).json["ok"], true);
    Reply set = client.post("/api/schedules", cell("e_keep", date, "night"));
    EXPECT_EQ(set.json["ok"], role.schedule) << set.body;
    // The new cell names the role's own employee, which exists only if the employee create above
    // succeeded. Roles with the schedule right all hold the staff right too.
    Reply set_new = client.post("/api/schedules", cell(mine, date, "middle"));
    EXPECT_EQ(set_new.json["ok"], role.schedule) << set_new.body;
    EXPECT_EQ(cells().count(date + "|" + mine), role.schedule ? 1u : 0u);
    EXPECT_EQ(cells()[date + "|e_keep"], role.schedule ? "night" : "morning");
    const std::string current = cells()[date + "|e_keep"];
    // Re-posting whatever shift is stored now is a no-op and succeeds for every role.
    EXPECT_EQ(client.post("/api/schedules", cell("e_keep", date, current)).json["ok"], true);
    Reply cleared = client.del("/api/schedules/e_keep/" + date);
    EXPECT_EQ(cleared.json["ok"], role.schedule) << cleared.body;
    EXPECT_EQ(cells().count(date + "|e_keep"), role.schedule ? 0u : 1u);
    // Clearing a cell that does not exist changes nothing and is allowed without the right.
    EXPECT_EQ(client.del("/api/schedules/e_keep/2020-01-01").json["ok"], true);
    if (!role.schedule) {
      for (const Reply& reply : {set, set_new, cleared}) {
        EXPECT_EQ(reply.json["error"], "没有编辑排班的权限");
      }
    }
  }
}

// A seed is judged by whether it would import anything. An empty seed answers ok for anyone, and a
// non-empty one needs the scheduling right.
TEST_F(StaffTest, ASeedNeedsTheSchedulingRightOnlyWhenItWouldImport) {
  Json seed = {{"items",
                {cell("e_1", "2026-10-01", "morning"), cell("e_1", "2026-10-02", "off"),
                 cell("e_1", "2026-02-30", "off")}},
               {"deleted", {"2026-10-02|e_1"}}};
  // approver1 is included to show that the staff right alone does not allow a seed.
  for (const char* user : {"cashier1", "approver1"}) {
    Client client = as(user);
    Reply empty = client.post("/api/seed/schedule", {{"items", Json::array()}});
    EXPECT_EQ(empty.json["ok"], true);
    EXPECT_EQ(empty.json["reason"], "种子排班为空");
    Reply refused = client.post("/api/seed/schedule", seed);
    EXPECT_EQ(refused.json["ok"], false) << user;
    EXPECT_EQ(refused.json["error"], "没有编辑排班的权限");
  }
  EXPECT_TRUE(cells().empty());
  Reply imported = as("manager1").post("/api/seed/schedule", seed);
  EXPECT_EQ(imported.json["ok"], true) << imported.body;
  EXPECT_EQ(imported.json["schedules"], 1);  // the cleared cell and the 30th of February are not
  EXPECT_EQ(cells(), (std::map<std::string, std::string>{{"2026-10-01|e_1", "morning"}}));
  // Once cells exist, the seed is skipped without a rights check, so cashier1 gets a skipped
  // answer rather than a refusal.
  Reply again = as("cashier1").post("/api/seed/schedule", seed);
  EXPECT_EQ(again.json["skipped"], true);
}

// One push mixes every kind of entry: a new record, an unchanged one, a changed one, a patch, a
// patch for an unknown id, and deletes of a free record, a record with a cell and an unknown id.
// The answer's counts and lists are then checked per role.
TEST_F(StaffTest, EmployeeSyncAppliesWhatTheCallerMayChangeAndListsTheRest) {
  for (const auto& role : kRoles) {
    SCOPED_TRACE(role.user);
    const std::string p = "e_" + role.user + "_";
    put_employee(employee(p + "same", "S1", "原样"));
    put_employee(employee(p + "changed", "C1", "改过"));
    put_employee(employee(p + "patched", "P1", "补丁"));
    Json with_leave = employee(p + "patched", "P1", "补丁");
    with_leave["status"] = "离职";
    with_leave["leaveDate"] = "2026-09-30";
    with_leave["leaveReason"] = "回老家";
    // Re-posting the patched record with leave fields gives the patch below something to clear.
    put_employee(with_leave);
    put_employee(employee(p + "gone", "G1", "要删"));
    put_employee(employee(p + "scheduled", "K1", "有排班"));
    // The cell makes this employee undeletable, so deleting it is reported as blocked even for
    // staff roles.
    ASSERT_EQ(
        owner.post("/api/schedules", cell(p + "scheduled", "2026-10-01", "morning")).json["ok"],
        true);
    Json changed = employee(p + "changed", "C1", "改过");
    changed["baseSalary"] = 5200;
    const Json before_changed = stored_employee(p + "changed");
    const Json before_patched = stored_employee(p + "patched");

    Json body = {
        {"employees", {employee(p + "new", "N1", "新人"), stored_employee(p + "same"), changed}},
        {"updated",
         {{p + "patched", {{"status", "在职"}, {"leaveDate", nullptr}, {"leaveReason", nullptr}}},
          {p + "nowhere", {{"phone", "1"}}}}},
        {"deleted", {p + "gone", p + "scheduled", p + "never"}}};
    Reply reply = as(role.user).post("/api/sync/employees", body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["ok"], true) << reply.body;
    // A patch for an id with no stored record is skipped for every role and is not counted as
    // refused.
    EXPECT_EQ(reply.json["skipped"], Json({p + "nowhere"}));
    if (role.staff) {
      EXPECT_EQ(reply.json["refused"], Json::array());
      // Staff roles delete only the free record. The unknown id in the delete list shows up in
      // neither the blocked list nor the deleted count.
      EXPECT_EQ(reply.json["blocked"], Json({p + "scheduled"}));
      // upserted counts the new, unchanged and changed records, 3 in all. merged counts the one
      // patch.
      EXPECT_EQ(reply.json["upserted"], 3);
      EXPECT_EQ(reply.json["merged"], 1);
      EXPECT_EQ(reply.json["deleted"], 1);
      EXPECT_EQ(stored_employee(p + "new")["name"], "新人");
      EXPECT_EQ(stored_employee(p + "changed")["baseSalary"], 5200);
      Json patched = stored_employee(p + "patched");
      EXPECT_EQ(patched["status"], "在职");
      EXPECT_TRUE(patched.value("leaveDate", Json()).is_null());
      EXPECT_TRUE(patched.value("leaveReason", Json()).is_null());
      // A patch touches only the fields it names; idCard and name keep their stored values.
      EXPECT_EQ(patched["idCard"], before_patched["idCard"]);  // untouched fields stay
      EXPECT_EQ(patched["name"], "补丁");
      EXPECT_TRUE(stored_employee(p + "gone").is_null());
    } else {
      EXPECT_EQ(text_set(reply.json["refused"]),
                (std::set<std::string>{p + "new", p + "changed", p + "patched"}));
      EXPECT_EQ(text_set(reply.json["blocked"]),
                (std::set<std::string>{p + "gone", p + "scheduled"}));
      // Without the right, only the record that matches what is stored is accepted. Both deletes
      // are blocked and the three real changes are refused.
      EXPECT_EQ(reply.json["upserted"], 1);  // the unchanged record
      EXPECT_EQ(reply.json["merged"], 0);
      EXPECT_EQ(reply.json["deleted"], 0);
      EXPECT_TRUE(stored_employee(p + "new").is_null());
      EXPECT_EQ(stored_employee(p + "changed"), before_changed);
      EXPECT_EQ(stored_employee(p + "patched"), before_patched);
      EXPECT_TRUE(stored_employee(p + "gone").is_object());
    }
    EXPECT_TRUE(stored_employee(p + "scheduled").is_object());
  }

  // A change to the values already stored needs no right; a push without `updated` answers as
  // the other synchronisation resources do.
  Client cashier = as("cashier1");
  // e_admin_same was created in admin's round with name 原样 and salary 4500. Patching it with those
  // same values is a no-op, so cashier1's merge counts and nothing is refused.
  Reply same =
      cashier.post("/api/sync/employees",
                   {{"employees", Json::array()},
                    {"updated", {{"e_admin_same", {{"name", "原样"}, {"baseSalary", 4500}}}}},
                    {"deleted", Json::array()}});
  EXPECT_EQ(same.json["merged"], 1) << same.body;
  EXPECT_EQ(same.json["refused"], Json::array());
  // With no `updated` key, the reply has no merged count at all, unlike the push above.
  Reply plain = cashier.post("/api/sync/employees",
                             {{"employees", Json::array()}, {"deleted", Json::array()}});
  EXPECT_EQ(plain.json["ok"], true);
  EXPECT_FALSE(plain.json.contains("merged"));
}

// Every case is tried three ways: as a whole new record, as a change to a stored one, and through
// the sync resource. All three must agree on accepting or refusing it.
TEST_F(StaffTest, AnEmployeeNeedsANameAndASalaryOfAtLeastZero) {
  put_employee(employee("e_base", "A001", "张三"));
  const Json base = stored_employee("e_base");
  struct Case {
    Json fields;  // null values remove the field from a whole record
    const char* error;
  };
  // A blank or whitespace-only name is refused and one with spaces around it is accepted. A salary
  // must be a JSON number of at least zero, so the string "4500" and true are refused.
  const Case cases[] = {
      {{{"name", ""}}, "请填写姓名"},
      {{{"name", "   "}}, "请填写姓名"},
      {{{"name", 12}}, "请填写姓名"},
      {{{"baseSalary", -1}}, "基本工资必须是不小于 0 的数字"},
      {{{"baseSalary", -0.01}}, "基本工资必须是不小于 0 的数字"},
      {{{"baseSalary", "4500"}}, "基本工资必须是不小于 0 的数字"},
      {{{"baseSalary", "abc"}}, "基本工资必须是不小于 0 的数字"},
      {{{"baseSalary", true}}, "基本工资必须是不小于 0 的数字"},
      {{{"baseSalary", 0}}, nullptr},
      {{{"baseSalary", 5500.5}}, nullptr},
      {{{"name", " 李四 "}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    // A whole new record.
    Json record = employee("e_new", "A002", "王五");
    // The case's fields override those in a complete record.
    for (auto& [key, value] : c.fields.items()) record[key] = value;
    Reply created = owner.post("/api/employees", record);
    EXPECT_EQ(created.json["ok"], c.error == nullptr) << created.body;
    if (c.error) {
      EXPECT_EQ(created.json["error"], c.error);
    }
    EXPECT_EQ(stored_employee("e_new").is_object(), c.error == nullptr);
    // The new record is removed after each case so the next case creates it again instead of
    // changing it.
    owner.del("/api/employees/e_new");
    // A change of a stored record.
    Reply changed = owner.put("/api/employees/e_base", c.fields);
    EXPECT_EQ(changed.json["ok"], c.error == nullptr) << changed.body;
    if (c.error) {
      EXPECT_EQ(changed.json["error"], c.error);
      EXPECT_EQ(stored_employee("e_base"), base);
    }
    // The same through the synchronisation resource: refused, the rest still applied.
    record["id"] = "e_synced";
    Reply synced = owner.post("/api/sync/employees",
                              {{"employees", {record, employee("e_fine", "A009", "赵六")}},
                               {"updated", {{"e_base", c.fields}}},
                               {"deleted", Json::array()}});
    EXPECT_EQ(synced.json["ok"], true);
    const std::set<std::string> refused =
        c.error ? std::set<std::string>{"e_synced", "e_base"} : std::set<std::string>{};
    EXPECT_EQ(text_set(synced.json["refused"]), refused);
    EXPECT_TRUE(stored_employee("e_fine").is_object());
    owner.del("/api/employees/e_synced");
    // The accepted cases (salary 0, salary 5500.5, name " 李四 ") changed e_base, so it is rewritten
    // to the base before the next case.
    ASSERT_EQ(owner.post("/api/employees", base).json["ok"], true);
  }
  // A record without a name at all; one without a salary reads as 0 and is fine.
  Json nameless = employee("e_x", "A003", "");
  nameless.erase("name");
  // A record with no name field at all is refused like an empty name.
  EXPECT_EQ(owner.post("/api/employees", nameless).json["error"], "请填写姓名");
  Json unpaid = employee("e_y", "A004", "钱七");
  unpaid.erase("baseSalary");
  // A missing salary reads as 0 and passes.
  EXPECT_EQ(owner.post("/api/employees", unpaid).json["ok"], true);
  // A change that does not touch the name may leave it out.
  EXPECT_EQ(owner.put("/api/employees/e_y", {{"phone", "13700000000"}}).json["ok"], true);
}

// Checks that every wire field survives storage, and that the identity-card number is visible only
// to users who may manage or approve staff, in the list, the single read and the snapshot alike.
TEST_F(StaffTest, TheWholeWireFormIsStoredAndTheIdCardOnlyShownToStaffManagers) {
  Json record = employee("e_full", "A001", "张三");
  record["userId"] = "u_cash";
  put_employee(record);
  Json legacy = employee("e_legacy", "A002", "李四");
  // This record stores the number under id_card instead of idCard, and the hiding must apply to
  // that key too.
  legacy.erase("idCard");
  legacy["id_card"] = "220101199202023456";
  put_employee(legacy);
  put_employee(employee("e_plain", "A003", "王五"));
  // Clearing idCard leaves a record that every reader sees the same way.
  owner.put("/api/employees/e_plain", {{"idCard", nullptr}});

  struct Reader {
    std::string user;
    bool sees;
  };
  for (const Reader& reader :
       {Reader{"admin", true}, Reader{"manager1", true}, Reader{"approver1", true},
        Reader{"cashier1", false}, Reader{"accountant1", false}}) {
    SCOPED_TRACE(reader.user);
    Client client = as(reader.user);
    std::map<std::string, Json> listed;
    for (const auto& e : client.get("/api/employees").json) listed[e["id"]] = e;
    // Every reader, cashier1 and accountant1 included, lists all three employees. Only the card
    // field differs between readers.
    ASSERT_EQ(listed.size(), 3u);
    std::map<std::string, Json> snapshot;
    const Reply whole = client.get("/api/snapshot");
    for (const auto& e : whole.json["data"]["employees"]) snapshot[e["id"]] = e;
    for (const Json& full :
         {listed["e_full"], client.get("/api/employees/e_full").json, snapshot["e_full"]}) {
      EXPECT_EQ(full["regularDate"], "2026-01-05");
      EXPECT_EQ(full["emergency"], "母亲 13900000000");
      EXPECT_EQ(full["userId"], "u_cash");
      EXPECT_EQ(full["name"], "张三");
      // The key is absent, not just empty, for readers who may not see it.
      EXPECT_EQ(full.contains("idCard"), reader.sees);
      if (reader.sees) {
        EXPECT_EQ(full["idCard"], "110101199001011234");
      }
    }
    for (const Json& old :
         {listed["e_legacy"], client.get("/api/employees/e_legacy").json, snapshot["e_legacy"]}) {
      EXPECT_EQ(old.contains("id_card"), reader.sees);
      EXPECT_EQ(old["name"], "李四");
    }
    EXPECT_EQ(listed["e_plain"]["name"], "王五");
  }
}

// For each role, the owner first stores three morning cells on 2026-10-01 to 10-03. The role then
// pushes a mix of unchanged, changed, new, oddly keyed and invalid items, plus two deletes.
TEST_F(StaffTest, ScheduleSyncAppliesWhatTheCallerMayChangeAndListsTheRest) {
  for (const auto& role : kRoles) {
    SCOPED_TRACE(role.user);
    const std::string e = "e_" + role.user;
    ASSERT_EQ(owner
                  .post("/api/sync/schedules",
                        {{"items",
                          {cell(e, "2026-10-01", "morning"), cell(e, "2026-10-02", "morning"),
                           cell(e, "2026-10-03", "morning")}},
                         {"deleted", Json::array()}})
                  .json["upserted"],
              3);
    Json body = {{"items",
                  {cell(e, "2026-10-01", "morning"),  // as stored
                   cell(e, "2026-10-02", "night"),    // changed
                   cell(e, "2026-10-04", "middle"),   // new
                   {{"employee_id", e}, {"date", "2026-10-05T00:00:00"}, {"shift", "off"}},
                   cell(e, "2026-02-30", "morning"),
                   cell(e, "2026-13-01", "morning"),
                   cell(" ", "2026-10-06", "morning"),
                   cell(e, "2026-10-07", ""),
                   {{"date", "2026-10-08"}, {"shift", "off"}}}},
                 {"deleted",
                  {{{"employeeId", e}, {"date", "2026-10-03"}},
                   {{"employeeId", e}, {"date", "2026-10-09"}}}}};
    Reply reply = as(role.user).post("/api/sync/schedules", body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["ok"], true);
    // Invalid items are refused for every role. The blank employee id stays in its key as " ", and
    // the item with no employee id at all is listed as null, which text_set turns into "null".
    std::set<std::string> invalid = {"2026-02-30|" + e, "2026-13-01|" + e, "2026-10-06| ",
                                     "2026-10-07|" + e, "null"};
    auto now = cells();
    if (role.schedule) {
      EXPECT_EQ(text_set(reply.json["refused"]), invalid);
      EXPECT_EQ(reply.json["blocked"], Json::array());
      // Four cells are accepted: the unchanged one, the changed one, the new one and the 10-05
      // one. Deleting the absent 10-09 cell counts for nothing and is not blocked.
      EXPECT_EQ(reply.json["upserted"], 4);
      EXPECT_EQ(reply.json["deleted"], 1);
      EXPECT_EQ(now["2026-10-02|" + e], "night");
      EXPECT_EQ(now["2026-10-04|" + e], "middle");
      EXPECT_EQ(now["2026-10-05|" + e], "off");
      EXPECT_EQ(now.count("2026-10-03|" + e), 0u);
    } else {
      std::set<std::string> refused = invalid;
      // Without the right, the three real changes join the invalid items in the refused list. The
      // delete of the stored 10-03 cell is blocked, and only the unchanged cell counts.
      refused.insert({"2026-10-02|" + e, "2026-10-04|" + e, "2026-10-05|" + e});
      EXPECT_EQ(text_set(reply.json["refused"]), refused);
      EXPECT_EQ(reply.json["blocked"], Json({"2026-10-03|" + e}));
      EXPECT_EQ(reply.json["upserted"], 1);
      EXPECT_EQ(reply.json["deleted"], 0);
      EXPECT_EQ(now["2026-10-02|" + e], "morning");
      EXPECT_EQ(now.count("2026-10-04|" + e), 0u);
      EXPECT_EQ(now["2026-10-03|" + e], "morning");
    }
    EXPECT_EQ(now.count("2026-02-30|" + e), 0u);
  }

  // One cell at a time: the same checks answer their reasons.
  const std::pair<Json, const char*> refusals[] = {
      {cell("e_1", "2026-02-29", "morning"), "日期格式不正确"},
      {cell("e_1", "20261001", "morning"), "日期格式不正确"},
      {cell("", "2026-10-01", "morning"), "排班需要 employeeId、date 和 shift"},
      {cell("e_1", "2026-10-01", ""), "排班需要 employeeId、date 和 shift"},
  };
  for (const auto& [body, error] : refusals) {
    Reply reply = owner.post("/api/schedules", body);
    EXPECT_EQ(reply.json["ok"], false) << body.dump();
    EXPECT_EQ(reply.json["error"], error) << body.dump();
  }
  // 2028 is a leap year, so its 29 February is a valid date.
  EXPECT_EQ(owner.post("/api/schedules", cell("e_1", "2028-02-29", "morning")).json["ok"], true);
  // Cells still name an employee: that employee cannot be deleted.
  put_employee(employee("e_1", "A001", "张三"));
  // The 2028-02-29 cell above names e_1, so deleting the employee is refused.
  EXPECT_EQ(owner.del("/api/employees/e_1").json["ok"], false);
}

// ---- the month's schedule as a spreadsheet ----

TEST_F(StaffTest, TheScheduleMonthExportsToASpreadsheet) {
  // Seeds the configuration before adding a custom shift type, "late", worth 7.5 hours.
  ASSERT_EQ(owner.post("/api/seed/config", Json::object()).json["ok"], true);
  ASSERT_EQ(owner
                .post("/api/app-config", {{"type", "shift"},
                                          {"name", "晚到班"},
                                          {"code", "late"},
                                          {"sortOrder", 50},
                                          {"extra",
                                           {{"startTime", "10:00"},
                                            {"endTime", "17:30"},
                                            {"hours", 7.5},
                                            {"color", "#10b981"}}}})
                .json["ok"],
            true);
  struct Person {
    const char* id;
    const char* code;
    const char* name;
    const char* post;
    const char* hired;
    const char* status;
  };
  const Person people[] = {
      {"e_net", "A002", "网管甲", "网管", "2025-01-01", "在职"},
      {"e_cash_new", "A001", "收银新", "收银员", "2026-01-01", "试用"},
      {"e_cash_old", "A003", "收银老", "收银员", "2025-06-01", "在职"},
      {"e_boss", "A004", "前店长", "店长", "2024-01-01", "离职"},
      {"e_left", "A005", "早走了", "网管", "2024-01-01", "离职"},
      {"e_bar", "A006", "调酒师", "调酒", "2023-01-01", "在职"},
  };
  for (const auto& p : people) {
    Json record = employee(p.id, p.code, p.name);
    record["post"] = p.post;
    record["hireDate"] = p.hired;
    record["status"] = p.status;
    put_employee(record);
  }
  // Ten cells: some outside February 2028, an unknown shift code "xyz", a cell for the resigned
  // e_boss, and one for e_gone, which has no employee record. The sync stores all ten.
  Json items = {
      cell("e_net", "2028-02-01", "morning"), cell("e_net", "2028-02-02", "morning"),
      cell("e_net", "2028-02-03", "late"),    cell("e_net", "2028-02-04", "off"),
      cell("e_net", "2028-02-29", "xyz"),     cell("e_net", "2028-01-31", "morning"),
      cell("e_net", "2028-03-01", "morning"), cell("e_boss", "2028-02-10", "night"),
      cell("e_left", "2028-01-10", "night"),  cell("e_gone", "2028-02-15", "middle"),
  };
  ASSERT_EQ(owner.post("/api/sync/schedules", {{"items", items}, {"deleted", Json::array()}})
                .json["upserted"],
            10);

  std::string token = sign_in(service->port(), "cashier1", "user-pass");  // staff:view
  // A one-digit month, 2028-2, is accepted and named 2028-02 in the file name.
  Download file = download(service->port(), token, "/api/export/schedule.xlsx?month=2028-2");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.type, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // The plain filename is the fallback, and filename* carries the UTF-8 name percent-encoded.
  EXPECT_EQ(file.disposition,
            "attachment; filename=\"schedule.xlsx\"; filename*=UTF-8''"
            "%E6%8E%92%E7%8F%AD%E8%A1%A8_2028-02.xlsx");
  TempDir out;
  auto path = out.path() / "schedule.xlsx";
  // The body is written to disk because zip_member and sheet_cells read from a path.
  std::ofstream(path, std::ios::binary) << file.body;
  const std::string workbook = zip_member(path, "xl/workbook.xml");
  // The grid sheet comes before the hours sheet in the workbook.
  EXPECT_LT(workbook.find("name=\"排班表\""), workbook.find("name=\"本月工时统计\""));

  // The grid: title, headers (29 days in February 2028), then the rows in the screen's order —
  // by position (店长, 收银员, 网管, then others), then hire date — with the resigned employee who
  // holds a cell this month and, last, a cell's employee the archive no longer has.
  auto grid = sheet_cells(path, 1);
  EXPECT_EQ(grid["A1"], "排班表 2028 年 2 月");
  EXPECT_EQ(grid["A2"], "工号");
  EXPECT_EQ(grid["B2"], "姓名");
  EXPECT_EQ(grid["C2"], "岗位");
  EXPECT_EQ(grid["D2"], "1");
  // Day n sits in column 3+n, so day 1 is D (4) and day 29 is AF (32). AG would be a 30th day,
  // which February 2028 lacks.
  EXPECT_EQ(grid["AF2"], "29");
  EXPECT_EQ(grid.count("AG2"), 0u);
  // Rows sort by post (店长, 收银员, 网管, then others), then by hire date, so 收银老 (2025-06) precedes 收银新
  // (2026-01). The resigned 前店长 appears because it holds a February cell, and e_gone comes last
  // with only its id in the name column.
  const std::vector<std::vector<std::string>> rows = {
      {"A004", "前店长", "店长"}, {"A003", "收银老", "收银员"}, {"A001", "收银新", "收银员"},
      {"A002", "网管甲", "网管"}, {"A006", "调酒师", "调酒"},   {"", "e_gone", ""},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string n = std::to_string(r + 3);
    // An absent cell counts as empty text, which e_gone's code and post are.
    EXPECT_EQ(grid.count("A" + n) ? grid["A" + n] : "", rows[r][0]) << n;
    EXPECT_EQ(grid["B" + n], rows[r][1]) << n;
    EXPECT_EQ(grid.count("C" + n) ? grid["C" + n] : "", rows[r][2]) << n;
  }
  // 早走了 resigned and its only cell is in January, so there is no ninth row.
  EXPECT_EQ(grid.count("B9"), 0u);  // 早走了 holds no cell this month
  // 网管甲's days: 早班, 早班, 晚到班, 休息, … the unknown code on the 29th as it is.
  EXPECT_EQ(grid["D6"], "早班");
  EXPECT_EQ(grid["E6"], "早班");
  EXPECT_EQ(grid["F6"], "晚到班");
  EXPECT_EQ(grid["G6"], "休息");
  EXPECT_EQ(grid.count("H6"), 0u);
  // A shift code with no configured type is shown as the code itself.
  EXPECT_EQ(grid["AF6"], "xyz");
  // Column M is day 10 (13 minus 3) in 前店长's row 3, and column R is day 15 in e_gone's row 8.
  EXPECT_EQ(grid["M3"], "晚班");  // the 10th
  EXPECT_EQ(grid["R8"], "中班");  // the 15th

  // Hours: work days count every shift that is not a rest (the unknown code too, with 0 hours).
  auto hours = sheet_cells(path, 2);
  EXPECT_EQ(hours["A1"], "本月工时统计 2028 年 2 月");
  EXPECT_EQ(hours["A2"], "工号");
  EXPECT_EQ(hours["B2"], "姓名");
  EXPECT_EQ(hours["C2"], "出勤天数");
  EXPECT_EQ(hours["D2"], "工时");
  const std::map<std::string, std::pair<std::string, std::string>> figures = {
      {"前店长", {"1", "8"}},
      {"收银老", {"0", "0"}},
      {"网管甲", {"4", "23.5"}},
      {"e_gone", {"1", "8"}}};
  // Rows are found by name rather than position, and names missing from the figures are skipped.
  for (int r = 3; r <= 8; ++r) {
    const std::string n = std::to_string(r);
    auto expected = figures.find(hours["B" + n]);
    if (expected == figures.end()) continue;
    EXPECT_EQ(hours["C" + n], expected->second.first) << hours["B" + n];
    EXPECT_EQ(hours["D" + n], expected->second.second) << hours["B" + n];
  }
  // The hours sheet lists people in the same order as the grid.
  EXPECT_EQ(hours["B5"], "收银新");

  // Without configured shift types the built-in four name the cells.
  for (const auto& item : owner.get("/api/app-config").json) {
    if (item["type"] == "shift") {
      owner.post("/api/app-config/" + item["id"].get<std::string>() + "/toggle",
                 {{"enabled", false}});
    }
  }
  Download builtin = download(service->port(), token, "/api/export/schedule.xlsx?month=2028-02");
  ASSERT_EQ(builtin.status, 200);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << builtin.body;
  grid = sheet_cells(path, 1);
  EXPECT_EQ(grid["D6"], "早班");
  // Without the config, "late" is an unknown code. It still counts as a work day but adds 0 hours,
  // so the total drops to 8+8=16 over the same 4 days.
  EXPECT_EQ(grid["F6"], "late");
  hours = sheet_cells(path, 2);
  EXPECT_EQ(hours["C6"], "4");
  EXPECT_EQ(hours["D6"], "16");

  struct Refusal {
    std::string user, month;
    int status;
    const char* error;
  };
  // Malformed months get 400. approver1, whose role holds only staff:approve, gets 403 for a
  // well-formed month.
  const Refusal refusals[] = {
      {"admin", "2028-13", 400, "月份格式不正确"},
      {"admin", "2028-00", 400, "月份格式不正确"},
      {"admin", "28-02", 400, "月份格式不正确"},
      {"admin", "2028-02-01", 400, "月份格式不正确"},
      {"admin", "", 400, "月份格式不正确"},
      {"admin", "2028-1a", 400, "月份格式不正确"},
      {"approver1", "2028-02", 403, "没有查看员工的权限"},
  };
  for (const auto& r : refusals) {
    std::string user_token =
        sign_in(service->port(), r.user, r.user == "admin" ? kOwnerPassword : "user-pass");
    Download answer =
        download(service->port(), user_token, "/api/export/schedule.xlsx?month=" + r.month);
    EXPECT_EQ(answer.status, r.status) << r.user << " " << r.month;
    // The body is parsed without exceptions, so an answer that is not JSON fails the checks below
    // instead of aborting the loop.
    Json json = Json::parse(answer.body, nullptr, false);
    EXPECT_EQ(json["ok"], false) << answer.body;
    EXPECT_EQ(json["error"], r.error) << answer.body;
  }
}

}  // namespace
}  // namespace norvale::testing
