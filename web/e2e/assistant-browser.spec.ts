import { expect, screenshot, signInAsOwner, test } from './shell-support';

// A 1×1 PNG picture.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('in a plain browser the assistant says the agent is unavailable, and sending only adds a notice', async ({ page, site }) => {
  await signInAsOwner(page, site);
  await page.getByTestId('assistant-button').click();
  const panel = page.getByTestId('assistant-panel');
  await expect(panel).toBeVisible();
  await expect.poll(async () => (await panel.boundingBox())?.width).toBe(480);

  await expect(panel.getByTestId('assistant-status')).toHaveText('不可用');
  const unavailable = panel.getByTestId('assistant-unavailable');
  await expect(unavailable).toContainText('AI 助手不可用');
  await expect(unavailable).toContainText('非桌面环境');
  await expect(unavailable).toContainText('排查：确认已安装 DSH（终端执行 dsh --version）');
  await expect(panel.getByRole('button', { name: '工作目录' })).toHaveCount(0);

  // A picture from the picker, and one dropped on the panel: without a host neither is saved.
  await panel.getByTestId('assistant-picker').setInputFiles({ name: 'a.png', mimeType: 'image/png', buffer: PNG });
  await panel.evaluate((el, bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], '', { type: 'image/jpeg' }));
    el.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
    el.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
  }, [...PNG]);
  const pending = panel.getByTestId('pending-picture');
  await expect(pending).toHaveCount(2);
  await expect(pending.nth(1)).toHaveAttribute('title', '截图.jpg');
  await expect(pending.getByText('未落盘')).toHaveCount(2);
  await expect(panel.getByTestId('assistant-drop')).toHaveCount(0);

  const input = panel.getByTestId('assistant-input');
  await input.fill('今天的营业额是多少？');
  await input.press('Enter');
  const notice = panel.locator('[data-testid="assistant-message"][data-role="system"]');
  await expect(notice).toHaveText('当前不在桌面环境，Agent 不可用');
  // Nothing was sent, so what the user wrote and attached is still there.
  await expect(input).toHaveValue('今天的营业额是多少？');
  await expect(pending).toHaveCount(2);
  await screenshot(page, 'assistant-browser');

  // Closing only hides the panel: the conversation is there when it opens again.
  await panel.getByRole('button', { name: '收起面板' }).click();
  await expect.poll(async () => (await panel.boundingBox())?.width ?? 0).toBe(0);
  await page.getByTestId('assistant-button').click();
  await expect(notice).toHaveText('当前不在桌面环境，Agent 不可用');
  await panel.getByRole('button', { name: '清空对话' }).click();
  await expect(notice).toHaveCount(0);
  await expect(pending).toHaveCount(2);
});
