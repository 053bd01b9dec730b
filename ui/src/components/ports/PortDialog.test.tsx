import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../../test/fakeBridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// The first render pays for loading the component kit, which is slow on a busy machine.
vi.setConfig({ testTimeout: 60000 });

// The bridge must exist before the service layer is imported: it decides once whether it runs in the shell.
type Answer = { code: number; msg: string; data?: unknown };
let answers: Record<string, Answer[]> = {};
let fake: ReturnType<typeof installFakeBridge>;

function apiAnswer(args: Record<string, unknown>) {
  const path = new URL(String(args.url)).pathname;
  const queue = answers[`${args.method} ${path}`] ?? [];
  const a = queue.length > 1 ? queue.shift()! : (queue[0] ?? { code: 10000, msg: 'ok', data: [] });
  return { status: 200, body: JSON.stringify(a) };
}

const sent = (path: string) =>
  fake.calls.filter((c) => c.cmd === 'api_request' && String(c.args.url).includes(path)).map((c) => JSON.parse(String(c.args.body)));

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  vi.resetModules();
  answers = {};
  fake = installFakeBridge({ api_request: apiAnswer });
  window.matchMedia ??= (() => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} })) as never;
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  document.body.innerHTML = '';
  removeFakeBridge();
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};
const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel);
const buttonByText = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.replace(/\s/g, '') === text);
const type = async (el: HTMLInputElement, value: string) => {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const submit = async () => {
  await act(async () => {
    q<HTMLFormElement>('form.nv-dlg-form')!.requestSubmit();
  });
  await settle();
};

async function mount(props: Record<string, unknown>) {
  const { toast } = await import('../../lib/toast');
  const errorToast = vi.spyOn(toast, 'error').mockImplementation(() => {});
  const { PortDialog } = await import('./PortDialog');
  const done = vi.fn();
  const close = vi.fn();
  const { ConfigProvider } = await import('antd');
  await act(async () =>
    root.render(
      <ConfigProvider theme={{ token: { motion: false } }}>
        <PortDialog open tunnelId="1001" onDone={done} onClose={close} {...props} />
      </ConfigProvider>,
    ),
  );
  await settle();
  return { done, close, errorToast };
}

describe('port dialog, add mode', () => {
  it('opens the card of the first failing field, and keeps what was typed when the service refuses', async () => {
    answers['POST /user/tunnel/port/add'] = [{ code: 20016, msg: '远程端口 27001 已被占用，请更换' }];
    const { done, close, errorToast } = await mount({});
    await act(async () => buttonByText('添加端口')!.click());
    const cards = () => [...document.querySelectorAll('.nv-port-card')];
    expect(cards()).toHaveLength(2);
    // The first card filled and closed, the second left empty: the submit opens the second.
    await act(async () => (cards()[0].querySelector('.nv-port-toggle') as HTMLButtonElement).click());
    await type(cards()[0].querySelector<HTMLInputElement>('input[id$="-local_port"]')!, '5000');
    await type(cards()[0].querySelector<HTMLInputElement>('input[id$="-remote_port"]')!, '27001');
    await act(async () => (cards()[0].querySelector('.nv-port-toggle') as HTMLButtonElement).click());
    await submit();
    expect(cards()[1].classList.contains('is-open')).toBe(true);
    expect(cards()[1].textContent).toContain('请填本地端口');
    expect(sent('/port/add')).toEqual([]);

    await act(async () => (cards()[1].querySelector('.nv-port-remove') as HTMLButtonElement).click());
    await submit();
    expect(sent('/port/add')).toEqual([{ tunnel_id: '1001', port_relation: [{ protocol: 'tcp', local_ip: '127.0.0.1', local_port: 5000, remote_port: 27001 }] }]);
    expect(done).not.toHaveBeenCalled();
    expect(close).not.toHaveBeenCalled();
    expect(errorToast).toHaveBeenCalledWith('远程端口 27001 已被占用，请更换');
    expect(q<HTMLInputElement>('input[id$="-remote_port"]')!.value).toBe('27001');
  });
});

describe('certificate picker', () => {
  it("fills the path from the shell's file dialog, filtered to certificate files; cancelling keeps the text", async () => {
    const picks: unknown[] = ['/home/u/site.crt', null];
    const asked: Record<string, unknown>[] = [];
    await mount({});
    fake.bridge.dialog.open = async (options) => {
      asked.push(options ?? {});
      return picks.shift();
    };
    await act(async () => [...document.querySelectorAll<HTMLElement>('.ant-segmented-item')].find((i) => i.textContent === 'HTTPS')!.click());
    const crt = () => q<HTMLInputElement>('input[id$="-crt_path"]')!;
    const browse = () => crt().parentElement!.querySelector('button')!;
    await act(async () => browse().click());
    await settle();
    expect(crt().value).toBe('/home/u/site.crt');
    await act(async () => browse().click());
    await settle();
    expect(crt().value).toBe('/home/u/site.crt');
    expect(asked[0]).toEqual({
      multiple: false,
      directory: false,
      filters: [
        { name: '证书 / 密钥', extensions: ['crt', 'pem', 'cer', 'key'] },
        { name: '全部文件', extensions: ['*'] },
      ],
    });
  });
});

describe('port dialog, edit mode', () => {
  const port = { id: 2001, protocol: 'tcp', local_ip: '127.0.0.1', local_port: 5000, remote_port: 27001, remark: '群晖 DSM' };

  it('shows each failure under its field and clears it on edit; sends the trimmed change', async () => {
    const { done, close } = await mount({ port });
    const lp = q<HTMLInputElement>('#nv-edit-local_port')!;
    await type(lp, '8080.5');
    await submit();
    expect(document.body.textContent).toContain('端口需为 1-65535 的整数');
    expect(sent('/port/patch')).toEqual([]);
    await type(lp, '8080');
    expect(document.body.textContent).not.toContain('端口需为 1-65535 的整数');
    await submit();
    expect(sent('/port/patch')).toEqual([{ id: 2001, local_ip: '127.0.0.1', local_port: 8080, remote_port: 27001, remark: '群晖 DSM' }]);
    expect(done).toHaveBeenCalledOnce();
    expect(close).toHaveBeenCalledOnce();
  });

  it('a refused delete returns to the normal footer and keeps the dialog open', async () => {
    answers['DELETE /user/tunnel/port/del'] = [{ code: 20016, msg: '隧道至少需要保留一个端口映射' }];
    const { done, close, errorToast } = await mount({ port });
    await act(async () => buttonByText('删除映射')!.click());
    expect(document.body.textContent).toContain('删除该映射后不可恢复');
    await act(async () => buttonByText('确认删除')!.click());
    await settle();
    expect(sent('/port/del')).toEqual([{ id: 2001 }]);
    expect(buttonByText('删除映射')).toBeTruthy();
    expect(errorToast).toHaveBeenCalledWith('隧道至少需要保留一个端口映射');
    expect(done).not.toHaveBeenCalled();
    expect(close).not.toHaveBeenCalled();
  });
});
