/**
 * The data-service client: address and connection status, the sign-in token, JSON requests and
 * the local-storage conveniences. Import from here rather than from the files behind it.
 */
export {
  API_BASE,
  API_BASE_KEY,
  API_ORIGIN,
  DEFAULT_API_BASE,
  getApiBase,
  normalizeApiBase,
  parseServerConfigText,
  primeServerConfig,
  resetApiBase,
  setApiBase,
} from './address';
export {
  type ApiStatus,
  checkApi,
  checkApiRaw,
  getApiStatus,
  getApiStatusLabel,
  getLastApiCheckAt,
  isApiOnline,
  onApiStatusChange,
  retryConnection,
  startApiWatch,
} from './status';
export { TOKEN_KEY, clearToken, getToken, setToken } from './token';
export {
  ApiError,
  type AuthFetchOptions,
  type HttpMethod,
  type UnauthorizedListener,
  apiDelete,
  apiGet,
  apiPath,
  apiPost,
  apiPut,
  apiRequest,
  authFetch,
  fetchSnapshot,
  onUnauthorized,
} from './request';
export { OFFLINE_PLACEHOLDER, localRead, localWrite, moneyText } from './local';
export { type Result, failure } from './result';
export { type ApiStatusView, useApiStatus } from './useApiStatus';
