// Runs the byte code the test's compiler writes, with ECMAScript's meaning for every operator,
// so the differential test can tell a fault of its own compiler (the byte code does not print
// what its source prints) from a fault of the decompiler. It knows the actions that compiler
// emits, not the whole machine: anything else stops the run with an error.
import { A } from "./avm1_compiler.mjs";

class MachineError extends Error {}

// A value thrown by the script, carried through the host's stack.
class Thrown {
  constructor(value) {
    this.value = value;
  }
}

function decode(bytes) {
  const list = [];
  let at = 0;
  while (at < bytes.length) {
    const code = bytes[at];
    if (code === 0) {
      list.push({ code, at, next: at + 1 });
      break;
    }
    if (code < 0x80) {
      list.push({ code, at, next: at + 1 });
      at += 1;
      continue;
    }
    if (at + 3 > bytes.length) throw new MachineError(`action at ${at} is cut short`);
    const length = bytes[at + 1] | (bytes[at + 2] << 8);
    const payload = bytes.subarray(at + 3, at + 3 + length);
    if (payload.length !== length) throw new MachineError(`action at ${at} runs past the end`);
    list.push({ code, at, next: at + 3 + length, payload });
    at += 3 + length;
  }
  return list;
}

// Strings are UTF-8 unless the machine runs a SWF 5 code page's bytes, a character each.
let textEncoding = "utf8";

function cstring(p, at) {
  let end = at;
  while (end < p.length && p[end] !== 0) end++;
  return [Buffer.from(p.subarray(at, end)).toString(textEncoding), end + 1];
}

function u16(p, at) {
  return p[at] | (p[at + 1] << 8);
}

export class Machine {
  // globals: the object that holds the script's variables and the built-ins (trace included);
  // encoding: "utf8" or "bytes", as the compiler's option.
  constructor(globals, encoding = "utf8") {
    this.globals = globals;
    this.pool = [];
    this.steps = 0;
    this.encoding = encoding === "bytes" ? "latin1" : "utf8";
  }

  run(bytes) {
    textEncoding = this.encoding;
    try {
      this.runActions(bytes);
    } finally {
      textEncoding = "utf8";
    }
  }

  runActions(bytes) {
    const actions = decode(bytes);
    const byOffset = new Map(actions.map((a, k) => [a.at, k]));
    const code = { actions, byOffset, bytes };
    const frame = { scopes: [this.globals], registers: [], activation: this.globals };
    const r = this.exec(code, 0, bytes.length, frame);
    if (r.kind === "throw") throw new Thrown(r.value);
  }

  lookup(frame, name) {
    for (let k = frame.scopes.length - 1; k >= 0; k--) {
      if (name in frame.scopes[k]) return frame.scopes[k];
    }
    return null;
  }

  getVariable(frame, name) {
    if (name === "this") return frame.thisValue ?? this.globals;
    const holder = this.lookup(frame, name);
    return holder ? holder[name] : undefined;
  }

  setVariable(frame, name, value) {
    const holder = this.lookup(frame, name) || this.globals;
    holder[name] = value;
  }

  makeFunction(code, item, frame, version2) {
    const p = item.payload;
    let [name, at] = cstring(p, 0);
    const count = u16(p, at);
    at += 2;
    let registerCount = 0;
    let flags = 0;
    const params = [];
    if (version2) {
      registerCount = p[at];
      flags = u16(p, at + 1);
      at += 3;
      for (let k = 0; k < count; k++) {
        const reg = p[at];
        const [pname, next] = cstring(p, at + 1);
        params.push({ reg, name: pname });
        at = next;
      }
    } else {
      for (let k = 0; k < count; k++) {
        const [pname, next] = cstring(p, at);
        params.push({ reg: 0, name: pname });
        at = next;
      }
    }
    const size = u16(p, at);
    const start = item.next;
    const end = start + size;
    const machine = this;
    const scopes = frame.scopes;
    const fn = function (...args) {
      const activation = Object.create(null);
      const inner = { scopes: [...scopes, activation], registers: new Array(Math.max(registerCount, 4)).fill(undefined), activation, thisValue: this };
      let reg = 1;
      if (version2 && flags & 0x01) inner.registers[reg++] = this;
      params.forEach((param, k) => {
        if (version2 && param.reg) inner.registers[param.reg] = args[k];
        else activation[param.name] = args[k];
      });
      const r = machine.exec(code, start, end, inner);
      if (r.kind === "throw") throw new Thrown(r.value);
      return r.kind === "return" ? r.value : undefined;
    };
    return { fn, name, end };
  }

