// The differential test of the decompiler: generated programs run in node, are compiled to AVM1
// in the authoring tool's shapes, converted by the program, and their scripts read back from the
// FLA, mapped to ECMAScript, parsed and run again; both sides must print the same.
//
// Usage: node differential.mjs --tarq PATH [--reader PATH] [--seeds 1-300[,400,...]]
//          [--families f1,f2 | --without f1,f2] [--jobs N] [--min-match PERCENT]
//          [--work DIR] [--show N] [--verbose] [--small] [--shortest]
//          [--for-shape tool|jump|mixed] [--functions-as df1|df2|mixed] [--increments pair|dup|mixed]
//          [--floor]
// --small makes short programs; --shortest shows the shortest failing programs first.
// --reader is the fla_scripts tool (default: beside tarq, tests/fla_scripts, else this tree's
// build-release). The defaults of the families, the bar and the shapes are differential_bar.json. Exit code 0 when
// every text parses and at least --min-match percent of the programs print what their source
// prints (default: the bar in differential_bar.json), 1 otherwise, 2 on a usage error.
// --floor judges by the floor in differential_bar.json instead: the counts the converter reaches
// on the floor's seeds, below which a change has made the decompiler worse.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";
import * as acorn from "acorn";

import { compile } from "./avm1_compiler.mjs";
import { Machine } from "./avm1_machine.mjs";
import { generateProgram, kAllFamilies } from "./program_generator.mjs";
import { toEcma3 } from "./script_check.mjs";
import { buildMovie } from "./swf_writer.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const bar = JSON.parse(readFileSync(path.join(here, "differential_bar.json"), "utf8"));

// What both sides run first: trace, the Flash 4/5 built-ins and _global. `eval` and `set` take a
// variable's name, as the player's do.
const kPrelude = `
var _global = this;
function int(x) { x = Number(x); return isFinite(x) ? (x < 0 ? Math.ceil(x) : Math.floor(x)) : 0; }
function chr(n) { return String.fromCharCode(Number(n)); }
function ord(s) { s = String(s); return s.length ? s.charCodeAt(0) : 0; }
function length(s) { return String(s).length; }
function substring(s, i, n) { s = String(s); i = Math.max(1, Number(i)); return s.substr(i - 1, Number(n)); }
function _add(x, y) { return String(x) + String(y); }
function _eq(x, y) { return String(x) == String(y); }
function _lt(x, y) { return String(x) < String(y); }
function _gt(x, y) { return String(x) > String(y); }
function _nadd(x, y) { return Number(x) + Number(y); }
function _neq(x, y) { return Number(x) == Number(y); }
function _nlt(x, y) { return Number(x) < Number(y); }
function set(name, value) { _global[String(name)] = value; return value; }
function __extends(sub, sup) { sub.prototype = Object.create(sup.prototype); sub.prototype.__constructor__ = sup; }
var newline = "\\n";
function getURL(url, window, method) { trace("getURL " + url + " | " + (window === undefined ? "" : window) + " | " + (method === undefined ? "" : method)); }
function fscommand(command, args) { trace("fscommand " + command + " | " + (args === undefined ? "" : args)); }
function gotoAndPlay(frame) { trace("gotoAndPlay " + frame); }
function gotoAndStop(frame) { trace("gotoAndStop " + frame); }
function __f32(x) { return Math.fround(x); }
function __f64(x) { return x; }
`;

// A source never loops without end; a decompiled text may, and is stopped far past what any
// of these small programs needs.
function runScript(text, timeout = 2000) {
  let out = "";
  const context = vm.createContext({ trace: (v) => (out += String(v) + "\n") });
  // The prelude is this test's own: a fault in it is no script's.
  vm.runInContext(kPrelude, context);
  context.eval = (name) => context[String(name)];
  try {
    vm.runInContext(text, context, { timeout });
    return { out };
  } catch (e) {
    return { out, error: String(e && e.message ? e.message : e) };
  }
}

// Plays the compiled byte code with the same built-ins: it must print what its source prints,
// or the fault is this test's compiler's, not the decompiler's.
function runBytes(bytes, encoding) {
  let out = "";
  const context = vm.createContext({ trace: (v) => (out += String(v) + "\n") });
  vm.runInContext(kPrelude, context);
  context.eval = (name) => context[String(name)];
  try {
    new Machine(context, encoding).run(bytes);
    return { out };
  } catch (e) {
    return { out, error: String(e && e.message ? e.message : e) };
  }
}

