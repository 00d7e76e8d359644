#include "service/staff_rules.h"

#include <cmath>

#include "service/input_rules.h"

namespace norvale {

namespace {

bool may_change_staff(const Service::Call& call) {
  return call.can("staff:manage") || call.can("staff:approve");
}

// A blank or missing name (in a whole record), a name given blank (in a change), or a base
// salary that is not a number from 0 to kMaxYuan (whenever the field is there; an employee
// without one reads as 0).
std::optional<std::string> employee_problem(const Json& fields, bool whole) {
  if (!fields.is_object()) return "员工记录必须是对象";
  auto name = fields.find("name");
  if (whole || name != fields.end()) {
    if (name == fields.end() || !name->is_string() || trim(name->get<std::string>()).empty()) {
      return "请填写姓名";
    }
  }
  auto salary = fields.find("baseSalary");
  if (salary != fields.end()) {
    if (salary->is_null() || money_problem(*salary, false)) {
      return "基本工资必须是不小于 0 的数字";
    }
  }
  return std::nullopt;
}

}  // namespace

const CollectionRules& employee_rules() {
  static const CollectionRules rules{
      .may_write = may_change_staff,
      .no_right = "没有管理员工档案的权限",
      .problem = employee_problem,
      // Both spellings a client may have stored the number under.
      .private_fields = {"idCard", "id_card"},
      .may_read_private = may_change_staff,
  };
  return rules;
}

}  // namespace norvale
