// A seeded generator of small programs that print with trace(), for the differential test of
// the decompiler. The same seed and families give the same program. Every value stays of a
// known kind (finite, but where the numbers family prints its special values), and every loop
// is bounded, so the source's meaning is the same in node and in the player.
import { kValueFamilies, valueNumber, valueNumberChoices, valuePrelude, valueStatement, valueStatementChoices } from "./value_families.mjs";

// Construct families, each turned on or off as a whole.
export const kFamilies = [
  "cond",        // if / else, else-if chains, nested conditionals, ?:
  "logic",       // && and || (PushDuplicate), !
  "strict",      // === and !== as values and conditions
  "switch",      // switch with default first / middle / last, fall-through, break inside if
  "loops",       // while, do-while, for (both shapes), break, continue, three deep
  "forin",       // for-in with and without var
  "assignvalue", // assignments and increments used as values, chained assignments
  "functions",   // DefineFunction2 with register locals, DefineFunction, parameters assigned
  "try",         // try / catch / finally, throw
  "class",       // class code on _global: prototypes, methods, Extends
  "bitwise",     // & | ^ ~ << >> >>>
  "arith",       // + - * / %, unary minus, precedence
  "flash4",      // int chr ord length substring, string add/eq/lt/gt, Flash 4 Add, set / eval
  "escapes",     // string literals with escapes
  "delete",      // delete as a statement and as a value
  "handlers",    // button and clip handlers
  "strings",     // strings of every byte and of non-ASCII text in every literal operand, in the
                 // movie's encoding: UTF-8, Latin-1 or a double-byte code page (Big5, GBK)
  "members",     // member names and object keys that are no identifiers
  "numbers",     // 32-bit float pushes and special doubles: -0, NaN, Infinity, tiny and huge
  "literalswitch", // switch on a string or number literal
];

// How a program's strings are held: UTF-8 in a SWF 6+ movie, or the bytes of a SWF 5 movie's
// code page, each byte the source's character of that value.
export const kEncodings = ["utf8", "latin1", "big5", "gbk"];

export const kAllFamilies = [...kFamilies, ...kValueFamilies];

