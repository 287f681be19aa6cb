// Writes small uncompressed SWF movies for the differential test of the decompiler: one frame
// with a frame script, and where asked a button and a movie clip that carry handlers.

function u16(n) {
  return [n & 0xff, (n >> 8) & 0xff];
}

function u32(n) {
  return [n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff];
}

function tag(code, body) {
  const bytes = [...body];
  if (bytes.length < 63) return [...u16((code << 6) | bytes.length), ...bytes];
  return [...u16((code << 6) | 63), ...u32(bytes.length), ...bytes];
}

// A RECT of signed fields in as few bits as the values need.
function rect(xmin, xmax, ymin, ymax) {
  const values = [xmin, xmax, ymin, ymax];
  let nbits = 1;
  for (const v of values) while (v >= 2 ** (nbits - 1) || v < -(2 ** (nbits - 1))) nbits++;
  const bits = [];
  const put = (v, n) => {
    for (let k = n - 1; k >= 0; k--) bits.push((v >> k) & 1);
  };
  put(nbits, 5);
  for (const v of values) put(v < 0 ? v + 2 ** nbits : v, nbits);
  while (bits.length % 8) bits.push(0);
  const out = [];
  for (let k = 0; k < bits.length; k += 8) out.push(parseInt(bits.slice(k, k + 8).join(""), 2));
  return out;
}

// A square filled red, drawn with four straight edges (DefineShape).
function squareShape(id) {
  const bits = [];
  const put = (v, n) => {
    const u = v < 0 ? v + 2 ** n : v;
    for (let k = n - 1; k >= 0; k--) bits.push((u >> k) & 1);
  };
  put(1, 4); // one fill bit
  put(0, 4); // no line bits
  // Style change: move to (0, 0) and fill 1.
  put(0, 1); put(0, 1); put(0, 1); put(0, 1); put(1, 1); put(1, 1);
  put(1, 5); put(0, 1); put(0, 1);
  put(1, 1);
  const edge = (dx, dy) => {
    put(1, 1); put(1, 1); put(14 - 2, 4); // straight, 14 bits
    if (dx !== 0 && dy !== 0) throw new Error("axis edges only");
    put(0, 1); put(dx === 0 ? 1 : 0, 1);
    put(dx === 0 ? dy : dx, 14);
  };
  edge(400, 0); edge(0, 400); edge(-400, 0); edge(0, -400);
  put(0, 6); // end
  while (bits.length % 8) bits.push(0);
  const records = [];
  for (let k = 0; k < bits.length; k += 8) records.push(parseInt(bits.slice(k, k + 8).join(""), 2));
  const body = [...u16(id), ...rect(0, 400, 0, 400), 1, 0x00, 0xff, 0, 0, 0, ...records];
  return tag(2, body);
}

function matrixIdentityAt(x, y) {
  // No scale, no rotate, translate x, y in 16 bits each.
  const bits = [0, 0];
  const put = (v, n) => {
    const u = v < 0 ? v + 2 ** n : v;
    for (let k = n - 1; k >= 0; k--) bits.push((u >> k) & 1);
  };
  put(16, 5);
  put(x, 16);
  put(y, 16);
  while (bits.length % 8) bits.push(0);
  const out = [];
  for (let k = 0; k < bits.length; k += 8) out.push(parseInt(bits.slice(k, k + 8).join(""), 2));
  return out;
}

// buttonHandlers: [{conditions, actions}] (DefineButton2 condition bits); clipHandlers:
// [{events, actions}] (the clip event flags, of which SWF 5 has the low 16 bits).
export function buildMovie({ version = 8, frameScript, buttonHandlers = [], clipHandlers = [] }) {
  const tags = [];
  tags.push(...tag(9, [0xff, 0xff, 0xff]));
  if (buttonHandlers.length || clipHandlers.length) tags.push(...squareShape(1));
  if (buttonHandlers.length) {
    // One record in every state (shape 1 at depth 1, an empty colour transform), then the end.
    const records = [0x0f, ...u16(1), ...u16(1), ...matrixIdentityAt(0, 0), 0x00, 0x00];
    const conds = [];
    buttonHandlers.forEach((h, k) => {
      const body = [...u16(h.conditions), ...h.actions];
      const size = k === buttonHandlers.length - 1 ? 0 : body.length + 2;
      conds.push(...u16(size), ...body);
    });
    const body = [...u16(2), 0x00, ...u16(2 + records.length), ...records, ...conds];
    tags.push(...tag(34, body));
    // PlaceObject2: move 0, has character; depth 2; character 2; matrix.
    tags.push(...tag(26, [0x06, ...u16(2), ...u16(2), ...matrixIdentityAt(2000, 2000)]));
  }
  if (clipHandlers.length) {
    const spriteBody = [...u16(3), ...u16(1), ...tag(1, []), ...tag(0, [])];
    tags.push(...tag(39, spriteBody));
    // The event flags take 32 bits from SWF 6 on, 16 before.
    const flags = version >= 6 ? u32 : u16;
    const actions = [...u16(0)];
    let all = 0;
    for (const h of clipHandlers) all |= h.events;
    actions.push(...flags(all));
    for (const h of clipHandlers) actions.push(...flags(h.events), ...u32(h.actions.length), ...h.actions);
    actions.push(...flags(0));
    // PlaceObject2: clip actions, has character, has matrix; depth 3; character 3.
    tags.push(...tag(26, [0x86, ...u16(3), ...u16(3), ...matrixIdentityAt(4000, 2000), ...actions]));
  }
  tags.push(...tag(12, frameScript));
  tags.push(...tag(1, []));
  tags.push(...tag(0, []));
  const head = [...rect(0, 11000, 0, 8000), 0, 12, ...u16(1)];
  const length = 8 + head.length + tags.length;
  return Uint8Array.from([0x46, 0x57, 0x53, version, ...u32(length), ...head, ...tags]);
}
