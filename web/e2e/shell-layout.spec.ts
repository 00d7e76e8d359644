// The screens at the small window sizes venues' PCs have (1366×768, 1280×720), inside the desktop
// host (the window's own buttons at the top right): no table, dialog or button is cut off, and
// the window buttons keep clear of the header's controls.

import type { Locator, Page } from '@playwright/test';
import { expect, screenshot, signInAsOwner, test } from './shell-support';
import { openSecondary, openUsersView } from './views-support';

/** A stand-in for the desktop host's bridge: the page draws its window buttons. */
async function asDesktop(page: Page): Promise<void> {
  await page.addInitScript(() => {
    window.__NORVALE_IPC__ = {
      invoke: async () => null,
      listen: async () => () => undefined,
      window: {
        minimize: async () => null,
        toggleMaximize: async () => false,
        isMaximized: async () => false,
        close: async () => null,
        startDragging: async () => null,
      },
    };
  });
}

/**
 * The visible tables, dialogs, buttons, tabs and fields under `root` that are cut off: partly
 * outside the viewport, or outside an ancestor that clips without letting one scroll there; and
 * headings and permission toggles squeezed out of shape.
 */
async function cutOff(root: Locator): Promise<string[]> {
  return root.evaluate((top) => {
    const out: string[] = [];
    const vw = document.documentElement.clientWidth;
    const vh = document.documentElement.clientHeight;
    const name = (el: Element) =>
      `${el.tagName.toLowerCase()}${el.getAttribute('data-testid') ? `[${el.getAttribute('data-testid')}]` : ''} "${(el.textContent ?? '').trim().slice(0, 24)}"`;
    const targets = [top, ...top.querySelectorAll('table, [role="dialog"], button, [role="tab"], input, [role="combobox"]')];
    for (const el of targets) {
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
      // What a scrolling ancestor can bring into view is not cut off; stop at the first one.
      let reachable = false;
      for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        const scrolls = /(auto|scroll)/.test(style.overflowX + style.overflowY);
        if (scrolls) {
          reachable = true;
          break;
        }
        if (/(hidden|clip)/.test(style.overflowX + style.overflowY)) {
          const clip = up.getBoundingClientRect();
          if (box.left < clip.left - 1 || box.right > clip.right + 1 || box.top < clip.top - 1 || box.bottom > clip.bottom + 1) {
            // A hidden ancestor that is itself inside a scroller is checked against it too.
            out.push(`${name(el)} clipped by ${name(up)}`);
            break;
          }
        }
      }
      if (!reachable && (box.left < -1 || box.right > vw + 1 || box.top < -1 || box.bottom > vh + 1)) out.push(`${name(el)} outside the window`);
    }
    // Squeezed: a short heading broken over two lines or a long one over three, a permission toggle too
    // narrow for its name.
    for (const el of top.querySelectorAll('h1, h2, h3')) {
      const box = el.getBoundingClientRect();
      const line = parseFloat(getComputedStyle(el).lineHeight) || 20;
      const lines = (el.textContent ?? '').trim().length <= 8 ? 1.5 : 2.5;
      if (box.width > 0 && box.height > lines * line) out.push(`${name(el)} squeezed`);
    }
    for (const el of top.querySelectorAll('[data-perm]')) {
      const box = el.getBoundingClientRect();
      if (box.width > 0 && box.width < 110) out.push(`${name(el)} squeezed`);
    }
    return out;
  });
}

async function expectUncut(root: Locator): Promise<void> {
  expect(await cutOff(root)).toEqual([]);
}

/** The window buttons' left edge, and that no header control reaches under them. */
async function expectClearOfWindowButtons(page: Page, header: Locator): Promise<void> {
  const minimize = await page.getByRole('button', { name: '最小化' }).boundingBox();
  expect(minimize).not.toBeNull();
  const controls = header.locator('button, [role="button"], a');
  for (let i = 0; i < (await controls.count()); i++) {
    const box = await controls.nth(i).boundingBox();
    if (!box || box.width === 0) continue;
    const overlapsRows = box.y < minimize!.y + minimize!.height;
    if (overlapsRows) expect(box.x + box.width, await controls.nth(i).getAttribute('aria-label') ?? '').toBeLessThanOrEqual(minimize!.x - 4);
  }
}

for (const size of [
  { width: 1366, height: 768 },
  { width: 1280, height: 720 },
]) {
  test(`at ${size.width}×${size.height} in the desktop window nothing is cut off and the window buttons keep clear`, async ({ page, service }) => {
    test.setTimeout(120_000);
    await asDesktop(page);
    await page.setViewportSize(size);
    await signInAsOwner(page, service);
    const shell = page.getByTestId('main-shell');
    await expectClearOfWindowButtons(page, page.getByTestId('page-header'));

    await openUsersView(page);
    await expect(page.getByTestId('user-table')).toBeVisible();
    await expectUncut(shell);
    if (size.width === 1366) await screenshot(page, 'layout-users-1366');

    await openSecondary(page, '权限管理');
    await expect(page.getByTestId('page-title')).toHaveText('权限管理');
    await expectUncut(shell);
    if (size.width === 1366) await screenshot(page, 'layout-permissions-1366');

    // The assistant panel open beside the permissions, and the new-role dialog over them.
    await page.getByTestId('assistant-button').click();
    const panel = page.getByTestId('assistant-panel');
    await expect(panel).toBeVisible();
    await expectClearOfWindowButtons(page, panel.getByTestId('assistant-header'));
    await expectUncut(shell);
    await screenshot(page, `layout-permissions-assistant-${size.width}`);
    await page.getByRole('button', { name: '新建角色' }).click();
    const dialog = page.getByRole('dialog');
    await expect(dialog).toBeVisible();
    await expectUncut(dialog);
    if (size.width === 1366) await screenshot(page, 'layout-new-role-assistant-1366');
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);

    // The users view beside the open assistant.
    await openUsersView(page);
    await expect(panel).toBeVisible();
    await expectUncut(shell);
    await screenshot(page, `layout-users-assistant-${size.width}`);
    // Every action of a row is in sight without scrolling the table sideways.
    const scroller = await page.getByTestId('user-table').locator('xpath=..').boundingBox();
    const actions = page.getByTestId('user-table').locator('tr[data-username="admin"] button');
    expect(await actions.count()).toBeGreaterThan(3);
    for (const box of await Promise.all((await actions.all()).map((a) => a.boundingBox()))) {
      expect(box!.x + box!.width).toBeLessThanOrEqual(scroller!.x + scroller!.width + 1);
    }
  });
}