function parseText(text) {
  try {
    acorn.parse(text, { ecmaVersion: 3, allowReserved: true });
    return null;
  } catch (e) {
    return e.message;
  }
}

function parseArgs(argv) {
  const args = { seeds: "1-300", jobs: 2, show: 10, verbose: false, size: "normal" };
  for (let k = 0; k < argv.length; k++) {
    const a = argv[k];
    const value = () => {
      if (k + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++k];
    };
    if (a === "--tarq") args.tarq = value();
    else if (a === "--reader") args.reader = value();
    else if (a === "--seeds") args.seeds = value();
    else if (a === "--families") args.families = value().split(",").filter(Boolean);
    else if (a === "--without") args.without = value().split(",").filter(Boolean);
    else if (a === "--jobs") args.jobs = Math.max(1, Number(value()));
    else if (a === "--min-match") args.minMatch = Number(value());
    else if (a === "--work") args.work = value();
    else if (a === "--show") args.show = Number(value());
    else if (a === "--verbose") args.verbose = true;
    else if (a === "--small") args.size = "small";
    else if (a === "--shortest") args.shortest = true;
    else if (a === "--for-shape") args.forShape = value();
    else if (a === "--functions-as") args.functionsAs = value();
    else if (a === "--increments") args.increments = value();
    else if (a === "--floor") args.floor = true;
    else throw new Error(`unknown argument ${a}`);
  }
  if (!args.tarq) throw new Error("--tarq PATH is required");
  // The reader is a test tool: beside the given build's tarq, else in this tree's build.
  args.reader ??= [path.join(path.dirname(args.tarq), "tests", "fla_scripts"),
    path.join(here, "..", "..", "build-release", "tests", "fla_scripts")].find((p) => existsSync(p)) ??
    path.join(path.dirname(args.tarq), "tests", "fla_scripts");
  for (const f of [...(args.families || []), ...(args.without || [])])
    if (!kAllFamilies.includes(f)) throw new Error(`unknown family ${f} (known: ${kAllFamilies.join(", ")})`);
  args.families ??= bar.families;
  if (args.without) args.families = args.families.filter((f) => !args.without.includes(f));
  args.minMatch ??= bar.minMatchPercent;
  args.forShape ??= bar.forShape;
  args.functionsAs ??= bar.functionsAs;
  args.increments ??= bar.incrementsAs;
  if (!["tool", "jump", "mixed"].includes(args.forShape)) throw new Error("--for-shape is tool, jump or mixed");
  if (!["df1", "df2", "mixed"].includes(args.functionsAs)) throw new Error("--functions-as is df1, df2 or mixed");
  if (!["pair", "dup", "mixed"].includes(args.increments)) throw new Error("--increments is pair, dup or mixed");
  const seeds = [];
  for (const part of args.seeds.split(",")) {
    const m = /^(\d+)(?:-(\d+))?$/.exec(part.trim());
    if (!m) throw new Error(`bad seed list ${args.seeds}`);
    const from = Number(m[1]);
    const to = m[2] === undefined ? from : Number(m[2]);
    for (let s = from; s <= to; s++) seeds.push(s);
  }
  args.seedList = seeds;
  return args;
}

function run(command, argv, env, deadlineMs) {
  return new Promise((resolve) => {
    const child = spawn(command, argv, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    // Decoded as a stream: a character whose bytes two reads part stays whole.
    child.stdout.setEncoding("utf8");
    child.stderr.setEncoding("utf8");
    const timer = setTimeout(() => child.kill("SIGKILL"), deadlineMs);
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("error", (e) => {
      clearTimeout(timer);
      resolve({ code: -1, out, err: String(e) });
    });
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      resolve({ code: signal ? `signal ${signal}` : code, out, err });
    });
  });
}