// A small fast PRNG (mulberry32): the same seed, the same sequence.
function prng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A string as a literal of the source; the line separators are escaped, as ECMAScript 5 reads
// them as line ends.
function sourceLiteral(text) {
  return JSON.stringify(text).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

class Gen {
  constructor(seed, families) {
    this.r = prng(seed * 2654435761 + 12345);
    this.on = new Set(families);
    this.functions = [];  // {name, params}
    this.classes = [];    // {name, methods: [{name, params}]}
    this.counter = 0;
  }
  int(n) {
    return Math.floor(this.r() * n);
  }
  chance(p) {
    return this.r() < p;
  }
  pick(list) {
    return list[this.int(list.length)];
  }
  has(f) {
    return this.on.has(f);
  }
  fresh(prefix) {
    return `${prefix}${this.counter++}`;
  }

  // Expressions. scope: {nums: [names], strs: [names], fn: bool, loopVars: Set}
  num(scope, depth) {
    const leaf = depth <= 0 || this.chance(0.3);
    if (leaf) {
      if (this.chance(0.5) && scope.nums.length) return this.pick(scope.nums);
      if (this.has("numbers") && this.chance(0.15)) return this.pushedNumber(true);
      const v = this.int(10);
      return this.has("arith") && this.chance(0.15) ? `-${v}` : String(v);
    }
    const choices = ["bin", "bin", "paren"];
    if (this.has("arith")) choices.push("arith", "arith", "neg");
    if (this.has("cond")) choices.push("cond");
    if (this.has("bitwise")) choices.push("bit", "bit", "not");
    if (this.has("assignvalue") && scope.assignable.length) choices.push("assign", "incr");
    if (this.has("functions") && this.functions.length && !scope.inFunction) choices.push("call");
    if (this.has("flash4")) choices.push("f4");
    if (this.has("class") && scope.objects && scope.objects.length) choices.push("method");
    choices.push(...valueNumberChoices(this, scope));
    const c = this.pick(choices);
    const sub = () => this.num(scope, depth - 1);
    switch (c) {
      case "bin":
        return `${sub()} ${this.pick(["+", "-", "*"])} ${sub()}`;
      case "paren":
        return `(${sub()} ${this.pick(["+", "-"])} ${sub()}) * ${sub()}`;
      case "arith": {
        const op = this.pick(["/", "%", "-", "*", "+"]);
        if (op === "/" || op === "%") return `(${sub()}) ${op} ${1 + this.int(7)}`;
        return `${sub()} ${op} (${sub()} ${this.pick(["-", "+"])} ${sub()})`;
      }
      case "neg":
        return this.pick([`-(${sub()})`, `-(-${this.pick(scope.nums.length ? scope.nums : ["3"])})`, `0 - (-${this.int(9)})`]);
      case "cond":
        return `(${this.bool(scope, depth - 1)} ? ${sub()} : ${sub()})`;
      case "bit": {
        const op = this.pick(["&", "|", "^", "<<", ">>", ">>>"]);
        if (op === "<<" || op === ">>" || op === ">>>") return `(${sub()} ${op} ${this.int(5)})`;
        return `(${sub()} ${op} ${sub()})`;
      }
      case "not":
        return this.pick([`~${this.pick(scope.nums.length ? scope.nums : ["5"])}`, `~(${sub()} * ${sub()})`]);
      case "assign": {
        const v = this.pick(scope.assignable);
        return this.chance(0.7) ? `(${v} = ${sub()})` : `(${v} += ${sub()})`;
      }
      case "incr": {
        const v = this.pick(scope.assignable);
        return this.pick([`${v}++`, `${v}--`, `++${v}`, `--${v}`]);
      }
      case "call": {
        // The player evaluates arguments last first: none of them may change a variable or trace.
        const pure = { ...scope, assignable: [], inFunction: true };
        const f = this.pick(this.functions);
        return `${f.name}(${f.params.map(() => this.num(pure, depth - 1)).join(", ")})`;
      }
      case "f4":
        return this.pick([
          `int((${sub()}) / 3)`,
          `ord(${this.str(scope, 0)})`,
          `length(${this.str(scope, depth - 1)})`,
          `_nadd(${sub()}, ${sub()})`,
        ]);
      case "method": {
        const o = this.pick(scope.objects);
        const pure = { ...scope, assignable: [], inFunction: true };
        return this.pick([`${o.name}.get()`, `${o.name}.x`, `${o.name}.more(${this.num(pure, depth - 1)})`].slice(0, o.extended ? 3 : 2));
      }
      default:
        return valueNumber(this, c, scope, depth) ?? "0";
    }
  }

  bool(scope, depth) {
    const choices = ["cmp", "cmp", "cmp"];
    if (depth > 0 && this.has("logic")) choices.push("and", "or", "not");
    if (this.has("strict")) choices.push("strict");
    if (this.has("flash4")) choices.push("f4");
    const c = this.pick(choices);
    const n = () => this.num(scope, Math.min(depth - 1, 1));
    switch (c) {
      case "cmp":
        return `${n()} ${this.pick(["<", ">", "<=", ">=", "==", "!="])} ${n()}`;
      case "strict":
        return this.pick([`${n()} === ${n()}`, `${n()} !== ${n()}`, `(${n()} === ${n()}) || ${this.bool(scope, 0)}`]);
      case "and":
        return `${this.bool(scope, depth - 1)} && ${this.paren(this.bool(scope, depth - 1))}`;
      case "or":
        return `${this.paren(this.bool(scope, depth - 1))} || ${this.bool(scope, depth - 1)}`;
      case "not":
        return `!(${this.bool(scope, depth - 1)})`;
      case "f4":
        return `${this.pick(["_eq", "_lt", "_gt"])}(${this.str(scope, 0)}, ${this.str(scope, 0)})`;
      default:
        return "true";
    }
  }

  paren(b) {
    return this.chance(0.5) ? `(${b})` : b;
  }

  str(scope, depth) {
    const leaf = depth <= 0 || this.chance(0.4);
    if (leaf) {
      if (this.has("strings") && this.chance(0.3)) return this.oddLiteral();
      if (scope.strs.length && this.chance(0.5)) return this.pick(scope.strs);
      if (this.has("escapes") && this.chance(0.3))
        return this.pick(['"a\\nb"', '"tab\\there"', '"cr\\rx"', '"q\\"uote"', '"back\\\\slash"', "'it\\'s'", '"v\\u000bt"']);
      return `"${this.pick(["x", "ab", "Hello", "z9", "k"])}"`;
    }
    const choices = ["cat", "cat"];
    if (this.has("flash4")) choices.push("f4", "f4");
    if (this.has("cond")) choices.push("cond");
    const c = this.pick(choices);
    switch (c) {
      case "cat":
        return `${this.str(scope, depth - 1)} + ${this.num(scope, 0)}`;
      case "f4":
        return this.pick([
          `_add(${this.str(scope, depth - 1)}, ${this.str(scope, 0)})`,
          `chr(${65 + this.int(20)})`,
          `substring(${this.str(scope, depth - 1)}, ${1 + this.int(2)}, ${1 + this.int(3)})`,
          `String(${this.num(scope, 0)})`,
        ]);
      case "cond":
        return `(${this.bool(scope, 0)} ? ${this.str(scope, 0)} : ${this.str(scope, 0)})`;
      default:
        return '""';
    }
  }

  // Statements: an array of lines. loop: {depth, inSwitch} of the innermost loop.
  block(scope, depth, count, loop) {
    const out = [];
    for (let k = 0; k < count; k++) out.push(...this.statement(scope, depth, loop));
    return out;
  }

  statement(scope, depth, loop) {
    const choices = ["trace", "trace", "assign"];
    if ((this.has("cond") || this.has("logic") || this.has("strict")) && depth > 0) choices.push("if", "if");
    if (this.has("loops") && depth > 0 && scope.loopDepth < 3) choices.push("loop", "loop");
    if (this.has("switch") && depth > 0) choices.push("switch");
    if (this.has("forin") && depth > 0 && !scope.inFunction) choices.push("forin");
    if (this.has("try") && depth > 0) choices.push("try");
    if (this.has("flash4") && !scope.inFunction) choices.push("setvar");
    if (this.has("delete") && !scope.inFunction && !scope.inForIn) choices.push("delete");
    if (this.has("assignvalue")) choices.push("chain");
    if (loop && this.has("loops") && !loop.forIn) choices.push("jumpout");
    choices.push(...valueStatementChoices(this, scope, depth, loop));
    choices.push(...this.literalChoices(depth));
    const c = this.pick(choices);
    const sub = (n) => this.block(scope, depth - 1, n, loop);
    const indent = (lines) => lines.map((l) => "  " + l);
    switch (c) {
      case "trace":
        return [`trace(${this.chance(0.7) ? this.num(scope, 2) : this.chance(0.5) ? this.str(scope, 2) : this.bool(scope, 2)});`];
      case "assign": {
        if (!scope.assignable.length) return [`trace(${this.num(scope, 2)});`];
        const v = this.pick(scope.assignable);
        const form = this.int(4);
        const line =
          form === 0 ? `${v} = ${this.num(scope, 2)};` : form === 1 ? `${v} += ${this.num(scope, 1)};` : form === 2 ? `${v}++;` : `${v} -= ${this.num(scope, 1)};`;
        return [line, `trace(${v});`];
      }
      case "chain": {
        if (scope.assignable.length < 2) return [`trace(${this.num(scope, 2)});`];
        const a = this.pick(scope.assignable);
        const b = this.pick(scope.assignable.filter((x) => x !== a));
        return this.pick([
          [`${a} = ${b} = ${this.num(scope, 1)};`, `trace(${a} + "," + ${b});`],
          [`trace(${a} = ${this.num(scope, 1)});`],
          [`trace(${a}++);`, `trace(${a});`],
          [`trace(--${a});`],
        ]);
      }
      case "if": {
        const lines = [`if (${this.bool(scope, 2)}) {`, ...indent(sub(1 + this.int(2)))];
        const kind = this.int(3);
        if (kind === 1) lines.push("} else {", ...indent(sub(1 + this.int(2))));
        if (kind === 2 && this.has("cond")) {
          lines.push(`} else if (${this.bool(scope, 1)}) {`, ...indent(sub(1)));
          if (this.chance(0.5)) lines.push("} else {", ...indent(sub(1)));
        }
        lines.push("}");
        return lines;
      }
      case "jumpout": {
        // break leaves the innermost loop or switch; continue needs a loop, and no for-in
        // around the jump (its enumeration stays on the stack).
        const words = loop.switchOnly ? ["break"] : loop.forIn ? (loop.inSwitch ? ["break"] : []) : ["break", "continue"];
        if (!words.length) return [`trace(${this.num(scope, 1)});`];
        const word = this.pick(words);
        return [`if (${this.bool(scope, 1)}) {`, `  trace("${word}");`, `  ${word};`, "}"];
      }
      case "loop":
        return this.loopStatement(scope, depth);
      case "switch":
        return this.switchStatement(scope, depth, loop);
      case "forin": {
        const k = this.fresh("k");
        const declared = this.chance(0.6);
        // Enumerate2 lists the names first: a delete inside the loop would part the two sides.
        const inner = { ...scope, loopDepth: scope.loopDepth + 1, inForIn: true };
        const body = this.block(inner, depth - 1, 1, { forIn: true });
        return [`for (${declared ? "var " : ""}${k} in obj) {`, `  trace(${k} + "=" + obj[${k}]);`, ...indent(body), "}"];
      }
      case "try": {
        // A jump out of a try skips its finally in the player: no break or continue inside.
        const sub = (n) => this.block(scope, depth - 1, n, null);
        const lines = ["try {", ...indent(sub(1))];
        if (this.chance(0.6)) lines.push(`  if (${this.bool(scope, 1)}) {`, `    throw "E" + ${this.num(scope, 0)};`, "  }");
        lines.push(...indent(sub(1)));
        const e = this.fresh("e");
        const kind = this.int(3);
        if (kind !== 1) lines.push(`} catch (${e}) {`, `  trace("caught " + ${e});`, ...indent(sub(this.int(2))));
        if (kind !== 0) lines.push("} finally {", `  trace("finally");`);
        lines.push("}");
        return lines;
      }
      case "setvar": {
        const idx = this.int(3);
        return this.pick([
          [`set("g" + ${idx}, ${this.num(scope, 1)});`, `trace(eval("g" + ${idx}));`],
          [`set("g" + ${idx}, ${this.num(scope, 1)});`, `trace(g${idx});`],
        ]);
      }
      case "delete":
        return this.pick([
          [`trace(delete obj.p);`, `trace(obj.p);`],
          [`delete obj.q;`, `trace(obj.q);`],
          [`var r${this.counter} = delete obj.r;`, `trace(r${this.counter++});`],
        ]);
      default:
        return valueStatement(this, c, scope, depth, loop) ?? this.literalStatement(c, scope, depth);
    }
  }

  // The statements of the literal families: what they add to a statement's choices, and each.
  literalChoices(depth) {
    const choices = [];
    if (this.has("strings")) choices.push("string", "string", "movie");
    if (this.has("members")) choices.push("member");
    if (this.has("numbers")) choices.push("number");
    if (this.has("literalswitch") && depth > 0) choices.push("literalswitch");
    return choices;
  }

  literalStatement(c, scope, depth) {
    const lit = () => this.oddLiteral();
    switch (c) {
      case "string": {
        const t = this.fresh("t");
        return this.pick([
          [`trace(${lit()});`],
          [`trace(${this.str(scope, 1)} + ${lit()});`],
          [`trace(${lit()} == ${this.str(scope, 0)});`],
          [`var ${t} = ${lit()};`, `trace(${t} + ${this.num(scope, 0)});`],
          [`if (${this.str(scope, 0)} != ${lit()}) {`, `  trace(${lit()});`, "}"],
        ]);
      }
      case "movie":
        // Every literal operand of the frame and URL actions, constant and computed.
        return this.pick([
          [`getURL(${lit()}, ${lit()});`],
          [`getURL(${lit()}, "");`],
          [`getURL(${this.str(scope, 1)}, ${lit()}, "${this.pick(["GET", "POST"])}");`],
          [`fscommand(${lit()}, ${lit()});`],
          [`fscommand(${lit()});`],
          [`fscommand(${lit()}, ${this.str(scope, 1)});`],
          [`gotoAndPlay(${lit()});`],
          [`gotoAndStop(${lit()});`],
        ]);
      case "member": {
        const key = () => sourceLiteral(this.oddName());
        const k = key();
        const o = this.fresh("o");
        return this.pick([
          [`m[${k}] = ${this.num(scope, 1)};`, `trace(m[${k}]);`],
          [`m[${k}] = ${this.num(scope, 1)};`, `m[${k}] += ${this.num(scope, 0)};`, `trace(m[${k}] + 1);`],
          [`trace(m[${k}] = ${this.num(scope, 0)});`],
          [`m[${k}] = 1;`, `trace(delete m[${k}]);`, `trace(m[${k}]);`],
          [`var ${o} = {${k}: ${this.num(scope, 0)}, ${key()}: 2};`, `trace(${o}[${k}]);`],
        ]);
      }
      case "number": {
        const n = this.fresh("n");
        const x = this.pushedNumber(false);
        return this.pick([[`trace(1 / ${x});`], [`trace(${x});`], [`var ${n} = ${x};`, `trace(${n} * 2 + 1);`],
          [`trace(0 - ${x});`]]);
      }
      case "literalswitch": {
        const subject = this.chance(0.7) ? lit() : String(this.int(4));
        const other = this.chance(0.5) ? lit() : String(this.int(4));
        const cases = this.chance(0.5) ? [subject, other] : [other, subject];
        const lines = [`switch (${subject}) {`];
        for (const value of cases) {
          lines.push(`  case ${value}:`, `    trace(${value});`);
          if (this.chance(0.7)) lines.push("    break;");
        }
        if (this.chance(0.5)) lines.push("  default:", `    trace("default");`);
        lines.push("}");
        return lines;
      }
      default:
        return [];
    }
  }

  // A string literal of the source whose characters stand for every kind of byte: controls,
  // quotes and backslashes, the pair 5E B0 ("^°" in Latin-1, the middle of Big5 text), and
  // text of the program's encoding.
  oddLiteral() {
    const length = 1 + this.int(5);
    let text = "";
    for (let k = 0; k < length; k++) text += this.oddPiece();
    return sourceLiteral(text);
  }

  oddPiece() {
    const special = ['"', "\\", "'", "\n", "\r", "\t", "\x01", "\x1f", "\x7f", "^", "a", " "];
    switch (this.encoding) {
      case "latin1":
        return this.pick([
          () => String.fromCharCode(1 + this.int(255)),
          () => String.fromCharCode(0x80 + this.int(128)),
          () => "^\xB0",
          () => this.pick(special),
        ])();
      case "big5":
      case "gbk": {
        // Two-byte characters, their second byte an ASCII one now and then (5C, a backslash;
        // 5E, the separator's first byte), B4 5E B0 B6 among them.
        const trails = this.encoding === "big5" ? [0x40, 0x5c, 0x5e, 0x7e, 0xa1, 0xb0, 0xfe] : [0x40, 0x5c, 0x5e, 0x7e, 0x80, 0xb0, 0xfe];
        return this.pick([
          () => String.fromCharCode(0x81 + this.int(126), this.pick(trails)),
          () => "\xB4^\xB0\xB6",
          () => "\xB3\\",
          () => this.pick(special),
        ])();
      }
      default:
        return this.pick([
          () => String.fromCharCode(1 + this.int(255)),
          () => this.pick(["\u4E2D\u6587", "\u00A1", "\u00E9", "\u20AC", "\u2028", "\uD83D\uDE00", "^\u00B0"]),
          () => this.pick(special),
        ])();
    }
  }

  // A member name or key, an identifier only now and then.
  oddName() {
    const ascii = ["a b", "1x", "", "x-y", "if", "x.y", "$_9", "new", 'a"b', "\\", "\n", "^", "ok"];
    const byEncoding = {
      utf8: ["\u00A1", "\u00E9t\u00E9", "\u4E2D\u6587", "\uD83D\uDE00", "a\u00B7b", "\u00B7b", "\u00D7", "x\u2003"],
      latin1: ["\u00A1", "\u00E9", "\u00B0", "\u00D7", "x\u00B0", "\u00BFqu\u00E9?", "\u00AA", "\u0085", "\u00A0"],
      big5: ["\xB4^\xB0\xB6", "\xA4\xA4\xA4\xE5", "\xB3\\"],
      gbk: ["\xD6\xD0\xCE\xC4", "\x95\\", "\x81\x40", "\xB0^"],
    };
    return this.pick([...ascii, ...byEncoding[this.encoding]]);
  }

  // A number pushed as a 32-bit float or a double: finite ones only for arithmetic, or any.
  pushedNumber(finite) {
    const floats = ["0.1", "2.5", "-1.7", "16777217", "1e-40", "3.4028234663852886e38"];
    const doubles = ["1e-7", "-2.5e-8", "5e-324", "1.7976931348623157e308", "1e21", "123456789.125"];
    const special = ["-0", "NaN", "Infinity", "-Infinity"];
    const value = this.pick(finite ? [...floats, ...doubles] : [...floats, ...doubles, ...special, ...special]);
    return this.chance(0.5) || !floats.includes(value) ? `__f64(${value})` : `__f32(${value})`;
  }

  loopStatement(scope, depth) {
    const v = this.fresh("i");
    const bound = 2 + this.int(3);
    const inner = { ...scope, loopDepth: scope.loopDepth + 1, nums: [...scope.nums, v] };
    const body = (loop) => this.block(inner, depth - 1, 1 + this.int(2), loop).map((l) => "  " + l);
    const kind = this.int(4);
    const decl = scope.inFunction ? "var " : "var ";
    if (kind === 0) return [`for (${decl}${v} = 0; ${v} < ${bound}; ${v}++) {`, ...body({ depth }), "}"];
    if (kind === 1) return [`for (${decl}${v} = ${bound}; ${v} > 0; ${v} -= 1) {`, ...body({ depth }), "}"];
    if (kind === 2)
      return [`${decl}${v} = 0;`, `while (${v} < ${bound}) {`, `  ${v}++;`, ...body({ depth }), "}"];
    return [`${decl}${v} = 0;`, "do {", `  ${v}++;`, ...body({ depth }), `} while (${v} < ${bound});`];
  }

  switchStatement(scope, depth, loop) {
    const n = 2 + this.int(3);
    const labels = [];
    const used = new Set();
    for (let k = 0; k < n; k++) {
      let value = this.int(5);
      while (used.has(value)) value = (value + 1) % 7;
      used.add(value);
      labels.push(this.chance(0.2) ? `"${value}"` : String(value));
    }
    const defaultAt = this.chance(0.7) ? this.int(n + 1) : -1;
    const inner = loop ? { ...loop, inSwitch: true } : { switchOnly: true };
    const lines = [`switch (${this.num(scope, 1)} % 5) {`];
    let index = 0;
    for (let k = 0; k <= n; k++) {
      if (k === defaultAt) {
        lines.push("  default:", ...this.caseBody(scope, depth, inner));
      }
      if (k < n) {
        lines.push(`  case ${labels[index++]}:`, ...this.caseBody(scope, depth, inner));
      }
    }
    lines.push("}");
    return lines;
  }

  caseBody(scope, depth, loop) {
    const lines = [`    trace("case");`];
    const body = this.block(scope, depth - 1, this.int(2), loop);
    lines.push(...body.map((l) => "    " + l));
    const end = this.int(4);
    if (end === 0) {
      // fall through
    } else if (end === 1) {
      lines.push(`    if (${this.bool(scope, 1)}) {`, `      trace("early");`, "      break;", "    }", `    trace("late");`, "    break;");
    } else {
      lines.push("    break;");
    }
    return lines;
  }

  functionDef() {
    const name = this.fresh("f");
    const params = ["p", "q"].slice(0, 1 + this.int(2)).map((p) => `${p}${this.counter}`);
    const local = this.fresh("v");
    const scope = { nums: params, strs: [], assignable: params, loopDepth: 1, inFunction: true };
    const lines = [`function ${name}(${params.join(", ")}) {`, `  var ${local} = ${this.num(scope, 1)};`];
    scope.nums = [...params, local];
    scope.assignable = [...params, local];
    if (this.chance(0.4)) lines.push(`  ${params[0]} = ${params[0]} + 1;`);
    if (this.chance(0.3)) lines.push(`  ${params[0]} += ${1 + this.int(3)};`);
    if (this.has("assignvalue") && this.chance(0.4))
      lines.push(`  while ((${local} = ${local} + 1) < 3) {`, `    trace(${local});`, "  }");
    lines.push(...this.block(scope, 2, 1 + this.int(2), null).map((l) => "  " + l));
    lines.push(`  return ${this.num(scope, 1)};`, "}");
    this.functions.push({ name, params });
    return lines;
  }

  classCode() {
    const base = this.fresh("Base");
    const sub = this.fresh("Sub");
    const lines = [
      `_global.${base} = function (x) {`,
      "  this.x = x;",
      "};",
      `${base}.prototype.get = function () {`,
      `  return this.x * ${2 + this.int(3)};`,
      "};",
      `_global.${sub} = function (x) {`,
      `  this.x = x + ${1 + this.int(4)};`,
      "};",
      `__extends(${sub}, ${base});`,
      `${sub}.prototype.more = function (n) {`,
      `  return this.get() + n;`,
      "};",
    ];
    const b = this.fresh("ob");
    const s = this.fresh("os");
    lines.push(`var ${b} = new ${base}(${this.int(9)});`, `var ${s} = new ${sub}(${this.int(9)});`);
    lines.push(`trace(${s}.more(${this.int(5)}));`, `trace(${s} instanceof ${base});`, `trace(${b}.get());`);
    return { lines, objects: [{ name: b, extended: false }, { name: s, extended: true }] };
  }
}

// One program: {source, buttons: [{conditions, source}], clips: [{events, source}], encoding}.
// size "small" gives two or three statements at most two deep, for finding a fault's smallest case.
export function generateProgram(seed, families = kFamilies, size = "normal") {
  const g = new Gen(seed, families);
  g.encoding = g.has("strings") || g.has("members") || g.has("literalswitch") ? g.pick(kEncodings) : "utf8";
  const lines = ["var a = " + g.int(10) + ";", "var b = " + (1 + g.int(9)) + ";", "var c = " + g.int(5) + ";"];
  lines.push('var s = "' + g.pick(["abc", "Q", "hello"]) + '";');
  if (g.has("forin") || g.has("delete")) lines.push("var obj = {p: 1, q: 2, r: 3};");
  if (g.has("members")) lines.push("var m = {};");
  lines.push(...valuePrelude(g));
  const scope = { nums: ["a", "b", "c"], strs: ["s"], assignable: ["a", "b", "c"], loopDepth: 0, inFunction: false,
                  helper: g.has("literals") };
  if (g.has("functions")) {
    const n = 1 + g.int(2);
    for (let k = 0; k < n; k++) lines.push(...g.functionDef());
  }
  if (g.has("class")) {
    const cls = g.classCode();
    lines.push(...cls.lines);
    scope.objects = cls.objects;
  }
  if (size === "small") lines.push(...g.block(scope, 2, 1 + g.int(2), null));
  else lines.push(...g.block(scope, 3, 4 + g.int(4), null));
  const program = { source: lines.join("\n") + "\n", buttons: [], clips: [], encoding: g.encoding };
  if (g.has("handlers")) {
    // A handler runs on its own: it calls none of the frame script's functions.
    g.functions = [];
    const small = () => {
      const s = { nums: ["a", "b"], strs: ["s"], assignable: ["a"], loopDepth: 1, inFunction: false };
      const head = ["var a = " + g.int(9) + ";", "var b = 2;", 'var s = "h";', "var obj = {p: 1, q: 2, r: 3};"];
      if (g.has("members")) head.push("var m = {};");
      return [...head, ...g.block(s, 2, 2, null)].join("\n") + "\n";
    };
    // release (OverDownToOverUp), rollOver (IdleToOverUp); clip load (1) and enterFrame (2).
    program.buttons.push({ conditions: g.pick([0x0008, 0x0001, 0x0009]), source: small() });
    program.clips.push({ events: g.pick([0x1, 0x2]), source: small() });
  }
  return program;
}
