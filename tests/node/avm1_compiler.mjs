// A small compiler from a JavaScript / ActionScript 2 subset to AVM1 byte code, in the shapes
// the authoring tool's compiler writes (and, where asked, the jump-into-the-test for loop of
// other ActionScript 2 compilers). It serves the differential test of the decompiler: the
// source runs in node, the byte code goes through the converter, and both must print the same.
//
// The subset: var, assignments (plain, compound, to members, as values), ++/--, the
// arithmetic, comparison, equality, strict equality, logical, bitwise and conditional
// operators, typeof, delete, calls and method calls, new, array and object literals, if/else,
// while, do-while, for, for-in, break, continue, switch, try/catch/finally, throw, with, function
// declarations and expressions (DefineFunction2 with register locals, or DefineFunction),
// return, and the Flash 4/5 built-ins named in kIntrinsics. `__extends(Sub, Super)` is the
// Extends action (a class's inheritance).
import * as acorn from "acorn";

export const A = {
  End: 0x00, NextFrame: 0x04, PrevFrame: 0x05, Play: 0x06, Stop: 0x07,
  Add: 0x0a, Subtract: 0x0b, Multiply: 0x0c, Divide: 0x0d, Equals: 0x0e, Less: 0x0f, And: 0x10, Or: 0x11,
  Not: 0x12, StringEquals: 0x13, StringLength: 0x14, StringExtract: 0x15, Pop: 0x17, ToInteger: 0x18,
  GetVariable: 0x1c, SetVariable: 0x1d, StringAdd: 0x21, Trace: 0x26, StringLess: 0x29, Throw: 0x2a,
  CastOp: 0x2b, ImplementsOp: 0x2c, CharToAscii: 0x32, AsciiToChar: 0x33, MBStringLength: 0x31,
  Delete: 0x3a, Delete2: 0x3b, DefineLocal: 0x3c, CallFunction: 0x3d, Return: 0x3e, Modulo: 0x3f,
  NewObject: 0x40, DefineLocal2: 0x41, InitArray: 0x42, InitObject: 0x43, TypeOf: 0x44, Enumerate: 0x46,
  Add2: 0x47, Less2: 0x48, Equals2: 0x49, ToNumber: 0x4a, ToString: 0x4b, PushDuplicate: 0x4c,
  StackSwap: 0x4d, GetMember: 0x4e, SetMember: 0x4f, Increment: 0x50, Decrement: 0x51, CallMethod: 0x52,
  NewMethod: 0x53, InstanceOf: 0x54, Enumerate2: 0x55, BitAnd: 0x60, BitOr: 0x61, BitXor: 0x62,
  BitLShift: 0x63, BitRShift: 0x64, BitURShift: 0x65, StrictEquals: 0x66, Greater: 0x67,
  StringGreater: 0x68, Extends: 0x69,
  StoreRegister: 0x87, ConstantPool: 0x88, DefineFunction2: 0x8e, Try: 0x8f, With: 0x94, Push: 0x96,
  Jump: 0x99, If: 0x9d, DefineFunction: 0x9b,
  GetURL: 0x83, GoToLabel: 0x8c, GetURL2: 0x9a, GotoFrame2: 0x9f,
};

// Flash 4/5 built-ins written as calls in the source: name -> [action, argument count].
// `_add`, `_eq`, `_lt`, `_gt` are the string operators add, eq, lt, gt; `_nadd`, `_neq`, `_nlt`
// the Flash 4 numeric Add, Equals and Less.
export const kIntrinsics = {
  int: [A.ToInteger, 1], chr: [A.AsciiToChar, 1], ord: [A.CharToAscii, 1], length: [A.StringLength, 1],
  substring: [A.StringExtract, 3], Number: [A.ToNumber, 1], String: [A.ToString, 1],
  _add: [A.StringAdd, 2], _eq: [A.StringEquals, 2], _lt: [A.StringLess, 2], _gt: [A.StringGreater, 2],
  _nadd: [A.Add, 2], _neq: [A.Equals, 2], _nlt: [A.Less, 2],
};

const kBinary = {
  "+": [A.Add2], "-": [A.Subtract], "*": [A.Multiply], "/": [A.Divide], "%": [A.Modulo],
  "<": [A.Less2], ">": [A.Greater], "<=": [A.Greater, A.Not], ">=": [A.Less2, A.Not],
  "==": [A.Equals2], "!=": [A.Equals2, A.Not], "===": [A.StrictEquals], "!==": [A.StrictEquals, A.Not],
  "&": [A.BitAnd], "|": [A.BitOr], "^": [A.BitXor], "<<": [A.BitLShift], ">>": [A.BitRShift],
  ">>>": [A.BitURShift], instanceof: [A.InstanceOf],
};

