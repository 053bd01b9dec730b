import { describe, expect, it } from 'vitest';
import { renderNotes, type NoteBlock } from './notes';

const t = (text: string) => ({ text, bold: false });
const b = (text: string) => ({ text, bold: true });

describe('release notes', () => {
  const cases: [string, string, NoteBlock[]][] = [
    ['two hyphen items form one list', '- 修复\n- 优化', [{ kind: 'list', items: [[t('修复')], [t('优化')]] }]],
    ['the three bullet marks mix in one list', '* a\n· b\n- c', [{ kind: 'list', items: [[t('a')], [t('b')], [t('c')]] }]],
    ['an empty line ends a list', '- a\n\n- b', [{ kind: 'list', items: [[t('a')]] }, { kind: 'list', items: [[t('b')]] }]],
    ['a paragraph ends a list', '- a\n说明\n- b', [{ kind: 'list', items: [[t('a')]] }, { kind: 'paragraph', content: [t('说明')] }, { kind: 'list', items: [[t('b')]] }]],
    ['headings one to six hashes', '# 一\n###### 六', [{ kind: 'heading', level: 1, content: [t('一')] }, { kind: 'heading', level: 6, content: [t('六')] }]],
    ['seven hashes or no space is a paragraph', '####### x\n#x', [{ kind: 'paragraph', content: [t('####### x')] }, { kind: 'paragraph', content: [t('#x')] }]],
    ['a mark without a space is a paragraph', '-x', [{ kind: 'paragraph', content: [t('-x')] }]],
    ['Windows line ends count as one', '第一行\r\n第二行', [{ kind: 'paragraph', content: [t('第一行')] }, { kind: 'paragraph', content: [t('第二行')] }]],
    ['lines are trimmed before they are read', '   - 缩进  ', [{ kind: 'list', items: [[t('缩进')]] }]],
    ['double asterisks make bold', '修复 **崩溃** 问题', [{ kind: 'paragraph', content: [t('修复 '), b('崩溃'), t(' 问题')] }]],
    ['bold inside an item and a heading', '- **新**\n## **大**版本', [{ kind: 'list', items: [[b('新')]] }, { kind: 'heading', level: 2, content: [b('大'), t('版本')] }]],
    ['an unpaired pair of asterisks stays', 'a **b', [{ kind: 'paragraph', content: [t('a **b')] }]],
    ['no other markup is read', '[链接](https://x) `代码` <b>x</b>', [{ kind: 'paragraph', content: [t('[链接](https://x) `代码` <b>x</b>')] }]],
    ['empty notes give nothing', '\n\n', []],
  ];
  it.each(cases)('%s', (_name, notes, want) => {
    expect(renderNotes(notes)).toEqual(want);
  });
});
