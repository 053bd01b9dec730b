import { afterEach, describe, expect, it } from 'vitest';
import { anOverlayIsOpen } from './overlays';

describe('anOverlayIsOpen', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it.each([
    ['nothing', '', false],
    ['a dialog closed earlier, kept hidden', '<div class="ant-modal-wrap" style="display: none"></div>', false],
    ['a shown dialog', '<div class="ant-modal-wrap"></div>', true],
    ['a hidden and a shown dialog', '<div class="ant-modal-wrap" style="display: none"></div><div class="ant-modal-wrap"></div>', true],
    ['an open drawer', '<div class="ant-drawer ant-drawer-open"></div>', true],
    ['a closed drawer', '<div class="ant-drawer"></div>', false],
  ])('%s', (_, html, open) => {
    document.body.innerHTML = html;
    expect(anOverlayIsOpen()).toBe(open);
  });
});
