import { expect, test } from './fixtures';

// The data-service fixture itself, and the answer shapes the web UI's client relies on.
test.describe('data service fixture', () => {
  test('starts on a free loopback port with a fresh data folder and answers its health resource', async ({ dataService, request }) => {
    expect(dataService.origin).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    const health = await request.get(`${dataService.apiBase}/health`);
    expect(health.status()).toBe(200);
    expect(await health.json()).toMatchObject({ ok: true });
  });

  test('refuses a request without a sign-in token with 401 and a JSON error text', async ({ dataService, request }) => {
    const answer = await request.get(`${dataService.apiBase}/users`);
    expect(answer.status()).toBe(401);
    const body = await answer.json();
    expect(typeof body.error).toBe('string');
  });

  test('signs the owner in with the configured password', async ({ dataService, request }) => {
    const answer = await request.post(`${dataService.apiBase}/auth/login`, {
      data: { username: 'admin', password: dataService.ownerPassword },
    });
    expect(answer.status()).toBe(200);
    const body = await answer.json();
    expect(body).toMatchObject({ ok: true, user: { username: 'admin' } });
    expect(typeof body.token).toBe('string');
  });
});
