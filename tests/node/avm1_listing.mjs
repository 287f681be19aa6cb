// Lists action lists as the independent AVM1 parser reads them, one line per action:
//   offset code length target payload | ActionName
// in the form of our decoder's listing (tests/support/avm1_listing.h), so the two compare.
// Usage: node avm1_listing.mjs lists FILE...   each FILE holds the raw bytes of one list
//        node avm1_listing.mjs swf FILE...     every action list of each movie, sprites included
// Each list starts with a line "## <where> <hex bytes>".
import { readFileSync } from "node:fs";
import { parseSwf } from "swf-parser";
import { Avm1Parser } from "avm1-parser";
import { ActionType } from "avm1-types/action-type";

function hex(bytes) {
  return Buffer.from(bytes).toString("hex");
}

function listing(bytes) {
  const parser = new Avm1Parser(bytes);
  let out = "";
  // Each readNext moves forward, so this ends within bytes.length steps.
  for (let guard = 0; guard <= bytes.length; guard++) {
    const at = parser.getBytePos();
    if (at >= bytes.length) break;
    const code = bytes[at];
    let action;
    try {
      action = parser.readNext();
    } catch (e) {
      out += `${at} error ${e && e.message ? e.message : e}\n`;
      break;
    }
    const next = parser.getBytePos();
    const name = ActionType[action.action];
    const codeHex = code.toString(16).padStart(2, "0");
    if (code < 0x80) {
      out += `${at} ${codeHex} - - - | ${name}\n`;
      if (code === 0) break;
      continue;
    }
    const length = next - at - 3;
    let target = "-";
    switch (action.action) {
      case ActionType.If:
      case ActionType.Jump:
        target = String(next + action.offset);
        break;
      case ActionType.DefineFunction:
      case ActionType.DefineFunction2:
        target = String(next + action.bodySize);
        break;
      case ActionType.Try:
        target = `try=${action.try} catch=${action.catch ? action.catch.size : 0} finally=${action.finally ?? 0}`;
        break;
      default:
        break;
    }
    const payload = length > 0 ? hex(bytes.subarray(at + 3, next)) : "-";
    out += `${at} ${codeHex} ${length} ${target} ${payload} | ${name}\n`;
  }
  return out;
}

// Every action list of a parsed movie: DoAction, DoInitAction, button conditions and clip
// actions hold their bytes under "actions"; sprites nest tags.
function collect(value, where, found) {
  if (value instanceof Uint8Array) return;
  if (Array.isArray(value)) {
    value.forEach((v, i) => collect(v, `${where}[${i}]`, found));
    return;
  }
  if (value === null || typeof value !== "object") return;
  for (const [key, v] of Object.entries(value)) {
    if (key === "actions" && v instanceof Uint8Array) found.push({ where: `${where}.actions`, bytes: v });
    else collect(v, `${where}.${key}`, found);
  }
}

const [mode, ...files] = process.argv.slice(2);
if ((mode !== "lists" && mode !== "swf") || files.length === 0) {
  process.stderr.write("usage: node avm1_listing.mjs lists|swf FILE...\n");
  process.exit(2);
}
let out = "";
for (const file of files) {
  const bytes = new Uint8Array(readFileSync(file));
  if (mode === "lists") {
    out += `## ${file} ${hex(bytes)}\n` + listing(bytes);
    continue;
  }
  const found = [];
  collect(parseSwf(bytes), file, found);
  for (const list of found) out += `## ${list.where} ${hex(list.bytes)}\n` + listing(list.bytes);
}
process.stdout.write(out);
