// The part of TOML that agent configurations use: comments, dotted keys,
// [table], [[array-of-tables]], [sub.table] under the last array entry,
// strings, integers, floats, booleans and one-line arrays.

export type TomlValue = string | number | boolean | TomlValue[] | TomlTable;
export interface TomlTable {
  [key: string]: TomlValue;
}

export class TomlError extends Error {
  constructor(line: number, msg: string) {
    super(`toml: line ${line}: ${msg}`);
  }
}

function splitKey(key: string, line: number): string[] {
  const parts = key.split(".").map((p) => p.trim().replace(/^"(.*)"$/, "$1"));
  if (parts.some((p) => !/^[A-Za-z0-9_-]+$/.test(p))) throw new TomlError(line, `invalid key ${key}`);
  return parts;
}

function descend(root: TomlTable, path: string[], line: number): TomlTable {
  let t = root;
  for (const p of path) {
    let next = t[p];
    if (next === undefined) next = t[p] = {};
    if (Array.isArray(next)) next = next[next.length - 1];
    if (typeof next !== "object" || next === null || Array.isArray(next)) throw new TomlError(line, `${p} is not a table`);
    t = next as TomlTable;
  }
  return t;
}

class Cursor {
  i = 0;
  constructor(readonly s: string, readonly line: number) {}
  ws(): void {
    while (this.i < this.s.length && (this.s[this.i] === " " || this.s[this.i] === "\t")) this.i++;
  }
  rest(): string {
    return this.s.slice(this.i);
  }
}

function parseValue(c: Cursor): TomlValue {
  c.ws();
  const ch = c.s[c.i];
  if (ch === '"') {
    let out = "";
    c.i++;
    while (c.i < c.s.length) {
      const x = c.s[c.i++];
      if (x === '"') return out;
      if (x !== "\\") {
        out += x;
        continue;
      }
      const e = c.s[c.i++];
      const simple: Record<string, string> = { n: "\n", t: "\t", r: "\r", '"': '"', "\\": "\\", b: "\b", f: "\f" };
      if (e in simple) out += simple[e];
      else if (e === "u" || e === "U") {
        const n = e === "u" ? 4 : 8;
        out += String.fromCodePoint(parseInt(c.s.slice(c.i, c.i + n), 16));
        c.i += n;
      } else throw new TomlError(c.line, `invalid escape \\${e}`);
    }
    throw new TomlError(c.line, "unterminated string");
  }
  if (ch === "'") {
    const end = c.s.indexOf("'", c.i + 1);
    if (end < 0) throw new TomlError(c.line, "unterminated string");
    const v = c.s.slice(c.i + 1, end);
    c.i = end + 1;
    return v;
  }
  if (ch === "[") {
    c.i++;
    const arr: TomlValue[] = [];
    for (;;) {
      c.ws();
      if (c.s[c.i] === "]") {
        c.i++;
        return arr;
      }
      arr.push(parseValue(c));
      c.ws();
      if (c.s[c.i] === ",") c.i++;
      else if (c.s[c.i] !== "]") throw new TomlError(c.line, "expected , or ] in array");
    }
  }
  const m = /^(true|false|[+-]?\d[\d_]*(\.\d+)?([eE][+-]?\d+)?)/.exec(c.rest());
  if (!m) throw new TomlError(c.line, `unsupported value ${c.rest().trim()}`);
  c.i += m[0].length;
  if (m[0] === "true") return true;
  if (m[0] === "false") return false;
  return Number(m[0].replace(/_/g, ""));
}

function stripComment(s: string): string {
  let quote: string | null = null;
  for (let i = 0; i < s.length; i++) {
    const ch = s[i];
    if (quote) {
      if (ch === "\\" && quote === '"') i++;
      else if (ch === quote) quote = null;
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === "#") return s.slice(0, i);
  }
  return s;
}

export function parseToml(text: string): TomlTable {
  const root: TomlTable = {};
  let current = root;
  text.split(/\r?\n/).forEach((raw, idx) => {
    const line = idx + 1;
    const s = stripComment(raw).trim();
    if (!s) return;
    let m: RegExpExecArray | null;
    if ((m = /^\[\[\s*([^\]]+?)\s*\]\]$/.exec(s))) {
      const path = splitKey(m[1], line);
      const parent = descend(root, path.slice(0, -1), line);
      const last = path[path.length - 1];
      const arr = (parent[last] ??= []);
      if (!Array.isArray(arr)) throw new TomlError(line, `${last} is not an array of tables`);
      const t: TomlTable = {};
      arr.push(t);
      current = t;
      return;
    }
    if ((m = /^\[\s*([^\]]+?)\s*\]$/.exec(s))) {
      current = descend(root, splitKey(m[1], line), line);
      return;
    }
    const eq = s.indexOf("=");
    if (eq <= 0) throw new TomlError(line, `expected key = value`);
    const path = splitKey(s.slice(0, eq).trim(), line);
    const c = new Cursor(s.slice(eq + 1), line);
    const value = parseValue(c);
    c.ws();
    if (c.i < c.s.length) throw new TomlError(line, `unexpected ${c.rest()}`);
    const table = descend(current, path.slice(0, -1), line);
    const key = path[path.length - 1];
    if (key in table) throw new TomlError(line, `duplicate key ${key}`);
    table[key] = value;
  });
  return root;
}
