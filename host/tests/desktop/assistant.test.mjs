// The assistant panel in the real window, driven through WebKitWebDriver: the owner signs in
// against a real data service, chooses a working folder that does not exist yet, sends a
// question with a picture to a stand-in agent named by DSH_BIN and sees its lines stream in;
// a second stand-in that exits with code 2 ends in an error.
// Run through ./run; NORVALE_DASHBOARD_BIN names the host executable, NORVALE_SERVICE_BIN the
// data service (default: beside the host in the same build folder).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { openWindow, screenshot, signIn, startDataService, until, windowEnv, writeAddressFile } from './window-driver.mjs';

const BIN = process.env.NORVALE_DASHBOARD_BIN;
const SERVICE_BIN =
  process.env.NORVALE_SERVICE_BIN ?? path.resolve(path.dirname(BIN ?? '.'), '..', 'service', 'norvale-data-service');
const PASSWORD = `owner-${Math.random().toString(36).slice(2, 10)}`;
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// The agent stand-ins: "--version" answers the ping; a run gets "--profile headless TASK".
const GOOD_AGENT = `#!/bin/sh
if [ "$1" = "--version" ]; then echo "dsh 9.9.9"; exit 0; fi
echo "收到任务"
echo "工作目录: $(pwd)"
picture=$(printf '%s\\n' "$3" | sed -n 's/^- //p' | head -n 1)
if [ -f "$picture" ]; then echo "已读取图片 $(basename "$picture")"; fi
echo "提问者: $(printf '%s\\n' "$3" | sed -n 's/^\\[账号\\] //p')"
`;
const FAILING_AGENT = `#!/bin/sh
if [ "$1" = "--version" ]; then echo "dsh 9.9.9"; exit 0; fi
echo "开始处理"
echo "找不到配置" >&2
exit 2
`;

// The last agent message: its status, its text and everything it shows.
const LAST_AGENT_STATE = `const m = [...document.querySelectorAll('[data-testid="assistant-message"][data-role="agent"]')].at(-1);
return m ? { status: m.dataset.status, text: m.querySelector('[data-testid="agent-text"]').textContent, all: m.textContent } : null;`;

test('the signed-in owner asks the agent with a picture in the real window and sees its lines stream in', async (t) => {
  assert.ok(fs.existsSync(SERVICE_BIN), `the data service is built: ${SERVICE_BIN}`);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-assistant-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const dirs = Object.fromEntries(['roaming', 'local', 'tmp', 'cwd', 'data'].map((n) => [n, path.join(root, n)]));
  Object.values(dirs).forEach((dir) => fs.mkdirSync(dir, { recursive: true }));

  // The data service with a first owner, on a port of its own choosing.
  const { origin } = await startDataService(t, SERVICE_BIN, { dataDir: dirs.data, password: PASSWORD });
  writeAddressFile(dirs.roaming, `${origin}/api`);

  const agent = path.join(root, 'bin', 'dsh');
  fs.mkdirSync(path.dirname(agent));
  fs.writeFileSync(agent, GOOD_AGENT, { mode: 0o755 });
  const picture = path.join(root, '收银台.png');
  fs.writeFileSync(picture, Buffer.from(PNG_BASE64, 'base64'));

  const env = windowEnv(dirs, root, { DSH_BIN: agent });
  const { driver } = await openWindow(t, BIN, { cwd: dirs.cwd, env });

  // Sign in as the owner.
  await signIn(driver, 'admin', PASSWORD);

  // Open the panel: the host found the stand-in agent.
  await driver.click('[data-testid="assistant-button"]');
  await until('the agent is connected', async () => (await driver.texts('[data-testid="assistant-status"]'))[0] === '已连接');

  // A working folder that does not exist yet: saving it creates it.
  const workdir = path.join(root, '工作区', '门店 A');
  await driver.click('button[aria-label="工作目录"]');
  await driver.type('#assistant-workdir-input', workdir);
  await driver.clickButton('保存');
  await until('the folder is accepted', async () => (await driver.texts('[data-testid="assistant-workdir"] [role="status"]'))[0]);
  assert.ok(fs.statSync(workdir).isDirectory());
  console.log(`screenshot: ${screenshot('assistant-desktop-workdir')}`);
  await driver.click('button[aria-label="工作目录"]');

  // A picture from the file picker, then the question.
  await driver.type('[data-testid="assistant-picker"]', picture);
  await until('the picture is saved by the host', async () => (await driver.texts('[data-testid="pending-picture"]')).length === 1);
  assert.deepEqual(await driver.texts('[data-testid="pending-picture"]'), ['×']); // saved: no "未落盘"
  await driver.type('[data-testid="assistant-input"]', '把收银台的按钮调大一些');
  await driver.type('[data-testid="assistant-input"]', '\uE007'); // Enter

  const done = await until('the run is done', async () => {
    const state = await driver.execute(LAST_AGENT_STATE);
    return state?.status === 'done' ? state : null;
  });
  const saved = fs.readdirSync(path.join(dirs.tmp, 'norvale-dashboard-attachments'));
  assert.equal(saved.length, 1);
  assert.match(saved[0], /^shot-\d+\.png$/);
  assert.equal(done.text, ['收到任务', `工作目录: ${workdir}`, `已读取图片 ${saved[0]}`, '提问者: admin'].join('\n'));
  assert.match(done.all, /完成$/);
  const user = await driver.execute(
    `const m = document.querySelector('[data-testid="assistant-message"][data-role="user"]'); return { text: m.textContent, pictures: m.querySelectorAll('img[alt="附件"]').length };`,
  );
  assert.deepEqual(user, { text: '把收银台的按钮调大一些', pictures: 1 });
  console.log(`screenshot: ${screenshot('assistant-desktop-done')}`);

  // A second stand-in that fails with exit code 2.
  fs.writeFileSync(agent, FAILING_AGENT, { mode: 0o755 });
  await driver.type('[data-testid="assistant-input"]', '再来一次');
  await driver.type('[data-testid="assistant-input"]', '\uE007');
  const failed = await until('the run fails', async () => {
    const state = await driver.execute(LAST_AGENT_STATE);
    return state?.status === 'error' ? state : null;
  });
  assert.deepEqual(failed.text.split('\n').slice(-1), ['进程退出码: 2']);
  assert.deepEqual(failed.text.split('\n').slice(0, 2).sort(), ['开始处理', '找不到配置'].sort());
  assert.match(failed.all, /出错$/);
  assert.equal(await driver.execute('return document.querySelector(\'[data-testid="assistant-input"]\').disabled;'), false);
  console.log(`screenshot: ${screenshot('assistant-desktop-error')}`);
});