class Label {
  constructor() {
    this.at = -1;
  }
}

class CompileError extends Error {}

// One action list being written: actions with label references, resolved at the end.
class Writer {
  constructor(pool) {
    this.items = [];
    this.pool = pool;
    this.mergeable = false;  // the last item is a Push that nothing jumps into
  }
  op(code, ...payload) {
    this.items.push({ code, payload });
    this.mergeable = false;
  }
  push(...values) {
    const last = this.items[this.items.length - 1];
    if (this.mergeable && last && last.code === A.Push) last.values.push(...values);
    else this.items.push({ code: A.Push, values: [...values] });
    this.mergeable = true;
  }
  jump(code, label) {
    this.items.push({ code, label });
    this.mergeable = false;
  }
  place(label) {
    this.items.push({ label, place: true });
    this.mergeable = false;
  }
  // A nested list (function body, try parts) whose size is written by its head.
  nested(item) {
    this.items.push(item);
    this.mergeable = false;
  }
}

const reg = (n) => ({ reg: n });
const kNull = { kind: "null" };
const kUndefined = { kind: "undefined" };

// The byte code's strings: UTF-8 (SWF 6 and later), or one byte per character for the code page
// of a SWF 5 movie (Latin-1, or a double-byte code page's bytes such as Big5's, each held in the
// source as the character of its byte value). Set by compile() for the program it compiles.
let textEncoding = "utf8";

function textz(s) {
  return [...Buffer.from(s, textEncoding), 0];
}

function u16(n) {
  return [n & 0xff, (n >> 8) & 0xff];
}

function pushItemBytes(v, pool) {
  if (typeof v === "string") {
    const k = pool ? pool.index.get(v) : undefined;
    if (k !== undefined) return k < 256 ? [8, k] : [9, ...u16(k)];
    return [0, ...textz(v)];
  }
  if (typeof v === "number") {
    if (Number.isInteger(v) && v >= -2147483648 && v <= 2147483647 && !Object.is(v, -0)) {
      const b = Buffer.alloc(4);
      b.writeInt32LE(v);
      return [7, ...b];
    }
    const b = Buffer.alloc(8);
    b.writeDoubleLE(v);
    // AVM1 stores a double's two 32-bit halves high half first.
    return [6, ...b.subarray(4, 8), ...b.subarray(0, 4)];
  }
  if (v && v.f32 !== undefined) {
    const b = Buffer.alloc(4);
    b.writeFloatLE(v.f32);
    return [1, ...b];
  }
  if (v && v.f64 !== undefined) {
    const b = Buffer.alloc(8);
    b.writeDoubleLE(v.f64);
    return [6, ...b.subarray(4, 8), ...b.subarray(0, 4)];
  }
  if (typeof v === "boolean") return [5, v ? 1 : 0];
  if (v === kNull) return [2];
  if (v === kUndefined) return [3];
  if (v && v.reg !== undefined) return [4, v.reg];
  throw new CompileError(`cannot push ${String(v)}`);
}

// Lays the items out: each action's bytes, with jumps and sizes resolved.
function assemble(items, pool) {
  // Sizes do not depend on positions (every offset is 16 bits), so one pass places the labels.
  const encodeHead = (it) => {
    switch (it.code) {
      case A.Push:
        return it.values.flatMap((v) => pushItemBytes(v, pool));
      case A.Jump:
      case A.If:
        return [0, 0];
      default:
        return it.payload || [];
    }
  };
  const tryHead = (it) => {
    const t = it.catchTarget;
    const size = (a, b) => (b.at >= 0 && a.at >= 0 ? b.at - a.at : 0);
    const l = it.labels;
    const head = [it.flags, ...u16(size(l.tryStart, l.catchStart)), ...u16(size(l.catchStart, l.finallyStart)),
      ...u16(size(l.finallyStart, l.end))];
    return typeof t === "string" ? [...head, ...textz(t)] : [...head, t.reg];
  };
  const sizeOf = (it) => {
    if (it.place) return 0;
    if (it.code === A.Try) return 3 + tryHead(it).length;
    if (it.body) return it.headBytes().length + 3 + it.body.length;
    return it.code >= 0x80 ? 3 + encodeHead(it).length : 1;
  };
  let at = 0;
  for (const it of items) {
    if (it.place) it.label.at = at;
    if (it.bodyItems) {
      // A nested list is assembled on its own, then its head records its size.
      it.body = assemble(it.bodyItems, pool);
    }
    at += sizeOf(it);
  }
  const out = [];
  for (const it of items) {
    if (it.place) continue;
    if (it.body) {
      const head = it.headBytes();
      out.push(it.code, ...u16(head.length), ...head, ...it.body);
      continue;
    }
    if (it.code < 0x80) {
      out.push(it.code);
      continue;
    }
    if (it.code === A.Jump || it.code === A.If) {
      if (it.label.at < 0) throw new CompileError("jump to a label never placed");
      const next = out.length + 5;
      const offset = it.label.at - next;
      out.push(it.code, 2, 0, ...u16(offset & 0xffff));
      continue;
    }
    if (it.code === A.Try) {
      const payload = tryHead(it);
      out.push(it.code, ...u16(payload.length), ...payload);
      continue;
    }
    const payload = encodeHead(it);
    out.push(it.code, ...u16(payload.length), ...payload);
  }
  return out;
}

