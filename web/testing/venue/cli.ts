// Fills a data service with a generated venue:
//
//   npx --prefix web tsx web/testing/venue/cli.ts --base http://127.0.0.1:8911/api \
//       --user admin --password … --seed 1 [--end 2026-12] [--until 2026-12-15]
//
// The password may come from NORVALE_SEED_PASSWORD instead of --password, which keeps it out of
// the process list. Exit status 1 when the sign-in fails or the service refuses anything.

import { parseArgs } from 'node:util';
import { generateVenue } from './index';
import { seedVenue, signInToService } from './seed';

async function main(): Promise<number> {
  const { values } = parseArgs({
    options: {
      base: { type: 'string', default: 'http://127.0.0.1:8911/api' },
      user: { type: 'string', default: 'admin' },
      password: { type: 'string' },
      seed: { type: 'string', default: '1' },
      end: { type: 'string' },
      until: { type: 'string' },
    },
  });
  const password = values.password ?? process.env.NORVALE_SEED_PASSWORD ?? '';
  if (!password) {
    console.error('[venue] 缺少密码：用 --password 或环境变量 NORVALE_SEED_PASSWORD 给出');
    return 2;
  }
  const seed = Number(values.seed);
  if (!Number.isInteger(seed)) {
    console.error(`[venue] --seed 应为整数: ${values.seed}`);
    return 2;
  }

  const venue = generateVenue({ seed, endMonth: values.end, until: values.until });
  console.log(
    `[venue] 种子 ${seed}，${venue.months[0]} 至 ${venue.months[venue.months.length - 1]}：` +
      `${venue.accounts.length} 个账户，${venue.finance.length} 条财务记录，` +
      `${venue.employees.length} 名员工，${venue.schedule.length} 个排班格，` +
      `${venue.payslips.length} 张工资单，${venue.approvals.length} 条员工申请，` +
      `${venue.suppliers.length} 家供应商，${venue.purchases.length} 张进货单，${venue.receivables.length} 笔应收款，` +
      `${venue.equity.shareholders.length} 位股东，${venue.equity.entries.length} 笔股东往来`,
  );
  const session = await signInToService(values.base, values.user, password);
  const report = await seedVenue(session, venue);
  const failed = report.refused.length > 0 || report.errors.length > 0;
  console.log(failed ? '[venue] 写入完成，但有被拒收的数据（见上）' : '[venue] 写入完成');
  return failed ? 1 : 0;
}

main().then(
  (code) => {
    process.exitCode = code;
  },
  (err: unknown) => {
    console.error(`[venue] ${err instanceof Error ? err.message : String(err)}`);
    process.exitCode = 1;
  },
);