  // Runs the actions in [from, to); a jump that leaves the range ends the run with its target.
  exec(code, from, to, frame) {
    const { actions, byOffset } = code;
    let k = byOffset.get(from);
    if (k === undefined && from < to) throw new MachineError(`no action at ${from}`);
    const stack = frame.stack || (frame.stack = []);
    const pop = () => {
      if (!stack.length) throw new MachineError("the stack is empty");
      return stack.pop();
    };
    const jumpTo = (target) => {
      if (target < from || target >= to) return { kind: "jump", target };
      const j = byOffset.get(target);
      if (j === undefined) throw new MachineError(`jump into the middle of an action at ${target}`);
      k = j;
      return null;
    };
    while (k !== undefined && k < actions.length && actions[k].at < to) {
      if (++this.steps > 2_000_000) throw new MachineError("too many steps");
      const a = actions[k];
      k++;
      const p = a.payload;
      switch (a.code) {
        case A.End:
          return { kind: "end" };
        case A.ConstantPool: {
          this.pool = [];
          let at = 2;
          for (let n = 0; n < u16(p, 0); n++) {
            const [s, next] = cstring(p, at);
            this.pool.push(s);
            at = next;
          }
          break;
        }
        case A.Push: {
          let at = 0;
          while (at < p.length) {
            const type = p[at++];
            if (type === 0) {
              const [s, next] = cstring(p, at);
              stack.push(s);
              at = next;
            } else if (type === 2) stack.push(null);
            else if (type === 3) stack.push(undefined);
            else if (type === 4) stack.push(frame.registers[p[at++]]);
            else if (type === 5) stack.push(p[at++] !== 0);
            else if (type === 1) {
              stack.push(Buffer.from(p.subarray(at, at + 4)).readFloatLE(0));
              at += 4;
            } else if (type === 6) {
              const b = Buffer.from([...p.subarray(at + 4, at + 8), ...p.subarray(at, at + 4)]);
              stack.push(b.readDoubleLE(0));
              at += 8;
            } else if (type === 7) {
              stack.push(Buffer.from(p.subarray(at, at + 4)).readInt32LE(0));
              at += 4;
            } else if (type === 8) stack.push(this.pool[p[at++]]);
            else if (type === 9) {
              stack.push(this.pool[u16(p, at)]);
              at += 2;
            } else throw new MachineError(`push type ${type}`);
          }
          break;
        }
        case A.Pop: pop(); break;
        case A.PushDuplicate: { const v = pop(); stack.push(v, v); break; }
        case A.StackSwap: { const x = pop(); const y = pop(); stack.push(x, y); break; }
        case A.StoreRegister: {
          if (!stack.length) throw new MachineError("the stack is empty");
          frame.registers[p[0]] = stack[stack.length - 1];
          break;
        }
        case A.Add2: { const y = pop(); const x = pop(); stack.push(x + y); break; }
        case A.Subtract: { const y = pop(); const x = pop(); stack.push(x - y); break; }
        case A.Multiply: { const y = pop(); const x = pop(); stack.push(x * y); break; }
        case A.Divide: { const y = pop(); const x = pop(); stack.push(x / y); break; }
        case A.Modulo: { const y = pop(); const x = pop(); stack.push(x % y); break; }
        case A.Less2: { const y = pop(); const x = pop(); stack.push(x < y); break; }
        case A.Greater: { const y = pop(); const x = pop(); stack.push(x > y); break; }
        case A.Equals2: { const y = pop(); const x = pop(); stack.push(x == y); break; }
        case A.StrictEquals: { const y = pop(); const x = pop(); stack.push(x === y); break; }
        case A.BitAnd: { const y = pop(); const x = pop(); stack.push(x & y); break; }
        case A.BitOr: { const y = pop(); const x = pop(); stack.push(x | y); break; }
        case A.BitXor: { const y = pop(); const x = pop(); stack.push(x ^ y); break; }
        case A.BitLShift: { const y = pop(); const x = pop(); stack.push(x << y); break; }
        case A.BitRShift: { const y = pop(); const x = pop(); stack.push(x >> y); break; }
        case A.BitURShift: { const y = pop(); const x = pop(); stack.push(x >>> y); break; }
        case A.InstanceOf: { const y = pop(); const x = pop(); stack.push(x instanceof y); break; }
        case A.Not: stack.push(!pop()); break;
        case A.Increment: stack.push(pop() + 1); break;
        case A.Decrement: stack.push(pop() - 1); break;
        case A.TypeOf: stack.push(typeof pop()); break;
        case A.ToNumber: stack.push(Number(pop())); break;
        case A.ToString: stack.push(String(pop())); break;
        case A.ToInteger: stack.push(this.globals.int(pop())); break;
        case A.AsciiToChar: stack.push(this.globals.chr(pop())); break;
        case A.CharToAscii: stack.push(this.globals.ord(pop())); break;
        case A.StringLength: stack.push(this.globals.length(pop())); break;
        case A.StringExtract: { const n = pop(); const i = pop(); const s = pop(); stack.push(this.globals.substring(s, i, n)); break; }
        case A.StringAdd: { const y = pop(); const x = pop(); stack.push(this.globals._add(x, y)); break; }
        case A.StringEquals: { const y = pop(); const x = pop(); stack.push(this.globals._eq(x, y)); break; }
        case A.StringLess: { const y = pop(); const x = pop(); stack.push(this.globals._lt(x, y)); break; }
        case A.StringGreater: { const y = pop(); const x = pop(); stack.push(this.globals._gt(x, y)); break; }
        case A.Add: { const y = pop(); const x = pop(); stack.push(this.globals._nadd(x, y)); break; }
        case A.Equals: { const y = pop(); const x = pop(); stack.push(this.globals._neq(x, y)); break; }
        case A.Less: { const y = pop(); const x = pop(); stack.push(this.globals._nlt(x, y)); break; }
        case A.Trace: this.globals.trace(pop()); break;
        case A.GetVariable: stack.push(this.getVariable(frame, String(pop()))); break;
        case A.SetVariable: { const v = pop(); this.setVariable(frame, String(pop()), v); break; }
        case A.DefineLocal: { const v = pop(); frame.activation[String(pop())] = v; break; }
        case A.DefineLocal2: { const name = String(pop()); if (!(name in frame.activation)) frame.activation[name] = undefined; break; }
        case A.Delete: { const name = pop(); const o = pop(); stack.push(o != null ? delete o[name] : false); break; }
        case A.Delete2: { const name = String(pop()); const holder = this.lookup(frame, name); stack.push(holder ? delete holder[name] : false); break; }
        case A.GetMember: { const name = pop(); const o = pop(); stack.push(o == null ? undefined : o[name]); break; }
        case A.SetMember: { const v = pop(); const name = pop(); const o = pop(); if (o != null) o[name] = v; break; }
        case A.InitArray: {
          const n = pop();
          const list = [];
          for (let q = 0; q < n; q++) list.push(pop());
          stack.push(list);
          break;
        }
        case A.InitObject: {
          const n = pop();
          const pairs = [];
          for (let q = 0; q < n; q++) {
            const v = pop();
            pairs.push([pop(), v]);
          }
          const o = {};
          // The pairs were pushed in source order: the last popped is the first written.
          for (const [name, v] of pairs.reverse()) o[name] = v;
          stack.push(o);
          break;
        }
        case A.CallFunction: {
          const name = String(pop());
          const n = pop();
          const args = [];
          for (let q = 0; q < n; q++) args.push(pop());
          const f = this.getVariable(frame, name);
          if (typeof f !== "function") throw new MachineError(`${name} is not a function`);
          stack.push(this.guard(() => f.apply(undefined, args)));
          break;
        }
        case A.CallMethod: {
          const name = pop();
          const o = pop();
          const n = pop();
          const args = [];
          for (let q = 0; q < n; q++) args.push(pop());
          const f = name === undefined || name === "" ? o : o[name];
          if (typeof f !== "function") throw new MachineError(`method ${String(name)} is not a function`);
          stack.push(this.guard(() => f.apply(name === undefined || name === "" ? undefined : o, args)));
          break;
        }
        case A.NewObject: {
          const name = String(pop());
          const n = pop();
          const args = [];
          for (let q = 0; q < n; q++) args.push(pop());
          const f = this.getVariable(frame, name);
          stack.push(this.guard(() => new f(...args)));
          break;
        }
        case A.NewMethod: {
          const name = pop();
          const o = pop();
          const n = pop();
          const args = [];
          for (let q = 0; q < n; q++) args.push(pop());
          const F = o[name];
          stack.push(this.guard(() => new F(...args)));
          break;
        }
        case A.Extends: { const sup = pop(); const sub = pop(); this.globals.__extends(sub, sup); break; }
        case A.Enumerate2: {
          const o = pop();
          stack.push(null);
          const names = [];
          for (const name in o) names.push(name);
          for (let q = names.length - 1; q >= 0; q--) stack.push(names[q]);
          break;
        }
        // The movie's own calls go to the host's functions of the same names, as the source's do.
        case A.GetURL: {
          const [url, next] = cstring(p, 0);
          const [target] = cstring(p, next);
          this.movieCall(url, target, 0);
          break;
        }
        case A.GetURL2: {
          const target = pop();
          this.movieCall(String(pop()), target, p[0] & 3);
          break;
        }
        case A.GoToLabel: {
          // A Play right after it is the play of gotoAndPlay.
          const play = k < actions.length && actions[k].code === A.Play;
          if (play) k++;
          this.globals[play ? "gotoAndPlay" : "gotoAndStop"](cstring(p, 0)[0]);
          break;
        }
        case A.GotoFrame2: {
          const bias = p[0] & 2 ? u16(p, 1) : 0;
          const frame = pop();
          this.globals[p[0] & 1 ? "gotoAndPlay" : "gotoAndStop"](bias ? frame + bias : frame);
          break;
        }
        case A.Throw: return { kind: "throw", value: pop() };
        case A.Return: return { kind: "return", value: pop() };
        case A.Jump:
        case A.If: {
          const offset = (p[0] | (p[1] << 8)) << 16 >> 16;
          if (a.code === A.If && !pop()) break;
          const r = jumpTo(a.next + offset);
          if (r) return r;
          break;
        }
        case A.DefineFunction:
        case A.DefineFunction2: {
          const { fn, name, end } = this.makeFunction(code, a, frame, a.code === A.DefineFunction2);
          fn.prototype = {};
          if (name) frame.activation[name] = fn;
          else stack.push(fn);
          const j = byOffset.get(end);
          if (end >= to) return { kind: "jump", target: end };
          if (j === undefined) throw new MachineError(`function body ends inside an action at ${end}`);
          k = j;
          break;
        }
        case A.With: {
          const start = a.next;
          const end = start + u16(p, 0);
          const object = pop();
          // A new chain, so that a function made inside keeps the object in its scope.
          const around = frame.scopes;
          frame.scopes = [...around, Object(object)];
          let r;
          try {
            r = this.exec(code, start, end, frame);
          } finally {
            frame.scopes = around;
          }
          if (r.kind === "return" || r.kind === "throw") return r;
          const out = jumpTo(r.kind === "jump" ? r.target : end);
          if (out) return out;
          break;
        }
        case A.Try: {
          const flags = p[0];
          const trySize = u16(p, 1);
          const catchSize = u16(p, 3);
          const finallySize = u16(p, 5);
          const catchReg = flags & 4 ? p[7] : -1;
          const catchName = flags & 4 ? "" : cstring(p, 7)[0];
          const tryStart = a.next;
          const catchStart = tryStart + trySize;
          const finallyStart = catchStart + catchSize;
          const end = finallyStart + finallySize;
          let r = this.sub(code, tryStart, catchStart, frame);
          if (r.kind === "throw" && flags & 1) {
            if (catchReg >= 0) frame.registers[catchReg] = r.value;
            else frame.activation[catchName] = r.value;
            r = this.sub(code, catchStart, finallyStart, frame);
          }
          if (r.kind === "jump" && r.target === finallyStart) r = { kind: "end" };
          if (flags & 2) {
            const f = this.sub(code, finallyStart, end, frame);
            if (f.kind !== "end") r = f;
          }
          if (r.kind === "return" || r.kind === "throw") return r;
          const target = r.kind === "jump" ? r.target : end;
          const out = jumpTo(target);
          if (out) return out;
          break;
        }
        default:
          throw new MachineError(`action 0x${a.code.toString(16)} is not run`);
      }
    }
    return { kind: "end" };
  }

  // A run of a part of a try statement: an error the host throws is the script's throw.
  sub(code, from, to, frame) {
    if (from >= to) return { kind: "end" };
    try {
      const r = this.exec(code, from, to, frame);
      return r.kind === "jump" && r.target === to ? { kind: "end" } : r;
    } catch (e) {
      if (e instanceof Thrown) return { kind: "throw", value: e.value };
      throw e;
    }
  }

  movieCall(url, target, method) {
    const command = "FSCommand:";
    if (url.startsWith(command)) this.globals.fscommand(url.slice(command.length), target);
    else this.globals.getURL(url, target, ["", "GET", "POST", ""][method]);
  }

  guard(f) {
    return f();
  }
}

export { MachineError, Thrown };