// The variables a function body declares with var (not inside nested functions).
function declaredVars(body, names = new Set()) {
  const visit = (node) => {
    if (!node || typeof node.type !== "string") return;
    if (node.type === "FunctionDeclaration" || node.type === "FunctionExpression") return;
    if (node.type === "VariableDeclaration") for (const d of node.declarations) names.add(d.id.name);
    for (const [key, value] of Object.entries(node)) {
      if (key === "loc" || key === "start" || key === "end") continue;
      if (Array.isArray(value)) value.forEach(visit);
      else if (value && typeof value.type === "string") visit(value);
    }
  };
  visit(body);
  return names;
}

function containsNode(node, test) {
  let found = false;
  const visit = (n, top) => {
    if (found || !n || typeof n.type !== "string") return;
    if (!top && test(n)) {
      found = true;
      return;
    }
    for (const [key, value] of Object.entries(n)) {
      if (key === "loc") continue;
      if (Array.isArray(value)) value.forEach((v) => visit(v, false));
      else if (value && typeof value.type === "string") visit(value, false);
    }
  };
  visit(node, true);
  return found;
}

const usesThis = (fn) =>
  containsNode(fn.body, (n) => n.type === "ThisExpression") &&
  !containsNode(fn.body, (n) => n.type === "FunctionExpression" || n.type === "FunctionDeclaration");

class Compiler {
  constructor(options) {
    this.options = { forShape: "mixed", functions: "mixed", increments: "mixed", ...options };
    this.forCount = 0;
    this.incrementCount = 0;
    this.functionCount = 0;
    this.strings = [];
  }

  string(s) {
    this.strings.push(s);
    return s;
  }

  // scope: {registers: Map name -> register, kind: "top" | "df2" | "df1"}; loops: stack of
  // {breakLabel, continueLabel, forIn}.
  compileProgram(ast) {
    const w = new Writer(null);
    const scope = { registers: new Map(), kind: "top", next: 1 };
    for (const s of ast.body) this.statement(w, s, scope, []);
    return w;
  }

  statement(w, s, scope, loops) {
    switch (s.type) {
      case "EmptyStatement":
        return;
      case "BlockStatement":
        for (const x of s.body) this.statement(w, x, scope, loops);
        return;
      case "VariableDeclaration":
        for (const d of s.declarations) this.varDeclarator(w, d, scope);
        return;
      case "ExpressionStatement":
        return this.expressionStatement(w, s.expression, scope);
      case "IfStatement": {
        const elseLabel = new Label();
        this.condition(w, s.test, scope);
        w.op(A.Not);
        w.jump(A.If, elseLabel);
        this.statement(w, s.consequent, scope, loops);
        if (s.alternate) {
          const end = new Label();
          w.jump(A.Jump, end);
          w.place(elseLabel);
          this.statement(w, s.alternate, scope, loops);
          w.place(end);
        } else {
          w.place(elseLabel);
        }
        return;
      }
      case "WhileStatement": {
        const top = new Label();
        const end = new Label();
        w.place(top);
        this.condition(w, s.test, scope);
        w.op(A.Not);
        w.jump(A.If, end);
        this.statement(w, s.body, scope, [...loops, { breakLabel: end, continueLabel: top }]);
        w.jump(A.Jump, top);
        w.place(end);
        return;
      }
      case "DoWhileStatement": {
        const top = new Label();
        const test = new Label();
        const end = new Label();
        w.place(top);
        this.statement(w, s.body, scope, [...loops, { breakLabel: end, continueLabel: test }]);
        w.place(test);
        this.condition(w, s.test, scope);
        w.jump(A.If, top);
        w.place(end);
        return;
      }
      case "ForStatement":
        return this.forStatement(w, s, scope, loops);
      case "ForInStatement":
        return this.forIn(w, s, scope, loops);
      case "BreakStatement": {
        const loop = loops[loops.length - 1];
        if (!loop) throw new CompileError("break outside a loop");
        if (loop.forIn) throw new CompileError("break inside for-in is not compiled");
        w.jump(A.Jump, loop.breakLabel);
        return;
      }
      case "ContinueStatement": {
        const loop = [...loops].reverse().find((l) => l.continueLabel);
        if (!loop) throw new CompileError("continue outside a loop");
        if (loops.slice(loops.indexOf(loop) + 1).length) {
          // A continue out of a switch: the switch keeps nothing on the stack.
        }
        w.jump(A.Jump, loop.continueLabel);
        return;
      }
      case "SwitchStatement":
        return this.switchStatement(w, s, scope, loops);
      case "TryStatement":
        return this.tryStatement(w, s, scope, loops);
      case "ThrowStatement":
        this.value(w, s.argument, scope);
        w.op(A.Throw);
        return;
      case "ReturnStatement":
        if (loops.some((l) => l.forIn)) throw new CompileError("return inside for-in is not compiled");
        if (s.argument) this.value(w, s.argument, scope);
        else w.push(kUndefined);
        w.op(A.Return);
        return;
      case "FunctionDeclaration":
        this.defineFunction(w, s, scope, s.id.name);
        return;
      case "WithStatement": {
        // The block is a nested list whose size the With action gives: no jump may leave it.
        this.value(w, s.object, scope);
        const body = new Writer(null);
        this.statement(body, s.body, scope, []);
        w.nested({
          code: A.With,
          bodyItems: body.items,
          headBytes() {
            return u16(this.body.length);
          },
        });
        return;
      }
      default:
        throw new CompileError(`statement ${s.type} is not compiled`);
    }
  }

