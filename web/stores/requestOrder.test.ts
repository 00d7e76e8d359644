import { afterEach, describe, expect, it, vi } from 'vitest';
import { requestOrder, WAIT_FOR_PREVIOUS_MS } from './requestOrder';
import { deferred } from './fakeService';

afterEach(() => {
  vi.useRealTimers();
});

describe('requests in order', () => {
  it('starts each task once the one before has settled, a failed one included', async () => {
    const order = requestOrder();
    const started: string[] = [];
    const first = deferred<string>();
    const a = order.run(() => {
      started.push('a');
      return first.promise;
    });
    const b = order.run(async () => {
      started.push('b');
      throw new Error('拒绝');
    });
    const c = order.run(async () => {
      started.push('c');
      return 'c';
    });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(started).toEqual(['a']);
    first.resolve('a');
    await expect(a).resolves.toBe('a');
    await expect(b).rejects.toThrow('拒绝');
    await expect(c).resolves.toBe('c');
    expect(started).toEqual(['a', 'b', 'c']);
    await expect(order.settled()).resolves.toBeUndefined();
  });

  it('lets the next task go when the one before hangs past the bound', async () => {
    vi.useFakeTimers();
    const order = requestOrder();
    void order.run(() => new Promise(() => {}));
    let done = false;
    const next = order.run(async () => {
      done = true;
      return 1;
    });
    await vi.advanceTimersByTimeAsync(WAIT_FOR_PREVIOUS_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(next).resolves.toBe(1);
  });
});
