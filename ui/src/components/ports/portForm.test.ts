import { describe, expect, it } from 'vitest';
import {
  LOCAL_IP_PATTERN,
  SUB_DOMAIN_PATTERN,
  domainOptions,
  entrySummary,
  isRealNameRefusal,
  newPortEntry,
  toPortPatch,
  toPortRelation,
  tunnelNameError,
  validatePortEdit,
  validatePortEntry,
  type PortEntry,
} from './portForm';

const entry = (p: Partial<PortEntry>): PortEntry => ({ ...newPortEntry(), ...p });

describe('validation patterns', () => {
  it.each([
    ['home', true],
    ['api.v1', true],
    ['a-b.c-d', true],
    ['A1', true],
    ['x'.repeat(63), true],
    ['x'.repeat(64), false],
    ['-home', false],
    ['home-', false],
    ['a..b', false],
    ['.home', false],
    ['home.', false],
    ['ho_me', false],
    ['家', false],
    ['', false],
  ])('sub-domain %j → %s', (s, ok) => expect(SUB_DOMAIN_PATTERN.test(s)).toBe(ok));

  it.each([
    ['127.0.0.1', true],
    ['0.0.0.0', true],
    ['255.255.255.255', true],
    ['192.168.1.20', true],
    ['256.0.0.1', false],
    ['127.0.0.01', false],
    ['127.0.0', false],
    ['127.0.0.1.1', false],
    ['localhost', false],
    [' 127.0.0.1', false],
  ])('local IP %j → %s', (s, ok) => expect(LOCAL_IP_PATTERN.test(s)).toBe(ok));
});

describe('port entry checks', () => {
  const range = { startPort: 10000, endPort: 20000 };
  it.each<[string, Partial<PortEntry>, 'create' | 'add', typeof range | null, Record<string, string>]>([
    ['defaults fail only on the missing local port', {}, 'create', null, { local_port: '请填本地端口' }],
    ['empty and malformed local IP', { local_ip: '', local_port: '80' }, 'add', null, { local_ip: '请填本地 IP' }],
    ['malformed local IP', { local_ip: '1.2.3', local_port: '80' }, 'add', null, { local_ip: 'IP 格式不正确，如 127.0.0.1' }],
    ['local port out of range', { local_port: '70000' }, 'add', null, { local_port: '端口需在 1-65535' }],
    ['add mode takes any number in range for the local port', { local_port: '8080.5' }, 'add', null, {}],
    ['creation: remote port must be a number', { local_port: '80', remote_port: 'abc' }, 'create', null, { remote_port: '远程端口需为数字' }],
    ['creation: outside the chosen node range', { local_port: '80', remote_port: '9999' }, 'create', range, { remote_port: '需在 10000-20000' }],
    ['creation: inside the chosen node range', { local_port: '80', remote_port: '20000' }, 'create', range, {}],
    ['creation with "auto": any number passes', { local_port: '80', remote_port: '9999' }, 'create', null, {}],
    ['add mode: remote port range rule', { local_port: '80', remote_port: '0' }, 'add', null, { remote_port: '端口需在 1-65535' }],
    [
      'HTTP needs sub-domain and domain, limits the credentials',
      { protocol: 'http', local_port: '80', http_user: '一二三四五六七八九十一二三', remote_port: 'abc' },
      'create',
      null,
      { sub_domain: '请填写子域名', domain_id: '请选择顶级域名', http_user: '最多 12 字' },
    ],
    ['bad sub-domain', { protocol: 'http', local_port: '80', sub_domain: '-x', domain_id: 1 }, 'add', null, { sub_domain: '子域名格式不正确' }],
    [
      'HTTPS with origin HTTP needs both paths',
      { protocol: 'https', local_port: '443', sub_domain: 'a', domain_id: 1 },
      'create',
      null,
      { crt_path: '请输入证书路径', key_path: '请输入密钥路径' },
    ],
    ['HTTPS with origin HTTPS needs no paths', { protocol: 'https', originProtocol: 'https', local_port: '443', sub_domain: 'a', domain_id: 1 }, 'create', null, {}],
    ['remark counts characters, not bytes', { local_port: '80', remark: '一二三四五六七八九十一二三四五六' }, 'add', null, {}],
    ['remark of 17 characters', { local_port: '80', remark: '一二三四五六七八九十一二三四五六七' }, 'add', null, { remark: '最多 16 字' }],
  ])('%s', (_name, p, mode, node, expected) => {
    expect(validatePortEntry(entry(p), mode, node)).toEqual(expected);
  });

  // Creation and rename share the rule; rename names the empty field its own way.
  it.each([
    ['', undefined, '请填写隧道名称'],
    ['   ', undefined, '请填写隧道名称'],
    ['   ', '请填写名称', '请填写名称'],
    ['homelab', undefined, undefined],
    ['一二三四五六七八九十一二', undefined, undefined],
    ['一二三四五六七八九十一二 ', undefined, undefined],
    ['  abcdefghijkl  ', '请填写名称', undefined],
    ['一二三四五六七八九十一二三', undefined, '最多 12 字'],
  ])('tunnel name %j (empty text %j) → %s', (name, emptyText, msg) => expect(tunnelNameError(name, emptyText)).toBe(msg));
});