  varDeclarator(w, d, scope) {
    const name = d.id.name;
    if (scope.registers.has(name)) {
      if (!d.init) return;
      this.value(w, d.init, scope);
      w.op(A.StoreRegister, scope.registers.get(name));
      w.op(A.Pop);
      return;
    }
    w.push(this.string(name));
    if (d.init) {
      this.value(w, d.init, scope);
      w.op(A.DefineLocal);
    } else {
      w.op(A.DefineLocal2);
    }
  }

  // The authoring tool's for loop tests at the top and jumps back from the update; the other
  // compilers' form jumps into the test at the bottom.
  forStatement(w, s, scope, loops) {
    const shape =
      this.options.forShape === "mixed" ? (this.forCount++ % 2 ? "jump" : "tool") : this.options.forShape;
    if (s.init) {
      if (s.init.type === "VariableDeclaration") this.statement(w, s.init, scope, loops);
      else this.expressionStatement(w, s.init, scope);
    }
    const end = new Label();
    const cont = new Label();
    if (shape === "tool") {
      const top = new Label();
      w.place(top);
      if (s.test) {
        this.condition(w, s.test, scope);
        w.op(A.Not);
        w.jump(A.If, end);
      }
      this.statement(w, s.body, scope, [...loops, { breakLabel: end, continueLabel: cont }]);
      w.place(cont);
      if (s.update) this.expressionStatement(w, s.update, scope);
      w.jump(A.Jump, top);
      w.place(end);
      return;
    }
    const test = new Label();
    const body = new Label();
    w.jump(A.Jump, test);
    w.place(body);
    this.statement(w, s.body, scope, [...loops, { breakLabel: end, continueLabel: cont }]);
    w.place(cont);
    if (s.update) this.expressionStatement(w, s.update, scope);
    w.place(test);
    if (s.test) this.condition(w, s.test, scope);
    else w.push(true);
    w.jump(A.If, body);
    w.place(end);
  }

  forIn(w, s, scope, loops) {
    let name;
    let declared = false;
    if (s.left.type === "VariableDeclaration") {
      name = s.left.declarations[0].id.name;
      declared = true;
    } else if (s.left.type === "Identifier") {
      name = s.left.name;
    } else {
      throw new CompileError("for-in over a member is not compiled");
    }
    this.value(w, s.right, scope);
    w.op(A.Enumerate2);
    const top = new Label();
    const end = new Label();
    w.place(top);
    w.op(A.StoreRegister, 0);
    w.push(kNull);
    w.op(A.Equals2);
    w.jump(A.If, end);
    if (scope.registers.has(name)) {
      w.push(reg(0));
      w.op(A.StoreRegister, scope.registers.get(name));
      w.op(A.Pop);
    } else {
      w.push(this.string(name), reg(0));
      w.op(declared ? A.DefineLocal : A.SetVariable);
    }
    this.statement(w, s.body, scope, [...loops, { breakLabel: end, continueLabel: top, forIn: true }]);
    w.jump(A.Jump, top);
    w.place(end);
  }

