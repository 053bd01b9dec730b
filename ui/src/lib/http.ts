import axios, {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios';
import { inDesktopShell, invoke } from './bridge';
import { API_BASE_URL, CODE_SUCCESS, SESSION_EXPIRED_CODES } from './profile';
import { markSessionExpired } from './session';

export interface ServiceEnvelope<T = unknown> {
  code: number;
  msg: string;
  data: T;
}

interface ApiResponse {
  status: number;
  body: string;
}

export type InvokeFn = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export const DEFAULT_TIMEOUT_MS = 10000;

function encodeQuery(params: unknown): string {
  if (!params || typeof params !== 'object') return '';
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params as Record<string, unknown>)) {
    if (v === undefined || v === null) continue;
    if (Array.isArray(v)) v.forEach((x) => q.append(k, String(x)));
    else q.append(k, String(v));
  }
  return q.toString();
}

export function buildUrl(config: InternalAxiosRequestConfig): string {
  let url = (config.baseURL ?? '') + (config.url ?? '');
  const query = encodeQuery(config.params);
  if (query) url += (url.includes('?') ? '&' : '?') + query;
  return url;
}

function headersOf(config: InternalAxiosRequestConfig): Record<string, string> {
  const out: Record<string, string> = {};
  const raw = AxiosHeaders.from(config.headers ?? {}).toJSON(true) as Record<string, unknown>;
  for (const [k, v] of Object.entries(raw)) {
    if (v === null || v === undefined) continue;
    out[k] = String(v);
  }
  return out;
}

function bodyOf(data: unknown): string | null {
  if (typeof data === 'string') return data;
  if (data === null || data === undefined) return null;
  return JSON.stringify(data);
}

function parseBody(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** Carries a request through the core's `api_request` command instead of the network stack of the page. */
export function createShellAdapter(call: InvokeFn): AxiosAdapter {
  return async (config) => {
    let reply: ApiResponse;
    try {
      reply = (await call('api_request', {
        url: buildUrl(config),
        method: (config.method ?? 'get').toUpperCase(),
        headers: headersOf(config),
        body: bodyOf(config.data),
        timeoutMs: config.timeout ?? DEFAULT_TIMEOUT_MS,
      })) as ApiResponse;
    } catch (err) {
      throw new AxiosError(typeof err === 'string' ? err : '请求失败', AxiosError.ERR_NETWORK, config);
    }
    const response: AxiosResponse = {
      data: parseBody(String(reply?.body ?? '')),
      status: Number(reply?.status),
      statusText: '',
      headers: {},
      config,
    };
    if (response.status >= 200 && response.status <= 299) return response;
    throw new AxiosError(
      `Request failed with status code ${response.status}`,
      AxiosError.ERR_BAD_RESPONSE,
      config,
      null,
      response,
    );
  };
}

export interface CallOptions {
  params?: Record<string, unknown>;
  data?: unknown;
  timeout?: number;
}

export type Method = 'GET' | 'POST' | 'PATCH' | 'DELETE';

export interface ApiClient {
  request<T = unknown>(method: Method, path: string, opts?: CallOptions): Promise<ServiceEnvelope<T>>;
  get<T = unknown>(path: string, opts?: CallOptions): Promise<ServiceEnvelope<T>>;
  post<T = unknown>(path: string, opts?: CallOptions): Promise<ServiceEnvelope<T>>;
  patch<T = unknown>(path: string, opts?: CallOptions): Promise<ServiceEnvelope<T>>;
  delete<T = unknown>(path: string, opts?: CallOptions): Promise<ServiceEnvelope<T>>;
}

export function isExpiredEnvelope(data: unknown): boolean {
  const code = (data as { code?: unknown } | null)?.code;
  return typeof code === 'number' && SESSION_EXPIRED_CODES.includes(code);
}

/** Builds the service client; `call` present means requests go through the shell. */
export function createApiClient(call?: InvokeFn): ApiClient {
  const instance = axios.create({
    baseURL: API_BASE_URL,
    timeout: DEFAULT_TIMEOUT_MS,
    ...(call ? { adapter: createShellAdapter(call) } : {}),
  });
  instance.interceptors.response.use((res) => {
    if (isExpiredEnvelope(res.data)) markSessionExpired();
    return res;
  });
  const request = async <T,>(method: Method, path: string, opts: CallOptions = {}) => {
    const res = await instance.request({
      method,
      url: path,
      params: opts.params,
      data: opts.data,
      ...(opts.timeout !== undefined ? { timeout: opts.timeout } : {}),
    });
    return res.data as ServiceEnvelope<T>;
  };
  return {
    request,
    get: (p, o) => request('GET', p, o),
    post: (p, o) => request('POST', p, o),
    patch: (p, o) => request('PATCH', p, o),
    delete: (p, o) => request('DELETE', p, o),
  };
}

export const apiClient: ApiClient = createApiClient(inDesktopShell ? invoke : undefined);

/** `data` of a successful envelope; null for any other answer or failure, so loaders never fail. */
export async function unwrapData<T>(call: Promise<ServiceEnvelope<T>>): Promise<T | null> {
  try {
    const env = await call;
    return env && env.code === CODE_SUCCESS ? (env.data ?? null) : null;
  } catch {
    return null;
  }
}
