import { describe, expect, it } from 'vitest';
import {
  addDomainBody,
  domainRows,
  domainsFooter,
  domainsSubtitle,
  filterDomains,
  txtRecordBody,
  validateAddDomain,
  validateTxtRecord,
} from './domainsView';

describe('root domain and note checks', () => {
  const invalid = '请输入有效的根域名，如 example.com';
  it.each([
    ['example.com', '', {}],
    ['  example.com  ', '', {}],
    ['例子.中国', '', {}],
    ['sub.example.co', '家用', {}],
    ['', '', { domain: '请输入根域名' }],
    ['   ', '', { domain: '请输入根域名' }],
    ['localhost', '', { domain: invalid }],
    ['exa_mple.com', '', { domain: invalid }],
    ['-a.com', '', { domain: invalid }],
    ['a-.com', '', { domain: invalid }],
    ['example.c1', '', { domain: invalid }],
    ['example.c', '', { domain: invalid }],
    [`${'a'.repeat(64)}.com`, '', { domain: invalid }],
    ['example.com', '八个字的备注呀呀', {}],
    ['example.com', '九个字的备注呀呀呀', { note: '备注最多 8 个字符' }],
    ['', '九个字的备注呀呀呀', { domain: '请输入根域名', note: '备注最多 8 个字符' }],
  ])('%j with note %j', (domain, note, errors) => {
    expect(validateAddDomain({ domain, note })).toEqual(errors);
  });

  it('sends the trimmed domain, and no note field when the note is empty', () => {
    expect(addDomainBody({ domain: ' example.com ', note: '  ' })).toEqual({ url: 'example.com' });
    expect(addDomainBody({ domain: 'example.com', note: ' 家用 ' })).toEqual({ url: 'example.com', note: '家用' });
  });
});

describe('TXT record checks', () => {
  const bad = '主机记录格式不正确';
  it.each([
    ['_norvane', 'v', {}],
    ['_verify.www', 'v', {}],
    ['a', 'v', {}],
    ['', '', { record: '请输入主机记录', value: '请输入记录值' }],
    ['a-', 'v', { record: bad }],
    ['a..b', 'v', { record: bad }],
    ['-a', 'v', { record: bad }],
    ['a b', 'v', { record: bad }],
    // Length is checked before the pattern: only the first failure shows.
    [`${'-'.repeat(64)}`, 'v', { record: '主机记录最长 63 个字符' }],
    ['ok', 'x'.repeat(255), {}],
    ['ok', 'x'.repeat(256), { value: '记录值最长 255 个字符' }],
  ])('%j = %j', (record, value, errors) => {
    expect(validateTxtRecord({ record, value })).toEqual(errors);
  });

  it('publishes under the system domain id, not its name, with the host record as typed', () => {
    const [row] = domainRows([{ id: 7, domain: 'tun.example.com', type: 2 }]);
    expect(txtRecordBody(row, { record: ' _norvane ', value: ' abc ' })).toEqual({
      type: 'TXT',
      domain: 7,
      record: '_norvane',
      value: 'abc',
    });
  });
});

describe('rows, search and the counters', () => {
  const rows = domainRows([
    { id: 1, domain: 'tun.norvane.cn', note: '系统域名', type: 2, created_time: 5 },
    { id: 2, domain: 'MyHome.cn', note: null, type: 1 },
    { id: 3, domain: 'lab.com', note: 'Studio', type: 0 },
  ]);

  it('marks only type 2 as a system domain and keeps the service order', () => {
    expect(rows.map((r) => [r.id, r.isSystem, r.note])).toEqual([
      [1, true, '系统域名'],
      [2, false, ''],
      [3, false, 'Studio'],
    ]);
  });

  it.each([
    ['', [1, 2, 3]],
    ['myhome', [2]],
    ['studio', [3]],
    ['系统', [1]],
    ['.cn', [1, 2]],
    // Domain and note are joined by a space, so a query may span both.
    ['com studio', [3]],
    ['nothing', []],
  ])('query %j keeps %j', (q, ids) => {
    expect(filterDomains(rows, q).map((r) => r.id)).toEqual(ids);
  });

  it('reads anything but a list as no domains', () => {
    expect(domainRows(null)).toEqual([]);
    expect(domainRows({ list: [] })).toEqual([]);
  });

  it('words the header and footer', () => {
    expect(domainsSubtitle(0)).toBe('还没有域名 · 添加后在这里统一管理');
    expect(domainsSubtitle(3)).toBe('共 3 个域名');
    expect(domainsFooter(0, 3, 'zzz')).toBe('显示 0 / 3 条');
    expect(domainsFooter(3, 3, '')).toBe('共 3 条');
  });
});
