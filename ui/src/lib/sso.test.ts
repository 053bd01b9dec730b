import { AxiosError } from 'axios';
import { describe, expect, it } from 'vitest';
import { describeLoginError, ssoErrorMessage } from './sso';
import { dashboardUrlFor } from './dashboard';

describe('sign-in texts', () => {
  it.each([
    ['banned', '该账号已被封禁，请联系客服'],
    ['conflict', '账号绑定冲突，请联系客服'],
    ['rate_limited', '操作过于频繁，请稍后再试'],
    ['state_mismatch', '登录校验失败，请重新登录'],
    ['timeout', '登录超时，请重试'],
    ['failed', '登录失败，请重试'],
    ['toString', '登录失败，请重试'],
    [undefined, '登录失败，请重试'],
  ])('ssoErrorMessage(%s)', (code, want) => expect(ssoErrorMessage(code)).toBe(want));

  const withStatus = (s: number) =>
    new AxiosError('x', AxiosError.ERR_BAD_RESPONSE, undefined, null, { status: s } as never);
  it.each([
    ['network', new AxiosError('x', AxiosError.ERR_NETWORK), '网络连接失败，请检查网络后重试'],
    ['aborted', new AxiosError('x', AxiosError.ECONNABORTED), '请求超时，请稍后重试'],
    ['timed out', new AxiosError('x', AxiosError.ETIMEDOUT), '请求超时，请稍后重试'],
    ['server error', withStatus(502), '服务器繁忙，请稍后重试'],
    ['client error', withStatus(404), '登录失败，请稍后重试'],
    ['other error', new Error('打开浏览器失败：no browser'), '打开浏览器失败：no browser'],
    ['core string', '端口被占用', '端口被占用'],
    ['anything else', 42, '登录失败，请稍后重试'],
  ])('describeLoginError: %s', (_n, err, want) => expect(describeLoginError(err)).toBe(want));
});

describe('dashboardUrlFor', () => {
  it.each([
    ['account/verify', 'http://dash.norvane.localhost:18080/account/verify'],
    ['/account/verify', 'http://dash.norvane.localhost:18080/account/verify'],
    ['', 'http://dash.norvane.localhost:18080/'],
  ])('%s', (p, want) => expect(dashboardUrlFor(p)).toBe(want));
});
