// Text in a charset other than UTF-8, for answers that test the client's decoding.
// Only GBK is encoded; Node decodes GBK but has no encoder, so the table is the
// decoder's, read backwards once.

let gbkTable: Map<string, [number, number]> | null = null;

function gbk(): Map<string, [number, number]> {
  if (gbkTable) return gbkTable;
  const decoder = new TextDecoder("gbk", { fatal: true });
  const table = new Map<string, [number, number]>();
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) {
      if (trail === 0x7f) continue;
      try {
        const ch = decoder.decode(Uint8Array.of(lead, trail));
        if (!table.has(ch)) table.set(ch, [lead, trail]);
      } catch {
        // an unassigned pair
      }
    }
  }
  gbkTable = table;
  return table;
}

/** `text` as bytes of `charset`: GBK when it names GBK, otherwise UTF-8 (whatever the label says). */
export function encodeText(text: string, charset: string): Buffer {
  if (charset.toLowerCase() !== "gbk") return Buffer.from(text, "utf8");
  const bytes: number[] = [];
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (code < 0x80) {
      bytes.push(code);
      continue;
    }
    const pair = gbk().get(ch);
    if (!pair) throw new Error(`"${ch}" has no GBK form`);
    bytes.push(...pair);
  }
  return Buffer.from(bytes);
}