  switchStatement(w, s, scope, loops) {
    const end = new Label();
    const bodies = s.cases.map(() => new Label());
    const tests = s.cases.map((c, k) => [c, k]).filter(([c]) => c.test);
    const defaultIndex = s.cases.findIndex((c) => !c.test);
    this.value(w, s.discriminant, scope);
    w.op(A.StoreRegister, 0);
    tests.forEach(([c, k], n) => {
      if (n > 0) w.push(reg(0));
      this.value(w, c.test, scope);
      w.op(A.StrictEquals);
      w.jump(A.If, bodies[k]);
    });
    if (tests.length === 0) w.op(A.Pop);
    w.jump(A.Jump, defaultIndex >= 0 ? bodies[defaultIndex] : end);
    const inner = [...loops, { breakLabel: end, continueLabel: null }];
    s.cases.forEach((c, k) => {
      w.place(bodies[k]);
      for (const x of c.consequent) this.statement(w, x, scope, inner);
    });
    w.place(end);
  }

  tryStatement(w, s, scope, loops) {
    const labels = { tryStart: new Label(), catchStart: new Label(), finallyStart: new Label(), end: new Label() };
    let catchTarget = "";
    let catchScope = scope;
    if (s.handler) {
      const name = s.handler.param.name;
      if (scope.kind === "df2" && !scope.noRegisters) {
        // A register holds the error; the catch body reads it through the name's register.
        catchTarget = { reg: scope.next++ };
        catchScope = { ...scope, registers: new Map(scope.registers).set(name, catchTarget.reg) };
      } else {
        catchTarget = this.string(name);
      }
    }
    const inRegister = typeof catchTarget !== "string";
    const flags = (s.handler ? 1 : 0) | (s.finalizer ? 2 : 0) | (inRegister ? 4 : 0);
    w.nested({ code: A.Try, labels, flags, catchTarget });
    w.place(labels.tryStart);
    this.statement(w, s.block, scope, loops);
    // The try body's last jump skips the catch block.
    if (s.handler) w.jump(A.Jump, labels.finallyStart);
    w.place(labels.catchStart);
    if (s.handler) this.statement(w, s.handler.body, catchScope, loops);
    w.place(labels.finallyStart);
    if (s.finalizer) this.statement(w, s.finalizer, scope, loops);
    w.place(labels.end);
  }

  expressionStatement(w, e, scope) {
    switch (e.type) {
      case "AssignmentExpression":
        return this.assignment(w, e, scope, false);
      case "UpdateExpression":
        return this.update(w, e, scope, false);
      case "CallExpression":
        if (e.callee.type === "Identifier" && e.callee.name === "trace") {
          this.value(w, e.arguments[0], scope);
          w.op(A.Trace);
          return;
        }
        if (e.callee.type === "Identifier" && e.callee.name === "__extends") {
          this.value(w, e.arguments[0], scope);
          this.value(w, e.arguments[1], scope);
          w.op(A.Extends);
          return;
        }
        if (e.callee.type === "Identifier" && this.movieCall(w, e, scope)) return;
        if (e.callee.type === "Identifier" && e.callee.name === "set") {
          this.value(w, e.arguments[0], scope);
          this.value(w, e.arguments[1], scope);
          w.op(A.SetVariable);
          return;
        }
        this.value(w, e, scope);
        w.op(A.Pop);
        return;
      case "UnaryExpression":
        if (e.operator === "delete") {
          this.deleteOf(w, e.argument, scope);
          w.op(A.Pop);
          return;
        }
      // falls through
      default:
        this.value(w, e, scope);
        w.op(A.Pop);
    }
  }

  // getURL, fscommand, gotoAndPlay and gotoAndStop as the authoring tool compiles them: GetURL
  // and GoToLabel when their operands are string literals, GetURL2 and GotoFrame2 otherwise.
  movieCall(w, e, scope) {
    const name = e.callee.name;
    const args = e.arguments;
    const literal = (k) => args[k] && args[k].type === "Literal" && typeof args[k].value === "string";
    const text = (k) => args[k].value;
    if (name === "getURL") {
      if (literal(0) && (!args[1] || literal(1)) && !args[2]) {
        w.op(A.GetURL, ...textz(text(0)), ...textz(args[1] ? text(1) : ""));
        return true;
      }
      this.value(w, args[0], scope);
      if (args[1]) this.value(w, args[1], scope);
      else w.push(this.string(""));
      const method = args[2] && args[2].type === "Literal" ? { GET: 1, POST: 2 }[args[2].value] ?? 0 : 0;
      w.op(A.GetURL2, method);
      return true;
    }
    if (name === "fscommand") {
      if (!literal(0)) throw new CompileError("fscommand of a computed command is not compiled");
      if (!args[1] || literal(1)) {
        w.op(A.GetURL, ...textz(`FSCommand:${text(0)}`), ...textz(args[1] ? text(1) : ""));
        return true;
      }
      w.push(this.string(`FSCommand:${args[0].value}`));
      this.value(w, args[1], scope);
      w.op(A.GetURL2, 0);
      return true;
    }
    if (name === "gotoAndPlay" || name === "gotoAndStop") {
      const play = name === "gotoAndPlay";
      if (literal(0)) {
        w.op(A.GoToLabel, ...textz(text(0)));
        if (play) w.op(A.Play);
        return true;
      }
      this.value(w, args[0], scope);
      w.op(A.GotoFrame2, play ? 1 : 0);
      return true;
    }
    return false;
  }

