// Text to GBK bytes, for the password of a classic letter: the builder
// stored it in GBK, and the core compares bytes. Browsers decode GBK but do
// not encode it, so the table is the decoder's own, read backwards: every
// two-byte code decoded once, in one pass.

let table = null;

function buildTable() {
  const map = new Map();
  const bytes = [];
  const codes = [];
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) {
      if (trail === 0x7f) continue;
      // Each code followed by a line feed, so an undecodable one cannot run
      // into the next.
      bytes.push(lead, trail, 0x0a);
      codes.push((lead << 8) | trail);
    }
  }
  const text = new TextDecoder("gbk").decode(new Uint8Array(bytes));
  const pieces = text.split("\n");
  codes.forEach((code, i) => {
    const piece = pieces[i];
    // One character that is no replacement: the code stands for it. The
    // first code of a character wins, as code page 936 maps it.
    if (piece && [...piece].length === 1 && piece !== "\ufffd" && !map.has(piece)) map.set(piece, code);
  });
  map.set("\u20ac", 0x80);
  return map;
}

// The GBK bytes of `text`, or null when a character has no GBK code (such a
// password cannot be the one a classic letter holds).
export function encodeGbk(text) {
  if (!table) table = buildTable();
  const out = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) {
      out.push(c);
      continue;
    }
    const code = table.get(ch);
    if (code === undefined) return null;
    if (code < 0x100) out.push(code);
    else out.push(code >> 8, code & 0xff);
  }
  return new Uint8Array(out);
}
