// The venue the generator describes: a large internet café with an esports-hotel floor (about
// 260 seats, 18 rooms and 60 staff), its people, suppliers and partners. Every domain module takes
// its names from here, so that later domains (employees, payslips, purchases, meters) agree with
// the finance records written now.

export const VENUE = {
  name: '诺维电竞',
  seats: 260,
  rooms: 18,
} as const;

/** Staff names, in the order people were hired. */
export const STAFF_NAMES = [
  '陈晓峰', '李婷', '王浩然', '张敏', '刘洋', '赵雪', '孙嘉豪', '周丽娟', '吴俊杰', '郑思雨',
  '冯涛', '何静', '许文博', '马晓燕', '高宇航', '林佳怡', '罗志强', '梁欣然', '宋凯', '唐雨萱',
  '韩磊', '曹颖', '邓子轩', '彭小龙', '蒋梦瑶', '谢宁', '袁博', '潘悦', '杜航', '程诗琪',
] as const;

/** Suppliers of shop goods (snacks, drinks, instant noodles) and of beer and spirits. */
export const GOODS_SUPPLIERS = ['鑫源商贸', '永辉批发', '康师傅经销部', '农夫山泉城东经销', '旺旺食品直供'] as const;
export const DRINK_SUPPLIERS = ['华润雪花啤酒经销', '青岛啤酒城区代理', '百威英博直营', '红牛维他命饮料'] as const;

export const DRINK_GOODS = ['雪花勇闯天涯 20 箱', '青岛纯生 15 箱', '百威 12 箱', '红牛 30 箱', '东鹏特饮 25 箱', '江小白 6 箱', '可乐雪碧 40 箱'] as const;

export const REPAIRS = [
  '更换显卡风扇', '更换机械键盘', '更换电竞鼠标', '主机电源维修', '显示器屏幕更换', '耳机批量更换',
  '空调加氟清洗', '网线重新布线', '交换机端口维修', '电竞椅气杆更换', '客房热水器维修', '门禁系统维修',
  'UPS 电池更换', '服务器硬盘更换',
] as const;
export const TECHNICIANS = ['李师傅', '王师傅', '张工', '刘工', '外包·快修帮'] as const;

export const RENOVATIONS = [
  ['包间区翻新（首付）', '锦程装饰'],
  ['大厅电竞区改造（进度款）', '锦程装饰'],
  ['酒店客房软装升级', '一品家居装饰'],
  ['门头灯箱及外立面', '光影广告工程'],
  ['新风系统安装', '清源暖通工程'],
  ['比赛区舞台搭建', '锐视展览工程'],
] as const;

export const GAME_PRIVILEGES = ['英雄联盟网吧特权', '穿越火线网吧特权', '王者荣耀电竞区授权', '永劫无间网吧特权', '无畏契约网吧特权', 'DOTA2 网吧特权'] as const;
export const CARD_PLATFORMS = ['腾讯 Q 币卡', '网易一卡通', '完美世界点卡', 'Steam 充值卡', '盛大一卡通'] as const;

export const REIMBURSE_PURPOSES = [
  '购买打印纸', '快递费', '打车去银行', '采购清洁用品', '采购灯泡', '员工聚餐', '比赛奖品', '办公用品',
  '修锁', '购买插线板', '绿植养护', '消防器材年检',
] as const;
export const PETTY_CASH_PURPOSES = ['前台找零备用金', '夜班备用金补足', '客房备用金', '日常零星采购'] as const;

export const SHAREHOLDERS = ['周建国', '林海', '陈芳'] as const;
export const SHAREHOLDER_REASONS = ['个人借支', '季度预支分红', '临时周转'] as const;

export const BROADBAND_LINES = [
  { note: '电信 1000M', fen: 298_000 },
  { note: '联通 500M 备用线', fen: 88_000 },
] as const;

export const SHIFTS = ['早班', '中班', '晚班'] as const;
