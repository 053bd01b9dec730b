import { describe, expect, it } from 'vitest';
import { renderFirstScreens, stylesFor } from './firstPaint';

describe('the first screens the page is served with', () => {
  it('keeps only the rules whose classes the markup carries', () => {
    const markup = '<button class="ant-btn css-a ant-btn-primary"><span class="x">t</span></button>';
    const css = [
      ':where(.css-a).ant-btn{height:32px}',
      ':where(.css-a).ant-btn-dangerous{color:red}',
      ':where(.css-a).ant-btn-primary:not(:disabled):hover,:where(.css-a).ant-btn-link:hover{color:blue}',
      ':where(.css-a).ant-btn:is(.ant-btn-lg,.ant-btn-sm){padding:0}',
      ':where(.css-a).ant-btn-primary:not(:disabled):not(.ant-btn-disabled):active{color:navy}',
      '@keyframes spin{to{transform:rotate(1turn)}}',
      'a:where(.css-a){color:#1677ff}',
    ].join('');
    expect(stylesFor(markup, css)).toBe(
      [
        ':where(.css-a).ant-btn{height:32px}',
        ':where(.css-a).ant-btn-primary:not(:disabled):hover{color:blue}',
        ':where(.css-a).ant-btn-primary:not(:disabled):not(.ant-btn-disabled):active{color:navy}',
        '@keyframes spin{to{transform:rotate(1turn)}}',
        'a:where(.css-a){color:#1677ff}',
      ].join(''),
    );
  });

  it('draws both windows in both themes, with distinct ids and the kit styles for each theme', () => {
    const { html, css } = renderFirstScreens();
    for (const k of ['login-light', 'login-dark', 'console-light', 'console-dark']) expect(html).toContain(`nv-first is-${k}`);
    expect(html).toContain('欢迎回来');
    expect(html).toContain('nv-console');
    const ids = [...html.matchAll(/ id="([^"]+)"/g)].map((m) => m[1]);
    expect(new Set(ids).size).toBe(ids.length);
    // The button's hash class differs per theme, and each has its rules.
    const hashes = new Set([...html.matchAll(/ant-btn (css-[\w-]+)/g)].map((m) => m[1]));
    expect(hashes.size).toBe(2);
    for (const h of hashes) expect(css).toContain(`:where(.${h}).ant-btn-variant-solid{`);
    expect(html).not.toMatch(/<script/);
  });
});
