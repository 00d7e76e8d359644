/*
 * Builds the built-in configuration as one JSON array of items, all stamped with the given
 * `created_at`. Every item goes through the `add` lambda, and each list numbers its sort orders in
 * steps of 10. Ids are made from a type prefix plus `order / 10`, so the same input always gives
 * the same ids.
 */
#include "service/defaults.h"

#include <utility>
#include <vector>

namespace norvale {

using Json = nlohmann::json;

Json default_config(const std::string& created_at) {
  Json items = Json::array();
  // When left out, `code` and `parent` become JSON null and `extra` an empty object. Every item is
  // marked enabled and builtin.
  auto add = [&](const std::string& id, const char* type, const std::string& name, int order,
                 Json code = nullptr, Json parent = nullptr, Json extra = Json::object()) {
    items.push_back({{"id", id},
                     {"type", type},
                     {"name", name},
                     {"parentId", parent},
                     {"code", code},
                     {"sortOrder", order},
                     {"enabled", true},
                     {"builtin", true},
                     {"extra", extra},
                     {"createdAt", created_at}});
  };

  add("cfg_store_s1", "store", "诺维电竞", 10, "s1");
  add("cfg_store_s2", "store", "澜岳电竞酒店", 20, "s2");

  int order = 10;
  for (const char* name :
       {"网费收入", "商品零售", "酒店房费", "美团收入", "抖音收入", "岚溪收入"}) {
    // The id suffix counts from 1: the third income item has order 30 and gets "cfg_income_3".
    add("cfg_income_" + std::to_string(order / 10), "income_item", name, order);
    order += 10;
  }

  struct Category {
    const char* id;
    const char* name;
    const char* desc;
    std::vector<const char*> items;
  };
  const std::vector<Category> categories = {
      {"fixed", "固定运营", "水电、网络等日常固定开销", {"电费", "水费", "网络宽带"}},
      {"hr", "人力成本", "员工薪酬及相关支出", {"员工工资", "工资预支", "奖金补贴"}},
      {"goods", "商品采购", "超市商品、酒水等进货", {"商品货款", "商品进货", "酒水采购"}},
      {"maintain", "设备维护", "机器维修、店面装修", {"装修", "维修"}},
      {"platform", "平台内容", "游戏特权、点卡等", {"游戏特权", "点卡采购"}},
      {"capital", "资金往来", "股东预支、报销等", {"股东预支", "报销", "备用金"}},
  };
  // `order` is reset before each list, so every list's sort orders start again at 10.
  order = 10;
  for (const auto& category : categories) {
    std::string category_id = std::string("cfg_expcat_") + category.id;
    add(category_id, "expense_category", category.name, order, category.id, nullptr,
        {{"desc", category.desc}});
    int item_order = 10;
    for (const char* item : category.items) {
      // Expense items point to their category through `parentId`. Their numbering restarts for
      // each category, so the second "hr" item is "cfg_expcat_hr_2".
      add(category_id + "_" + std::to_string(item_order / 10), "expense_item", item, item_order,
          nullptr, category_id);
      item_order += 10;
    }
    order += 10;
  }

  order = 10;
  for (const char* name : {"店长", "收银员", "网管", "财务", "保洁", "厨师"}) {
    add("cfg_post_" + std::to_string(order / 10), "post", name, order);
    order += 10;
  }
  order = 10;
  for (const char* name : {"营运部", "财务部", "技术部", "后勤部"}) {
    add("cfg_dept_" + std::to_string(order / 10), "dept", name, order);
    order += 10;
  }

  // The shift's code is both its `code` and its id suffix. Its times, hours and colour go into
  // `extra`.
  auto shift = [&](const char* code, const char* name, int sort, Json start, Json end, int hours,
                   const char* color) {
    add(std::string("cfg_shift_") + code, "shift", name, sort, code, nullptr,
        {{"startTime", start}, {"endTime", end}, {"hours", hours}, {"color", color}});
  };
  shift("morning", "早班", 10, "08:00", "16:00", 8, "#3b82f6");
  shift("middle", "中班", 20, "16:00", "24:00", 8, "#8b5cf6");
  shift("night", "晚班", 30, "00:00", "08:00", 8, "#f59e0b");
  // The rest shift keeps null start and end times and 0 hours.
  shift("off", "休息", 40, nullptr, nullptr, 0, "#52525b");

  order = 10;
  for (const char* name : {"香烟", "酒水饮料", "零食", "泡面速食", "游戏点卡"}) {
    add("cfg_goodscat_" + std::to_string(order / 10), "goods_category", name, order);
    order += 10;
  }
  order = 10;
  for (const char* name : {"条", "包", "箱", "瓶", "个", "件"}) {
    add("cfg_unit_" + std::to_string(order / 10), "goods_unit", name, order);
    order += 10;
  }
  // Items come out in the order they were added: stores, income items, each expense category
  // followed by its items, posts, departments, shifts, goods categories, then units.
  return items;
}

}  // namespace norvale
