// The text a view shows for a failed store operation.

const NETWORK_FAILURE = /Failed to fetch|NetworkError|Load failed/;

export const UNREACHABLE_TEXT = '连不上数据服务，请确认它已启动后再试';

/**
 * The operation's own message, or the fallback when it has none. A browser's network failure
 * (an English text such as "Failed to fetch") is said in Chinese, with the original kept in
 * brackets for whoever looks into it.
 */
export function errorText(error: string | undefined | null, fallback: string): string {
  if (!error) return fallback;
  return NETWORK_FAILURE.test(error) ? `${UNREACHABLE_TEXT}（${error}）` : error;
}
