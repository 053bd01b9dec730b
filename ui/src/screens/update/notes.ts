export interface Inline {
  text: string;
  bold: boolean;
}

export type NoteBlock =
  | { kind: 'heading'; level: number; content: Inline[] }
  | { kind: 'paragraph'; content: Inline[] }
  | { kind: 'list'; items: Inline[][] };

/** Text between a pair of double asterisks is bold; an unpaired "**" stays as written. */
export function inlineBold(text: string): Inline[] {
  const out: Inline[] = [];
  let rest = text;
  for (;;) {
    const open = rest.indexOf('**');
    const close = open < 0 ? -1 : rest.indexOf('**', open + 2);
    if (close < 0) break;
    if (open > 0) out.push({ text: rest.slice(0, open), bold: false });
    out.push({ text: rest.slice(open + 2, close), bold: true });
    rest = rest.slice(close + 2);
  }
  if (rest) out.push({ text: rest, bold: false });
  return out;
}

const HEADING = /^(#{1,6}) (.*)$/;
const ITEM = /^[-*·] (.*)$/;

/** Release notes as blocks: headings, bulleted lists and paragraphs, nothing else. */
export function renderNotes(notes: string): NoteBlock[] {
  const blocks: NoteBlock[] = [];
  let list: Inline[][] | null = null;
  for (const raw of notes.split(/\r?\n/)) {
    const line = raw.trim();
    const item = ITEM.exec(line);
    if (item) {
      if (!list) {
        list = [];
        blocks.push({ kind: 'list', items: list });
      }
      list.push(inlineBold(item[1]));
      continue;
    }
    list = null;
    if (!line) continue;
    const heading = HEADING.exec(line);
    if (heading) blocks.push({ kind: 'heading', level: heading[1].length, content: inlineBold(heading[2]) });
    else blocks.push({ kind: 'paragraph', content: inlineBold(line) });
  }
  return blocks;
}