// Prepares one seed: the program, what its source prints, and the movie on disk.
function prepare(seed, args, work) {
  const { families, size } = args;
  const program = generateProgram(seed, families, size);
  const scripts = [{ kind: "frame", source: program.source }];
  for (const b of program.buttons) scripts.push({ kind: "button", source: b.source });
  for (const c of program.clips) scripts.push({ kind: "clip", source: c.source });
  for (const s of scripts) s.expected = runScript(s.source);
  // A movie of UTF-8 strings is a SWF 6+ one; one of a code page's bytes is a SWF 5 movie.
  const encoding = program.encoding === "utf8" ? "utf8" : "bytes";
  const compiled = (s) =>
    compile(s.source, { forShape: args.forShape, functions: args.functionsAs, increments: args.increments, encoding });
  let movie;
  try {
    movie = buildMovie({
      version: encoding === "utf8" ? 8 : 5,
      frameScript: compiled(scripts[0]),
      buttonHandlers: program.buttons.map((b, k) => ({ conditions: b.conditions, actions: compiled(scripts[1 + k]) })),
      clipHandlers: program.clips.map((c, k) => ({
        events: c.events,
        actions: compiled(scripts[1 + program.buttons.length + k]),
      })),
    });
  } catch (e) {
    return { seed, scripts, compileError: String(e.message || e) };
  }
  for (const s of scripts) {
    s.played = runBytes(compiled(s), encoding);
    if (s.played.out !== s.expected.out || !s.played.error !== !s.expected.error) {
      const why = s.played.error ? ` (${s.played.error})` : "";
      return { seed, scripts, compileError: `${s.kind} byte code prints differently: ${firstDifference(s.expected.out, s.played.out)}${why}` };
    }
  }
  const swf = path.join(work, `seed${seed}.swf`);
  writeFileSync(swf, movie);
  return { seed, scripts, swf, fla: path.join(work, `seed${seed}.fla`), encoding };
}

async function convertAll(items, args, work) {
  let next = 0;
  const worker = async (slot) => {
    const home = path.join(work, `home${slot}`);
    mkdirSync(home, { recursive: true });
    const answers = path.join(work, `answers${slot}`);
    while (next < items.length) {
      const item = items[next++];
      if (!item.swf) continue;
      // A failed run leaves an FLA already at the path as it was: none may be there.
      rmSync(item.fla, { force: true });
      writeFileSync(answers, `save ${item.fla}\n`);
      const r = await run(args.tarq, ["/s", item.swf], { TARQ_HOME: home, TARQ_SCRIPT: answers, TARQ_TRANSCRIPT: path.join(work, `transcript${slot}`) }, 60000);
      if (r.code !== 0) item.convertError = `tarq exit ${r.code}: ${r.err.slice(0, 300)}`;
    }
  };
  await Promise.all(Array.from({ length: args.jobs }, (_, k) => worker(k)));
}

async function readBack(items, args) {
  const flas = items.filter((i) => i.swf && !i.convertError);
  for (let k = 0; k < flas.length; k += 100) {
    const batch = flas.slice(k, k + 100);
    const r = await run(args.reader, batch.map((i) => i.fla), {}, 120000);
    const lines = r.out.split("\n").filter(Boolean);
    batch.forEach((item, n) => {
      try {
        const record = JSON.parse(lines[n]);
        if (record.error) item.readError = record.error;
        else item.read = record.scripts;
      } catch {
        item.readError = `reader printed no line (exit ${r.code}): ${r.err.slice(0, 300)}`;
      }
    });
  }
}

// Judges one seed: every script found, parsed and printing what its source prints.
function judge(item) {
  const result = { seed: item.seed, parses: true, matches: true, faults: [] };
  const fail = (why, parses = true) => {
    result.matches = false;
    if (!parses) result.parses = false;
    result.faults.push(why);
  };
  if (item.compileError) return { ...result, parses: false, matches: false, faults: [`compile: ${item.compileError}`], harness: true };
  if (item.convertError) return { ...result, parses: false, matches: false, faults: [item.convertError] };
  if (item.readError) return { ...result, parses: false, matches: false, faults: [`read back: ${item.readError}`] };
  const byKind = { frame: [], button: [], clip: [] };
  for (const s of item.read) if (s.page === "Page 1" || s.kind !== "frame") byKind[s.kind].push(s);
  const taken = { frame: 0, button: 0, clip: 0 };
  for (const s of item.scripts) {
    const found = byKind[s.kind][taken[s.kind]++];
    if (!found) {
      fail(`${s.kind}: no script in the FLA`, false);
      continue;
    }
    // The reader prints a script's bytes a character each: a UTF-8 movie's text is decoded.
    s.text = item.encoding === "utf8" ? Buffer.from(found.text, "latin1").toString("utf8") : found.text;
    s.mapped = toEcma3(s.text);
    const parseError = parseText(s.mapped);
    if (parseError) {
      fail(`${s.kind}: does not parse: ${parseError}`, false);
      continue;
    }
    // The same limit as the source: a loaded machine must not turn a slow run into a mismatch.
    s.got = runScript(s.mapped);
    const same = s.got.out === s.expected.out && !s.got.error === !s.expected.error;
    if (!same) fail(`${s.kind}: prints differently`);
  }
  return result;
}