  deleteOf(w, target, scope) {
    if (target.type === "MemberExpression") {
      this.value(w, target.object, scope);
      this.memberName(w, target, scope);
      w.op(A.Delete);
    } else if (target.type === "Identifier") {
      w.push(this.string(target.name));
      w.op(A.Delete2);
    } else {
      throw new CompileError("delete of this form is not compiled");
    }
  }

  memberName(w, m, scope) {
    if (m.computed) this.value(w, m.property, scope);
    else w.push(this.string(m.property.name));
  }

  // Pushes what the target needs below the value: the name, or the object and the member.
  targetHead(w, target, scope) {
    if (target.type === "Identifier") {
      if (scope.registers.has(target.name)) return { reg: scope.registers.get(target.name) };
      w.push(this.string(target.name));
      return { set: A.SetVariable };
    }
    if (target.type === "MemberExpression") {
      this.value(w, target.object, scope);
      this.memberName(w, target, scope);
      return { set: A.SetMember };
    }
    throw new CompileError(`assignment to ${target.type} is not compiled`);
  }

  // The target's current value, its head already pushed (read again from scratch).
  readTarget(w, target, scope) {
    this.value(w, target, scope);
  }

  assignment(w, e, scope, asValue) {
    const head = this.targetHead(w, e.left, scope);
    if (e.operator === "=") {
      this.value(w, e.right, scope);
    } else {
      const op = e.operator.slice(0, -1);
      this.readTarget(w, e.left, scope);
      this.value(w, e.right, scope);
      for (const code of kBinary[op]) w.op(code);
    }
    this.store(w, head, asValue);
  }

  // Stores the value on the stack into the target; as a value it stays on the stack, kept in
  // register 0 across the set (the authoring tool's shape).
  store(w, head, asValue) {
    if (head.reg !== undefined) {
      w.op(A.StoreRegister, head.reg);
      if (!asValue) w.op(A.Pop);
      return;
    }
    if (asValue) w.op(A.StoreRegister, 0);
    w.op(head.set);
    if (asValue) w.push(reg(0));
  }

  // Increments and decrements. As a value, a postfix form keeps the old value below the update
  // (Push r, r; Increment; StoreRegister r; Pop for a register; the target read, then the
  // statement form, for a variable or member); a prefix form keeps the new value (in register 0
  // across the set of a variable or member). Other compilers copy a register's value with
  // PushDuplicate instead: Push r; PushDuplicate; Increment; StoreRegister r; Pop keeps the old
  // value, Push r; Increment; PushDuplicate; StoreRegister r; Pop the new one.
  update(w, e, scope, asValue) {
    const code = e.operator === "++" ? A.Increment : A.Decrement;
    const target = e.argument;
    if (target.type === "Identifier" && scope.registers.has(target.name)) {
      const r = scope.registers.get(target.name);
      const shape =
        this.options.increments === "mixed" ? (this.incrementCount++ % 2 ? "dup" : "pair") : this.options.increments;
      if (asValue && shape === "dup") {
        w.push(reg(r));
        if (!e.prefix) w.op(A.PushDuplicate);
        w.op(code);
        if (e.prefix) w.op(A.PushDuplicate);
        w.op(A.StoreRegister, r);
        w.op(A.Pop);
        return;
      }
      if (asValue && !e.prefix) w.push(reg(r), reg(r));
      else w.push(reg(r));
      w.op(code);
      w.op(A.StoreRegister, r);
      if (!asValue || !e.prefix) w.op(A.Pop);
      return;
    }
    if (asValue && !e.prefix) this.readTarget(w, target, scope);
    const head = this.targetHead(w, target, scope);
    this.readTarget(w, target, scope);
    w.op(code);
    if (asValue && e.prefix) {
      w.op(A.StoreRegister, 0);
      w.op(head.set);
      w.push(reg(0));
      return;
    }
    w.op(head.set);
  }

  condition(w, e, scope) {
    this.value(w, e, scope);
  }

