// Checks decompiled ActionScript with tools that know nothing of our decompiler.
// Usage: node script_check.mjs syntax FILE   FILE holds a JSON array of script texts; each is
//                                            mapped to ECMAScript 3 (below) and parsed by acorn
//        node script_check.mjs run FILE      each text runs alone in a fresh context whose
//                                            trace() prints; an endless script is stopped
// One JSON line per text:
//   syntax: {"ok":true} or {"ok":false,"line":L,"column":C,"message":M,"mapped":TEXT}
//   run:    {"out":PRINTED} plus "error":M when the script threw or ran out of time
import { readFileSync, realpathSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { Worker, isMainThread, workerData } from "node:worker_threads";
import * as acorn from "acorn";

const kEcma = 3;
const kCheckWorker = "script_check worker";

// ActionScript's word operators, as ECMAScript writes them.
const kWordOperators = { add: "+", eq: "==", ne: "!=", lt: "<", gt: ">", le: "<=", ge: ">=", and: "&&", or: "||" };

// Names ECMAScript 3 keeps to itself: none may follow a dot as a member name.
const kReserved = new Set(
  ("break case catch continue default delete do else finally for function if in instanceof new return switch " +
    "this throw try typeof var void while with null true false abstract boolean byte char class const debugger " +
    "double enum export extends final float goto implements import int interface long native package private " +
    "protected public short static super synchronized throws transient volatile").split(" "),
);

function endsOperand(token) {
  if (!token) return false;
  const label = token.type.label;
  if (label === "name" || label === "num" || label === "string" || label === "regexp") return true;
  if (label === ")" || label === "]") return true;
  return label === "this" || label === "null" || label === "true" || label === "false";
}

function startsOperand(token) {
  if (!token) return false;
  const label = token.type.label;
  if (endsOperand(token) && label !== ")" && label !== "]") return true;
  if (["(", "[", "{", "!/~", "+/-", "prefix", "new", "typeof", "void", "delete", "function"].includes(label))
    return true;
  return label === "name";
}

function atStatementStart(token) {
  return !token || [";", "{", "}"].includes(token.type.label);
}

// Rewrites the forms ECMAScript 3 lacks into ones it parses with the same structure:
// tellTarget/on/onClipEvent heads become with, ifFrameLoaded becomes if, a typed catch loses
// its type, word operators become symbols. Anything else stays as written.
export function toEcma3(text) {
  let tokens;
  try {
    tokens = [...acorn.tokenizer(text, { ecmaVersion: kEcma, allowReserved: true })];
  } catch {
    return text;
  }
  const edits = [];
  let lastOperator = -1;  // a word just read as an operator ends no operand
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    const prev = tokens[i - 1];
    const next = tokens[i + 1];
    if (t.type.label !== "name" || (prev && prev.type.label === ".")) continue;
    const afterOperand = lastOperator !== i - 1 && endsOperand(prev);
    if (Object.hasOwn(kWordOperators, t.value) && afterOperand && startsOperand(next)) {
      edits.push([t.start, t.end, kWordOperators[t.value]]);
      lastOperator = i;
    } else if (t.value === "not" && !afterOperand && startsOperand(next)) {
      edits.push([t.start, t.end, "!"]);
      lastOperator = i;
    } else if (!next || next.type.label !== "(" || !atStatementStart(prev)) {
      continue;
    } else if (t.value === "tellTarget") {
      edits.push([t.start, t.end, "with"]);
    } else if (t.value === "ifFrameLoaded") {
      edits.push([t.start, t.end, "if"]);
    } else if (t.value === "on" || t.value === "onClipEvent") {
      // The event list is no expression ("keyPress \"<Left>\""): the head keeps its shape only.
      let depth = 0;
      let k = i + 1;
      for (; k < tokens.length; k++) {
        if (tokens[k].type.label === "(") depth++;
        if (tokens[k].type.label === ")" && --depth === 0) break;
      }
      if (k < tokens.length) edits.push([t.start, tokens[k].end, "with (0)"]);
    }
  }
  for (let i = 0; i + 5 < tokens.length; i++) {
    const [c, open, name, colon, type, close] = tokens.slice(i, i + 6);
    if (c.type.label === "catch" && open.type.label === "(" && name.type.label === "name" &&
        colon.type.label === ":" && type.type.label === "name" && close.type.label === ")") {
      edits.push([colon.start, type.end, ""]);
    }
  }
  edits.sort((a, b) => b[0] - a[0]);
  let out = text;
  for (const [start, end, replacement] of edits) out = out.slice(0, start) + replacement + out.slice(end);
  return out;
}

// A member written after a dot whose name ECMAScript 3 reserves, or null.
function reservedMember(node) {
  if (node === null || typeof node !== "object") return null;
  if (Array.isArray(node)) {
    for (const n of node) {
      const found = reservedMember(n);
      if (found) return found;
    }
    return null;
  }
  if (node.type === "MemberExpression" && !node.computed && kReserved.has(node.property.name)) return node.property;
  for (const [key, value] of Object.entries(node)) {
    if (key === "loc") continue;
    const found = reservedMember(value);
    if (found) return found;
  }
  return null;
}

export function checkSyntax(text) {
  const mapped = toEcma3(text);
  try {
    const ast = acorn.parse(mapped, { ecmaVersion: kEcma, allowReserved: true, locations: true });
    const member = reservedMember(ast);
    if (member) {
      const { line, column } = member.loc.start;
      return { ok: false, line, column, message: `reserved word '${member.name}' after a dot`, mapped };
    }
    return { ok: true };
  } catch (e) {
    return { ok: false, line: e.loc ? e.loc.line : 0, column: e.loc ? e.loc.column : 0, message: e.message, mapped };
  }
}

function run(text) {
  let out = "";
  const context = vm.createContext({
    trace: (value) => {
      out += String(value) + "\n";
    },
  });
  try {
    // Long enough that a deep script on a loaded machine still ends; a lost loop exit still stops.
    vm.runInContext(text, context, { timeout: 10000 });
    return { out };
  } catch (e) {
    return { out, error: e && e.message ? e.message : String(e) };
  }
}

// Run as a command (not imported by another module): the checks run in a worker with a
// stack of its own, because acorn parses deeply nested scripts by recursion, and how deep the
// main thread's stack lets it go depends on what the JIT has compiled by then.
if (!isMainThread && workerData === kCheckWorker) {
  main(process.argv.slice(-2));
} else if (process.argv[1] && realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url))) {
  const worker = new Worker(new URL(import.meta.url), {
    argv: process.argv.slice(2, 4),
    workerData: kCheckWorker,
    resourceLimits: { stackSizeMb: 64 },
  });
  worker.on("error", (e) => {
    process.stderr.write(`${e && e.stack ? e.stack : e}\n`);
    process.exitCode = 1;
  });
  worker.on("exit", (code) => {
    if (code !== 0) process.exitCode = code;
  });
}

function main([mode, file]) {
  if ((mode !== "syntax" && mode !== "run") || !file) {
    process.stderr.write("usage: node script_check.mjs syntax|run FILE\n");
    process.exit(2);
  }
  const texts = JSON.parse(readFileSync(file, "utf8"));
  let out = "";
  for (const text of texts) out += JSON.stringify(mode === "syntax" ? checkSyntax(text) : run(text)) + "\n";
  process.stdout.write(out);
}
