// Helpers shared by the tests that drive the real desktop window through WebKitWebDriver against
// a real data service: starting programs whose output is kept, waiting for a condition, the
// WebDriver client, the data service with a first owner, the window's session and the sign-in.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const IDENTIFIER = 'com.norvale.esports.dashboard';
export const SHOTS = process.env.NORVALE_SCREENS_DIR ?? path.join(os.tmpdir(), 'norvale-screens');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function freePort(host = '127.0.0.1') {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, host, resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// `beforeKill` runs first at the end of the test. With `group` the program gets a process group
// of its own, and the whole group is ended: WebKitWebDriver's browser is its child.
export function spawnLogged(t, program, args, options, { group = false, beforeKill } = {}) {
  const child = spawn(program, args, { ...options, detached: group, stdio: ['ignore', 'pipe', 'pipe'] });
  const proc = { child, output: '' };
  child.stdout.on('data', (chunk) => (proc.output += chunk));
  child.stderr.on('data', (chunk) => (proc.output += chunk));
  t.after(async () => {
    if (beforeKill) await beforeKill().catch(() => undefined);
    try {
      if (group) process.kill(-child.pid, 'SIGKILL');
      else if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    } catch {
      // already gone
    }
  });
  return proc;
}

export async function until(what, probe, ms = 30000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await sleep(150);
  }
  throw new Error(`timed out: ${what}`);
}

export class Driver {
  constructor(base, sessionId) {
    this.base = base;
    this.session = `/session/${sessionId}`;
  }
  static async call(base, method, route, body, ms = 120000) {
    const response = await fetch(base + route, {
      method,
      signal: AbortSignal.timeout(ms),
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json)}`);
    return json.value;
  }
  call(method, route, body, ms) {
    return Driver.call(this.base, method, this.session + route, body, ms);
  }
  execute(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }
  async find(css) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: css });
    return Object.values(found)[0];
  }
  async click(css) {
    await this.call('POST', `/element/${await this.find(css)}/click`, {});
  }
  async type(css, text) {
    await this.call('POST', `/element/${await this.find(css)}/value`, { text });
  }
  // Text of the elements matching the selector, in order.
  texts(css) {
    return this.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', [css]);
  }
  // The element a script answers (null: not there).
  async elementFrom(script, args, what) {
    const found = await this.execute(script, args);
    if (!found) throw new Error(`not found: ${what}`);
    return Object.values(found)[0];
  }
  // Clicks the first button or tab whose trimmed text is `label`, inside `scope` (CSS).
  async clickButton(label, scope = 'body') {
    const id = await this.elementFrom(
      'return [...document.querySelector(arguments[1])?.querySelectorAll("button, [role=tab]") ?? []].find((e) => e.textContent.trim() === arguments[0]) ?? null;',
      [label, scope],
      `button "${label}" in ${scope}`,
    );
    await this.call('POST', `/element/${id}/click`, {});
  }
  // Types into the input of the form field labelled `label`, inside `scope` (CSS).
  async typeInField(label, text, scope = 'body') {
    const id = await this.elementFrom(
      'return [...document.querySelector(arguments[1])?.querySelectorAll("label") ?? []].find((l) => l.querySelector("span")?.textContent.trim() === arguments[0])?.querySelector("input") ?? null;',
      [label, scope],
      `field "${label}" in ${scope}`,
    );
    await this.call('POST', `/element/${id}/value`, { text });
  }
}

// A picture of the virtual screen to look at; not part of what is checked.
export function screenshot(name) {
  try {
    fs.mkdirSync(SHOTS, { recursive: true });
    const file = path.join(SHOTS, `${name}.png`);
    execFileSync('import', ['-window', 'root', file], { timeout: 20000 });
    return file;
  } catch (e) {
    return `no screenshot (${e.message})`;
  }
}

// The data service on `host` with a fresh first owner "admin" whose password is `password`, on a
// port of its own choosing; answers its origin ("http://host:port") and its output so far.
export async function startDataService(t, bin, { host = '127.0.0.1', dataDir, password }) {
  const service = spawnLogged(t, bin, ['--port', '0', '--host', host, '--data', dataDir], {
    env: { ...process.env, NORVALE_OWNER_PASSWORD: password },
  });
  const origin = await until('the data service listens', () => service.output.match(/listening on (http:\/\/\S+)/)?.[1]).catch(
    (e) => {
      throw new Error(`${e.message}\n${service.output}`);
    },
  );
  return { origin, process: service };
}

// One call to the data service's API (`origin` without "/api"), with a sign-in token when given;
// answers the parsed JSON.
export async function serviceApi(origin, method, route, token, body) {
  const response = await fetch(`${origin}/api${route}`, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
}

// Writes the host's address file norvale-server.json into the roaming folder.
export function writeAddressFile(roaming, apiBase) {
  fs.mkdirSync(path.join(roaming, IDENTIFIER), { recursive: true });
  fs.writeFileSync(path.join(roaming, IDENTIFIER, 'norvale-server.json'), JSON.stringify({ base: apiBase }));
}

// The environment of the host in a fresh set of user folders (`dirs`: roaming, local, tmp).
export function windowEnv(dirs, home, extra = {}) {
  return {
    PATH: process.env.PATH,
    HOME: home,
    DISPLAY: process.env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    XAUTHORITY: process.env.XAUTHORITY ?? '',
    APPDATA: dirs.roaming,
    LOCALAPPDATA: dirs.local,
    TMPDIR: dirs.tmp,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
    ...extra,
  };
}

// Starts WebKitWebDriver on a loopback port and opens the host's window in a session; the
// session ends (closing the window) and the driver's process group goes at the end of the test.
// Answers the Driver and the driver's process (its output holds the host's lines).
export async function openWindow(t, bin, { cwd, env }) {
  const port = await freePort();
  let driver = null;
  const webdriver = spawnLogged(
    t,
    'WebKitWebDriver',
    [`--port=${port}`, '--host=127.0.0.1'],
    { cwd, env },
    { group: true, beforeKill: async () => driver?.call('DELETE', '', undefined, 10000) },
  );
  const base = `http://127.0.0.1:${port}`;
  await until('WebKitWebDriver answers', () => Driver.call(base, 'GET', '/status').catch(() => null), 15000).catch((e) => {
    throw new Error(`${e.message}\n${webdriver.output}`);
  });
  const session = await Driver.call(base, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: bin, args: ['--automation'] } } },
  });
  driver = new Driver(base, session.sessionId);
  return { driver, webdriver };
}

// Signs in through the page's sign-in form and waits for the signed-in shell.
export async function signIn(driver, username, password, ms = 60000) {
  await until('the sign-in page', () => driver.execute('return !!document.querySelector(\'input[placeholder="账号"]\');'), ms);
  await driver.type('input[placeholder="账号"]', username);
  await driver.type('input[placeholder="密码"]', password);
  await driver.clickButton('登录');
  await until('the signed-in shell', () => driver.execute('return !!document.querySelector(\'[data-testid="main-shell"]\');'));
}