  value(w, e, scope) {
    switch (e.type) {
      case "Literal":
        if (e.value === null) w.push(kNull);
        else if (typeof e.value === "string") w.push(this.string(e.value));
        else if (typeof e.value === "number" || typeof e.value === "boolean") w.push(e.value);
        else throw new CompileError("literal of this kind is not compiled");
        return;
      case "Identifier":
        if (e.name === "undefined") return w.push(kUndefined);
        if (scope.registers.has(e.name)) return w.push(reg(scope.registers.get(e.name)));
        w.push(this.string(e.name));
        w.op(A.GetVariable);
        return;
      case "ThisExpression":
        if (scope.registers.has("this")) return w.push(reg(scope.registers.get("this")));
        w.push(this.string("this"));
        w.op(A.GetVariable);
        return;
      case "BinaryExpression":
        this.value(w, e.left, scope);
        this.value(w, e.right, scope);
        for (const code of kBinary[e.operator]) w.op(code);
        return;
      case "LogicalExpression": {
        const end = new Label();
        this.value(w, e.left, scope);
        w.op(A.PushDuplicate);
        if (e.operator === "&&") w.op(A.Not);
        w.jump(A.If, end);
        w.op(A.Pop);
        this.value(w, e.right, scope);
        w.place(end);
        return;
      }
      case "ConditionalExpression": {
        const yes = new Label();
        const end = new Label();
        this.value(w, e.test, scope);
        w.jump(A.If, yes);
        this.value(w, e.alternate, scope);
        w.jump(A.Jump, end);
        w.place(yes);
        this.value(w, e.consequent, scope);
        w.place(end);
        return;
      }
      case "UnaryExpression":
        switch (e.operator) {
          case "!":
            this.value(w, e.argument, scope);
            w.op(A.Not);
            return;
          case "-":
            if (e.argument.type === "Literal" && typeof e.argument.value === "number") {
              w.push(-e.argument.value);
              return;
            }
            w.push(0);
            this.value(w, e.argument, scope);
            w.op(A.Subtract);
            return;
          case "+":
            this.value(w, e.argument, scope);
            w.op(A.ToNumber);
            return;
          case "~":
            this.value(w, e.argument, scope);
            w.push(4294967295);
            w.op(A.BitXor);
            return;
          case "typeof":
            this.value(w, e.argument, scope);
            w.op(A.TypeOf);
            return;
          case "delete":
            this.deleteOf(w, e.argument, scope);
            return;
          default:
            throw new CompileError(`unary ${e.operator} is not compiled`);
        }
      case "AssignmentExpression":
        return this.assignment(w, e, scope, true);
      case "UpdateExpression":
        return this.update(w, e, scope, true);
      case "MemberExpression":
        this.value(w, e.object, scope);
        this.memberName(w, e, scope);
        w.op(A.GetMember);
        return;
      case "CallExpression":
        return this.call(w, e, scope);
      case "NewExpression": {
        this.args(w, e.arguments, scope);
        if (e.callee.type === "Identifier") {
          w.push(this.string(e.callee.name));
          w.op(A.NewObject);
        } else if (e.callee.type === "MemberExpression") {
          this.value(w, e.callee.object, scope);
          this.memberName(w, e.callee, scope);
          w.op(A.NewMethod);
        } else {
          throw new CompileError("new of this form is not compiled");
        }
        return;
      }
      case "ArrayExpression":
        for (let k = e.elements.length - 1; k >= 0; k--) this.value(w, e.elements[k], scope);
        w.push(e.elements.length);
        w.op(A.InitArray);
        return;
      case "ObjectExpression":
        for (const p of e.properties) {
          w.push(this.string(p.key.type === "Identifier" ? p.key.name : String(p.key.value)));
          this.value(w, p.value, scope);
        }
        w.push(e.properties.length);
        w.op(A.InitObject);
        return;
      case "FunctionExpression":
        this.defineFunction(w, e, scope, "");
        return;
      case "SequenceExpression":
        e.expressions.forEach((x, k) => {
          this.value(w, x, scope);
          if (k < e.expressions.length - 1) w.op(A.Pop);
        });
        return;
      default:
        throw new CompileError(`expression ${e.type} is not compiled`);
    }
  }

  args(w, list, scope) {
    for (let k = list.length - 1; k >= 0; k--) this.value(w, list[k], scope);
    w.push(list.length);
  }