function firstDifference(a, b) {
  const x = a.split("\n");
  const y = b.split("\n");
  for (let k = 0; k < Math.max(x.length, y.length); k++)
    if (x[k] !== y[k]) return `line ${k + 1}: source ${JSON.stringify(x[k])}, decompiled ${JSON.stringify(y[k])}`;
  return "";
}

function describe(item, result) {
  let out = `--- seed ${item.seed}: ${result.faults.join("; ")}\n`;
  for (const s of item.scripts) {
    if (s.got && s.got.out === s.expected.out && !s.got.error === !s.expected.error) continue;
    out += `[${s.kind} source]\n${s.source}`;
    if (s.text !== undefined) out += `[${s.kind} decompiled]\n${s.text}\n`;
    if (s.got) {
      out += `[${s.kind} difference] ${firstDifference(s.expected.out, s.got.out)}`;
      if (s.got.error) out += ` (decompiled threw: ${s.got.error})`;
      if (s.expected.error) out += ` (source threw: ${s.expected.error})`;
      out += "\n";
    }
  }
  return out;
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`${e.message}\n`);
    process.exit(2);
  }
  for (const tool of [args.tarq, args.reader]) {
    if (!existsSync(tool)) {
      process.stderr.write(`not found: ${tool}\n`);
      process.exit(2);
    }
  }
  const work = args.work ? (mkdirSync(args.work, { recursive: true }), args.work) : mkdtempSync(path.join(os.tmpdir(), "tarq-differential-"));
  const items = args.seedList.map((seed) => prepare(seed, args, work));
  await convertAll(items, args, work);
  await readBack(items, args);
  const results = items.map(judge);
  const total = results.length;
  const harness = results.filter((r) => r.harness);
  const parsed = results.filter((r) => r.parses).length;
  const matched = results.filter((r) => r.matches).length;
  const pct = (n) => (total ? (100 * n) / total : 100).toFixed(1);
  let report = `families: ${args.families.join(",")}\n`;
  report += `for loops: ${args.forShape}  functions: ${args.functionsAs}  increments: ${args.increments}\n`;
  report += `seeds: ${total}  parse: ${parsed} (${pct(parsed)} %)  match: ${matched} (${pct(matched)} %)  bar: every text parses, match >= ${args.minMatch} %\n`;
  if (harness.length) report += `harness faults (compiler): ${harness.map((r) => r.seed).join(" ")}\n`;
  const failing = results.filter((r) => !r.matches);
  if (failing.length) report += `failing seeds: ${failing.map((r) => r.seed).join(" ")}\n`;
  let shown = 0;
  const order = items.map((_, k) => k);
  // The shortest failing programs first: the smallest case of each fault.
  const length = (k) => items[k].scripts.reduce((n, s) => n + s.source.length, 0);
  if (args.shortest) order.sort((x, y) => length(x) - length(y));
  for (const k of order) {
    if (results[k].matches || (!args.verbose && shown >= args.show)) continue;
    report += describe(items[k], results[k]);
    shown++;
  }
  process.stdout.write(report);
  if (!args.work) rmSync(work, { recursive: true, force: true });
  const reachesBar = parsed === total && (100 * matched) / Math.max(total, 1) >= args.minMatch;
  let ok = reachesBar;
  if (args.floor) {
    const floor = bar.floor;
    if (args.seeds !== floor.seeds) throw new Error(`--floor holds for --seeds ${floor.seeds}`);
    ok = parsed >= floor.parsed && matched >= floor.matched;
    process.stdout.write(`floor: parse >= ${floor.parsed}, match >= ${floor.matched}: ${ok ? "held" : "FALLEN BELOW"}` +
                        `; the bar is ${reachesBar ? "reached" : "not reached yet"}\n`);
  }
  process.exit(ok ? 0 : 1);
}

main();
