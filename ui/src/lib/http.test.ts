import { AxiosError } from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';

// Modules read the bridge once at load, so each test loads them afresh.
async function load() {
  vi.resetModules();
  return {
    http: await import('./http'),
    session: await import('./session'),
    api: await import('./api'),
  };
}

const envelope = (code: number, data: unknown = null, msg = '') => JSON.stringify({ code, msg, data });

afterEach(removeFakeBridge);

describe('shell adapter', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  let reply: unknown;
  beforeEach(() => {
    reply = { status: 200, body: envelope(10000, { ok: 1 }) };
    fake = installFakeBridge({
      api_request: () => (reply instanceof Error ? Promise.reject(reply.message) : reply),
    });
  });
  const lastRequest = () => fake.calls.filter((c) => c.cmd === 'api_request').at(-1)!.args;

  it('a 404 with an envelope body rejects as bad response, carrying the response', async () => {
    const { http } = await load();
    reply = { status: 404, body: envelope(10000) };
    const err = await http.apiClient.get('/x').catch((e) => e);
    expect(err).toBeInstanceOf(AxiosError);
    expect(err.code).toBe(AxiosError.ERR_BAD_RESPONSE);
    expect(err.message).toBe('Request failed with status code 404');
    expect(err.response.data).toEqual({ code: 10000, msg: '', data: null });
  });

  it('a 200 with a service error code resolves with the envelope', async () => {
    const { http } = await load();
    reply = { status: 200, body: envelope(20001, null, '参数错误') };
    await expect(http.apiClient.get('/x')).resolves.toEqual({ code: 20001, msg: '参数错误', data: null });
  });

  it('a non-JSON body resolves as text', async () => {
    const { http } = await load();
    reply = { status: 200, body: 'plain' };
    await expect(http.apiClient.get('/x')).resolves.toBe('plain');
  });

  it('a command failure rejects as network kind with the command text', async () => {
    const { http } = await load();
    reply = new Error('网络请求失败：connection refused');
    const err = await http.apiClient.get('/x').catch((e) => e);
    expect(err.code).toBe(AxiosError.ERR_NETWORK);
    expect(err.message).toBe('网络请求失败：connection refused');
  });

  it.each([
    ['no params', '/user/tunnel/list', undefined, '/user/tunnel/list'],
    ['all absent', '/user/tunnel/list', { a: undefined, b: null }, '/user/tunnel/list'],
    ['form-encoded', '/user/tunnel/detail', { tunnel_id: 'a b&c' }, '/user/tunnel/detail?tunnel_id=a+b%26c'],
    ['appends to an existing query', '/p?x=1', { y: 2 }, '/p?x=1&y=2'],
  ])('query: %s', async (_n, path, params, want) => {
    const { http } = await load();
    await http.apiClient.get(path, { params });
    expect(lastRequest().url).toBe('https://api.norvane.localhost:18443' + want);
  });

  it('GET sends no body; DELETE with data sends JSON with its content type; the time-out travels', async () => {
    const { http, api } = await load();
    await http.apiClient.get('/user/userInfo');
    expect(lastRequest()).toMatchObject({ method: 'GET', body: null, timeoutMs: 10000 });
    expect((lastRequest().headers as Record<string, string>).Accept).toBe('application/json, text/plain, */*');

    await api.api.deletePort(7);
    const del = lastRequest();
    expect(del).toMatchObject({ method: 'DELETE', body: '{"id":7}' });
    expect((del.headers as Record<string, string>)['Content-Type']).toBe('application/json');

    await api.api.addDomain({ domain: 'a.com' });
    expect(lastRequest()).toMatchObject({ method: 'POST', timeoutMs: 30000, body: '{"domain":"a.com"}' });
  });

  it('unwrapData gives data on success and null otherwise', async () => {
    const { http } = await load();
    reply = { status: 200, body: envelope(10000, [1]) };
    expect(await http.unwrapData(http.apiClient.get('/x'))).toEqual([1]);
    reply = { status: 200, body: envelope(20001, [1]) };
    expect(await http.unwrapData(http.apiClient.get('/x'))).toBeNull();
    reply = { status: 500, body: '' };
    expect(await http.unwrapData(http.apiClient.get('/x'))).toBeNull();
  });
});

describe('session expiry', () => {
  it('two simultaneous 30001 answers sign out once and announce once', async () => {
    const fake = installFakeBridge({ api_request: () => ({ status: 200, body: envelope(30001) }) });
    const { http, session } = await load();
    const [a, b] = await Promise.all([http.apiClient.get('/a'), http.apiClient.get('/b')]);
    expect([a.code, b.code]).toEqual([30001, 30001]);
    expect(fake.count('logout')).toBe(1);
    expect(fake.emitted).toEqual([{ to: '*', event: 'session-expired' }]);
    expect(session.isSessionExpired()).toBe(true);
    session.resetSessionExpired();
    await http.apiClient.get('/c');
    expect(fake.count('logout')).toBe(2);
  });

  it('requireSession refuses without a session, and when expiry arrives during the loaders', async () => {
    let has: unknown = false;
    installFakeBridge({ has_session: () => (has === 'fail' ? Promise.reject('x') : has) });
    const { session } = await load();
    const guarded = session.requireSession(async () => 'data');
    await expect(guarded()).rejects.toBeInstanceOf(session.SessionExpiredError);
    has = 'fail';
    await expect(guarded()).rejects.toThrow('session expired');
    has = true;
    await expect(guarded()).resolves.toBe('data');
    const expiring = session.requireSession(async () => {
      session.markSessionExpired();
      return 'late';
    });
    await expect(expiring()).rejects.toMatchObject({ name: 'SessionExpiredError' });
  });

  it('fetchUserInfo shares one request in flight', async () => {
    const fake = installFakeBridge({
      api_request: () => new Promise((r) => setTimeout(() => r({ status: 200, body: envelope(10000, { id: 1 }) }), 5)),
    });
    const { api } = await load();
    const [a, b] = await Promise.all([api.fetchUserInfo(), api.fetchUserInfo()]);
    expect(a).toEqual({ id: 1 });
    expect(b).toBe(a);
    expect(fake.count('api_request')).toBe(1);
    await api.fetchUserInfo();
    expect(fake.count('api_request')).toBe(2);
  });
});