  call(w, e, scope) {
    const c = e.callee;
    if (c.type === "Identifier" && Object.hasOwn(kIntrinsics, c.name) && !scope.registers.has(c.name)) {
      const [code, count] = kIntrinsics[c.name];
      if (e.arguments.length !== count) throw new CompileError(`${c.name} takes ${count} arguments`);
      for (const a of e.arguments) this.value(w, a, scope);
      w.op(code);
      return;
    }
    if (c.type === "Identifier" && (c.name === "__f32" || c.name === "__f64")) {
      // A number pushed as a 32-bit float or a double, whatever its value.
      const value = constantNumber(e.arguments[0]);
      w.push(c.name === "__f32" ? { f32: value } : { f64: value });
      return;
    }
    if (c.type === "Identifier" && c.name === "eval") {
      this.value(w, e.arguments[0], scope);
      w.op(A.GetVariable);
      return;
    }
    this.args(w, e.arguments, scope);
    if (c.type === "Identifier") {
      if (scope.registers.has(c.name)) {
        w.push(reg(scope.registers.get(c.name)), kUndefined);
        w.op(A.CallMethod);
        return;
      }
      w.push(this.string(c.name));
      w.op(A.CallFunction);
    } else if (c.type === "MemberExpression") {
      this.value(w, c.object, scope);
      this.memberName(w, c, scope);
      w.op(A.CallMethod);
    } else {
      // Any other value is called as a method without a name: (function () {...})(), f(1)(2).
      this.value(w, c, scope);
      w.push(kUndefined);
      w.op(A.CallMethod);
    }
  }

  // DefineFunction2 with the parameters and locals in registers (none when a nested function
  // could see them), or the older DefineFunction whose names live in the activation.
  defineFunction(w, fn, scope, name) {
    const kind =
      this.options.functions === "mixed" ? (this.functionCount++ % 3 === 2 ? "df1" : "df2") : this.options.functions;
    const params = fn.params.map((p) => p.name);
    const nested = containsNode(fn.body, (n) => n.type === "FunctionExpression" || n.type === "FunctionDeclaration");
    const inner = { registers: new Map(), kind, next: 1, noRegisters: nested };
    const body = new Writer(null);
    let flags = 0;
    const paramRegs = [];
    if (kind === "df2") {
      if (usesThis(fn)) {
        flags |= 0x01;
        inner.registers.set("this", inner.next++);
      } else {
        flags |= 0x02;
      }
      flags |= 0x08 | 0x20;  // suppress arguments and super
      for (const p of params) {
        if (nested) {
          paramRegs.push(0);
        } else {
          inner.registers.set(p, inner.next);
          paramRegs.push(inner.next++);
        }
      }
      if (!nested) for (const v of declaredVars(fn.body)) if (!inner.registers.has(v)) inner.registers.set(v, inner.next++);
    }
    for (const s of fn.body.body) this.statement(body, s, inner, []);
    const registerCount = () => Math.max(inner.next, 1);
    w.nested({
      code: kind === "df2" ? A.DefineFunction2 : A.DefineFunction,
      bodyItems: body.items,
      headBytes() {
        const out = [...textz(name)];
        out.push(...u16(params.length));
        if (kind === "df2") {
          out.push(registerCount() & 0xff, ...u16(flags));
          params.forEach((p, k) => out.push(paramRegs[k], ...textz(p)));
        } else {
          params.forEach((p) => out.push(...textz(p)));
        }
        out.push(...u16(this.body.length));
        return out;
      },
    });
  }
}

// The value of a number written as a literal, NaN or Infinity, with any signs before it.
function constantNumber(e) {
  if (e && e.type === "Literal" && typeof e.value === "number") return e.value;
  if (e && e.type === "Identifier" && (e.name === "NaN" || e.name === "Infinity")) return Number(e.name);
  if (e && e.type === "UnaryExpression" && (e.operator === "-" || e.operator === "+")) {
    const v = constantNumber(e.argument);
    return e.operator === "-" ? -v : v;
  }
  throw new CompileError("a pushed number must be a constant");
}

// The DefineFunction heads measure their bodies, which the assembler lays out first; a head's
// last two bytes are the body's size.
function finish(writer, compiler, usePool) {
  let pool = null;
  if (usePool) {
    const unique = [...new Set(compiler.strings.filter((s) => s.length > 0))];
    if (unique.length > 0 && unique.length < 65535) pool = { list: unique, index: new Map(unique.map((s, k) => [s, k])) };
  }
  const bytes = assemble(writer.items, pool);
  const head = [];
  if (pool) {
    const payload = [...u16(pool.list.length), ...pool.list.flatMap(textz)];
    if (payload.length < 65536) head.push(A.ConstantPool, ...u16(payload.length), ...payload);
    else return Uint8Array.from([...assemble(writer.items, null), 0]);
  }
  return Uint8Array.from([...head, ...bytes, 0]);
}

export { CompileError };

// Compiles a program's text to one action list (ending with End).
// options.encoding: "utf8" (default) or "bytes", a byte per character (a SWF 5 code page).
export function compile(source, options = {}) {
  const ast = acorn.parse(source, { ecmaVersion: 5 });
  const compiler = new Compiler(options);
  textEncoding = options.encoding === "bytes" ? "latin1" : "utf8";
  try {
    const writer = compiler.compileProgram(ast);
    return finish(writer, compiler, options.constantPool !== false);
  } finally {
    textEncoding = "utf8";
  }
}