describe('toPortRelation', () => {
  it.each<[string, Partial<PortEntry>, Record<string, unknown>]>([
    ['TCP with empty remote port', { local_port: '22', remote_port: '  ' }, { protocol: 'tcp', local_ip: '127.0.0.1', local_port: 22 }],
    ['the local IP as checked, without spaces', { local_ip: ' 10.0.0.2 ', local_port: '22' }, { protocol: 'tcp', local_ip: '10.0.0.2', local_port: 22 }],
    [
      'TCP sends none of the HTTP fields',
      { local_port: '22', remote_port: ' 27001 ', sub_domain: 'x', domain_id: 3, http_user: 'u', http_pass: 'p', crt_path: 'c', key_path: 'k', remark: 'SSH' },
      { protocol: 'tcp', local_ip: '127.0.0.1', local_port: 22, remote_port: 27001, remark: 'SSH' },
    ],
    ['UDP with a non-numeric remote port sends none', { protocol: 'udp', local_port: '53', remote_port: 'abc' }, { protocol: 'udp', local_ip: '127.0.0.1', local_port: 53 }],
    [
      'HTTP with a filled remote port sends no remote_port',
      { protocol: 'http', local_port: '8080', remote_port: '27002', sub_domain: ' home ', domain_id: 3, http_user: 'admin', http_pass: '' },
      { protocol: 'http', local_ip: '127.0.0.1', local_port: 8080, sub_domain: 'home', domain_id: 3, http_user: 'admin' },
    ],
    [
      'HTTPS with origin HTTP sends the paths',
      { protocol: 'https', local_port: '443', sub_domain: 'a', domain_id: 1, crt_path: '/c.crt', key_path: '/k.key' },
      { protocol: 'https', local_ip: '127.0.0.1', local_port: 443, sub_domain: 'a', domain_id: 1, crt_path: '/c.crt', key_path: '/k.key' },
    ],
    [
      'HTTPS with origin HTTPS drops paths entered before switching',
      { protocol: 'https', originProtocol: 'https', local_port: '443', sub_domain: 'a', domain_id: 1, crt_path: '/c.crt', key_path: '/k.key' },
      { protocol: 'https', local_ip: '127.0.0.1', local_port: 443, sub_domain: 'a', domain_id: 1 },
    ],
  ])('%s', (_name, p, expected) => {
    expect(toPortRelation([entry(p)])).toEqual([expected]);
  });

  it('fills what an entry lacks and keeps the order of entries', () => {
    expect(toPortRelation([{ local_port: '1' }, { protocol: 'UDP' as never, local_port: '2' }])).toEqual([
      { protocol: 'tcp', local_ip: '127.0.0.1', local_port: 1 },
      { protocol: 'udp', local_ip: '127.0.0.1', local_port: 2 },
    ]);
  });
});

describe('edit mode', () => {
  const values = (p: Partial<Record<'local_ip' | 'local_port' | 'remote_port' | 'remark', string>>) => ({
    local_ip: '127.0.0.1',
    local_port: '8080',
    remote_port: '',
    remark: '',
    ...p,
  });
  it.each<[string, ReturnType<typeof values>, string, Record<string, string>]>([
    ['valid', values({ remote_port: ' 27001 ' }), 'tcp', {}],
    ['empty fields', values({ local_ip: ' ', local_port: '' }), 'tcp', { local_ip: '请填本地 IP', local_port: '请填本地端口' }],
    ['fractional local port', values({ local_port: '8080.5' }), 'tcp', { local_port: '端口需为 1-65535 的整数' }],
    ['remote port 0', values({ remote_port: '0' }), 'udp', { remote_port: '端口需为 1-65535 的整数' }],
    ['remote port is not checked for HTTP', values({ remote_port: 'abc' }), 'http', {}],
    ['long remark', values({ remark: 'x'.repeat(17) }), 'tcp', { remark: '备注最多 16 字' }],
  ])('%s', (_n, v, proto, expected) => expect(validatePortEdit(v, proto)).toEqual(expected));

  it('sends trimmed values, remote port only for TCP/UDP, remark only when set', () => {
    expect(toPortPatch(7, values({ local_ip: ' 10.0.0.2 ', remote_port: '27005', remark: '  ' }), 'tcp')).toEqual({
      id: 7,
      local_ip: '10.0.0.2',
      local_port: 8080,
      remote_port: 27005,
    });
    expect(toPortPatch(8, values({ remote_port: '27005', remark: ' web ' }), 'https')).toEqual({
      id: 8,
      local_ip: '127.0.0.1',
      local_port: 8080,
      remark: 'web',
    });
  });
});

describe('helpers', () => {
  it('labels domains with their note', () => {
    expect(domainOptions([{ id: 3, domain: 'myhome.cn', note: '家用' }, { id: '4', domain: 'example-lab.com', note: '' }])).toEqual([
      { value: 3, label: 'myhome.cn（家用）' },
      { value: 4, label: 'example-lab.com' },
    ]);
    expect(domainOptions(null)).toEqual([]);
  });

  it.each([
    ['请先完成实名认证后再创建隧道', true],
    ['请完成身份认证', true],
    ['身份信息有误', false],
    ['远程端口 27001 已被占用，请更换', false],
    [undefined, false],
  ])('real-name refusal %j → %s', (msg, yes) => expect(isRealNameRefusal(msg)).toBe(yes));

  it('summarises a card by address and remark', () => {
    expect(entrySummary(entry({ local_ip: '', local_port: '' }))).toBe('127.0.0.1');
    expect(entrySummary(entry({ local_ip: '10.0.0.2', local_port: '22', remark: 'SSH' }))).toBe('10.0.0.2:22 · SSH');
  });
});
