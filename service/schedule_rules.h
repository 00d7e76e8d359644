// The shift schedule: cells {employeeId, date, shift} keyed by employee and date, written only
// with staff:schedule; the shift types the configuration defines, and a month's figures per
// employee (days worked and hours) as the schedule screen counts them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace norvale {

using Json = nlohmann::json;

// The collection that holds the cells.
constexpr const char* kScheduleCells = "schedules";

// How many cells name the employee.
std::int64_t schedule_cells_of(sqlite3* db, const std::string& employee_id);
// The cells of a month written YYYY-MM, by date.
std::vector<Json> schedule_cells_in(sqlite3* db, const std::string& month);

struct ShiftType {
  std::string name;
  double hours = 0;  // 0 marks a rest shift
};

// The shift types by code: the enabled configuration items of type "shift" that have a code
// (hours from their `extra`, 0 when absent), else the four built-in ones.
std::map<std::string, ShiftType> shift_types(const std::vector<Json>& config_items);

struct MonthFigures {
  int work_days = 0;  // cells holding a shift that is not a rest shift (unknown codes count)
  int rest_days = 0;  // cells holding "rest" or a shift of 0 hours
  double hours = 0;   // the work shifts' hours (0 for an unknown code)
};

// One employee's figures over the given cells.
MonthFigures month_figures(const std::map<std::string, ShiftType>& types,
                           const std::vector<std::string>& shift_codes);

}  // namespace norvale
