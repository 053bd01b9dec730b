import { act, useState, type ReactNode } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { cleanup, render } from '../test/render';

vi.setConfig({ testTimeout: 60000 });
beforeAll(() => import('antd'), 60_000);
afterEach(async () => {
  await cleanup();
  removeFakeBridge();
});

interface Opening {
  open: boolean;
  onClose: () => void;
  onDone: () => void;
}

const q = <T extends Element = HTMLInputElement>(sel: string) => document.querySelector<T>(sel)!;

async function type(el: HTMLInputElement, value: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/**
 * Each dialog whose request can outlive its opening: the request that changes
 * something, the field that the user types in, and how to mount the dialog.
 * The bridge exists before the dialog's modules load: the service layer decides
 * once whether it runs in the shell.
 */
const dialogs: { name: string; request: string; field: string; value: [string, string]; before?: (() => Promise<void>) | null; mount: () => Promise<(o: Opening) => ReactNode> }[] = [
  {
    name: 'create tunnel',
    request: 'POST /user/tunnel/add',
    field: '#nv-create-name',
    value: ['家里NAS', '办公室'],
    before: () => type(q('input[id$="-local_port"]'), '8080'),
    mount: async () => {
      const { CreateTunnelDialog } = await import('../screens/tunnels/CreateTunnelDialog');
      return (o) => <CreateTunnelDialog open={o.open} nodes={[]} hasActivePlan hasVerifiedIdentity onCreated={o.onDone} onRealNameNeeded={() => {}} onClose={o.onClose} />;
    },
  },
  {
    name: 'add ports',
    request: 'POST /user/tunnel/port/add',
    field: 'input[id$="-local_port"]',
    value: ['5000', '6000'],
    mount: async () => {
      const { PortDialog } = await import('./ports/PortDialog');
      return (o) => <PortDialog tunnelId="1001" {...o} />;
    },
  },
  {
    name: 'rename',
    request: 'PATCH /user/tunnel',
    field: '.nv-dlg input',
    value: ['新名字', '另一个名字'],
    mount: async () => {
      const { RenameDialog } = await import('../screens/tunnel-detail/TunnelDialogs');
      return (o) => <RenameDialog tunnelId="1001" name="家里NAS" {...o} />;
    },
  },
  {
    name: 'add domain',
    request: 'POST /user/domain/add',
    field: '#nv-domain-url',
    value: ['example.com', 'example.org'],
    mount: async () => {
      const { AddDomainDialog } = await import('../screens/domains/DomainDialogs');
      return (o) => <AddDomainDialog {...o} />;
    },
  },
];

describe('a request that outlives its opening', () => {
  it.each(dialogs)('$name: one request at a time, and its late answer leaves a new opening alone', async (d) => {
    vi.resetModules();
    const held: (() => void)[] = [];
    const fake = installFakeBridge({
      api_request: (args) => {
        const ok = { status: 200, body: JSON.stringify({ code: 10000, msg: 'ok', data: [] }) };
        if (`${args.method} ${new URL(String(args.url)).pathname}` !== d.request) return ok;
        return new Promise((resolve) => held.push(() => resolve(ok)));
      },
    });
    const sent = () => fake.calls.filter((c) => c.cmd === 'api_request' && `${c.args.method} ${new URL(String(c.args.url)).pathname}` === d.request).length;
    const { toast } = await import('../lib/toast');
    vi.spyOn(toast, 'success').mockImplementation(() => {});
    vi.spyOn(toast, 'warning').mockImplementation(() => {});
    const { ConfigProvider } = await import('antd');
    const dialog = await d.mount();
    const done = vi.fn();
    const closedByDialog = vi.fn();
    let setOpen: (open: boolean) => void = () => {};
    function Host() {
      const [open, set] = useState(true);
      setOpen = set;
      const onClose = () => {
        closedByDialog();
        set(false);
      };
      return <ConfigProvider theme={{ token: { motion: false } }}>{dialog({ open, onClose, onDone: done })}</ConfigProvider>;
    }
    const view = await render(<Host />);
    const submit = () => view.run(() => q<HTMLFormElement>('form.nv-dlg-form').requestSubmit());

    await type(q(d.field), d.value[0]);
    await d.before?.();
    await submit();
    await submit();
    expect(sent()).toBe(1);

    // The user closes the dialog while the request runs, opens it again and types anew.
    await view.run(() => setOpen(false));
    await view.run(() => setOpen(true));
    await type(q(d.field), d.value[1]);
    await d.before?.();
    await submit();
    expect(sent()).toBe(1);

    await view.run(() => held.shift()?.());
    expect(done).toHaveBeenCalledOnce();
    expect(closedByDialog).not.toHaveBeenCalled();
    expect(q(d.field).value).toBe(d.value[1]);

    // The guard ends with the answer: the new opening can send its own.
    await submit();
    expect(sent()).toBe(2);
    await view.run(() => held.shift()?.());
    expect(closedByDialog).toHaveBeenCalledOnce();
  });
});
