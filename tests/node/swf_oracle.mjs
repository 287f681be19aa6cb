// Prints a SWF file as the independent parsers read it: header, tags and, for every action
// block (DoAction, DoInitAction, clip actions), the decoded actions with their byte offsets.
// Usage: node swf_oracle.mjs FILE...  -> one JSON line per file, in order:
//   {"ok":true,"movie":{"header":...,"tags":[...]}}  or  {"ok":false,"error":"..."}
// Several files per run, since loading the parsers costs far more than parsing.
import { readFileSync } from "node:fs";
import { parseSwf } from "swf-parser";
import { TagType, FillStyleType, ShapeRecordType } from "swf-types";
import { Avm1Parser } from "avm1-parser";
import { ActionType } from "avm1-types/action-type";
import { PushValueType } from "avm1-types/push-value-type";

function hex(bytes) {
  return Buffer.from(bytes).toString("hex");
}

function decodeActions(bytes) {
  const parser = new Avm1Parser(bytes);
  const actions = [];
  // Each readNext moves forward or returns End, so this ends within bytes.length + 1 steps.
  for (let guard = 0; guard <= bytes.length; guard++) {
    const at = parser.getBytePos();
    let action;
    try {
      action = parser.readNext();
    } catch (e) {
      actions.push({ at, action: "Error", error: String(e && e.message ? e.message : e) });
      break;
    }
    actions.push({ at, ...action });
    if (action.action === ActionType.End) break;
  }
  return actions;
}

// Numeric enum values become their names, by the key they sit under.
function convert(value, key) {
  if (value instanceof Uint8Array) return hex(value);
  if (value instanceof Error) return value.message;
  if (typeof value === "number" && !Number.isFinite(value)) return String(value);
  if (Array.isArray(value)) return value.map((v) => convert(v, key));
  if (value === null || typeof value !== "object") return value;
  if (typeof value.epsilons === "number") return value.epsilons;
  const out = {};
  for (const [k, v] of Object.entries(value)) {
    if (k === "type" && typeof v === "number") {
      const names = { tags: TagType, fill: FillStyleType, records: ShapeRecordType, values: PushValueType }[key];
      out[k] = names ? names[v] : v;
    } else if (k === "action" && typeof v === "number") {
      out[k] = ActionType[v];
    } else if (k === "actions" && v instanceof Uint8Array) {
      out.actionBytes = hex(v);
      out[k] = convert(decodeActions(v), "actions");
    } else {
      out[k] = convert(v, k);
    }
  }
  return out;
}

const files = process.argv.slice(2);
if (files.length === 0) {
  process.stderr.write("usage: node swf_oracle.mjs FILE...\n");
  process.exit(2);
}
for (const file of files) {
  let line;
  try {
    const movie = parseSwf(new Uint8Array(readFileSync(file)));
    line = JSON.stringify({ ok: true, movie: convert(movie, "movie") });
  } catch (e) {
    line = JSON.stringify({ ok: false, error: String(e && e.message ? e.message : e) });
  }
  process.stdout.write(line + "\n");
}
