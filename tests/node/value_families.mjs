// The generator's families of values in every place: function literals wherever a value may
// stand, register updates used as values, nested conditionals inside loops, switches whose
// cases continue their loop, and with blocks. Each family is a switch of its own, so that a
// failure points at it; the program generator asks these functions for its choices.
//
// g is the generator (program_generator.mjs): g.int, g.chance, g.pick, g.fresh, g.has, g.num,
// g.bool, g.str and g.block; a scope is the generator's scope object.

export const kValueFamilies = [
  "literals",    // function literals as values: returned, passed, stored, called at once, nested
  "regupdates",  // ++ and -- of locals and parameters used as values
  "condloops",   // nested ?: in the heads and bodies of every kind of loop
  "switchloops", // switch inside loops, its cases ending in continue or break
  "with",        // with blocks, with literals and loops inside
];

// How deep function literals nest inside one another.
const kLiteralDepth = 2;

// Lines a program with these families starts with.
export function valuePrelude(g) {
  // Calls a function value: a literal passed as an argument goes through it.
  return g.has("literals") ? ["function apply1(f, x) { return f(x); }"] : [];
}

// The choices these families add to a numeric value.
export function valueNumberChoices(g, scope) {
  const choices = [];
  if (g.has("literals") && (scope.literalDepth ?? 0) < kLiteralDepth) choices.push("lit:value", "lit:value");
  if (g.has("regupdates") && scope.inFunction && scope.assignable.length) choices.push("reg:value");
  if (g.has("condloops")) choices.push("cond:nested");
  return choices;
}

export function valueNumber(g, kind, scope, depth) {
  switch (kind) {
    case "lit:value":
      return literalValue(g, scope, depth);
    case "reg:value": {
      const v = g.pick(scope.assignable);
      return g.pick([`${v}++`, `${v}--`, `++${v}`, `--${v}`]);
    }
    case "cond:nested":
      return nestedConditional(g, scope, Math.max(depth, 1));
    default:
      return undefined;
  }
}

// The choices these families add to a statement.
export function valueStatementChoices(g, scope, depth, loop) {
  const choices = [];
  if (g.has("literals") && (scope.literalDepth ?? 0) < kLiteralDepth) choices.push("lit:stored", "lit:closure");
  if (g.has("regupdates") && depth > 0) choices.push("reg:function");
  if (g.has("condloops") && depth > 0 && scope.loopDepth < 3) choices.push("cond:loop");
  if (g.has("switchloops") && depth > 0 && scope.loopDepth < 3 && !scope.inForIn) choices.push("switch:loop");
  if (g.has("with") && depth > 0) choices.push("with:block");
  return choices;
}

export function valueStatement(g, kind, scope, depth, loop) {
  switch (kind) {
    case "lit:stored":
      return storedLiteral(g, scope, depth);
    case "lit:closure":
      return closures(g, scope, depth);
    case "reg:function":
      return registerUpdates(g, scope, depth);
    case "cond:loop":
      return conditionalLoop(g, scope, depth);
    case "switch:loop":
      return switchLoop(g, scope, depth);
    case "with:block":
      return withBlock(g, scope, depth);
    default:
      return undefined;
  }
}

// ---- function literals ----

// A scope where nothing may change a variable or trace: the player evaluates call arguments
// last first, so a literal that runs inside an argument must not show its order.
function isPure(scope) {
  return scope.pure === true;
}

// A literal of one parameter that returns a number; its body may hold statements and further
// literals, and reads the names around it (a closure).
function literal(g, scope, depth) {
  const param = g.fresh("a");
  const pure = isPure(scope);
  const inner = {
    ...scope,
    nums: [...scope.nums, param],
    assignable: pure ? [] : [param, ...scope.assignable],
    inFunction: true,
    literalDepth: (scope.literalDepth ?? 0) + 1,
  };
  const body = pure || depth <= 0 ? [] : g.block(inner, Math.min(depth, 2), g.int(3), null);
  const local = g.fresh("v");
  const lines = [];
  if (g.chance(0.3)) lines.push(`var ${local} = ${g.num({ ...inner, assignable: [] }, 1)};`);
  const returned = lines.length ? { ...inner, nums: [...inner.nums, local] } : inner;
  lines.push(...body, `return ${g.num(returned, Math.max(depth - 1, 1))};`);
  return `function (${param}) { ${lines.join(" ")} }`;
}

// A literal used as a value in an expression that gives a number.
function literalValue(g, scope, depth) {
  const arg = () => g.num({ ...scope, assignable: [], pure: true, inFunction: true }, 0);
  const lit = () => literal(g, scope, depth - 1);
  const forms = ["called", "called", "member", "array", "object", "conditional", "or", "maker"];
  if (scope.helper) forms.push("passed", "passed");
  switch (g.pick(forms)) {
    case "called":
      return `(${lit()})(${arg()})`;
    case "member":
      return `${lit()}.call(null, ${arg()})`;
    case "array": {
      const k = g.int(2);
      return `[${lit()}, ${lit()}][${k}](${arg()})`;
    }
    case "object":
      return `{m: ${lit()}, n: ${g.int(9)}}.m(${arg()})`;
    case "conditional":
      return `(${g.bool(scope, 0)} ? ${lit()} : ${lit()})(${arg()})`;
    case "or":
      return `(null || ${lit()})(${arg()})`;
    case "maker": {
      // A literal that makes a literal: the inner one captures the outer's parameter.
      const k = g.fresh("k");
      const inner = literal(g, { ...scope, nums: [...scope.nums, k], literalDepth: (scope.literalDepth ?? 0) + 1 }, depth - 1);
      return `(function (${k}) { return ${inner}; })(${arg()})(${arg()})`;
    }
    default: {
      // Passed to a function that calls it: pure, as every argument.
      const pure = { ...scope, assignable: [], pure: true, inFunction: true };
      return `apply1(${literal(g, pure, depth - 1)}, ${arg()})`;
    }
  }
}

// A literal stored in a variable or a member, then called.
function storedLiteral(g, scope, depth) {
  const f = g.fresh("f");
  const lit = literal(g, scope, depth - 1);
  const call = () => g.num({ ...scope, assignable: [], pure: true, inFunction: true }, 0);
  if (g.chance(0.5)) return [`var ${f} = ${lit};`, `trace(${f}(${call()}));`];
  const o = g.fresh("o");
  return [`var ${o} = {};`, `${o}.m = ${lit};`, `trace(${o}.m(${call()}) + ${o}.m(${call()}));`];
}

// Literals that return literals: the inner ones capture the outer parameters, and a counter
// keeps its state between calls.
function closures(g, scope, depth) {
  const mk = g.fresh("mk");
  const x = g.fresh("x");
  const y = g.fresh("y");
  if (g.chance(0.35)) {
    const n = g.fresh("n");
    const step = 1 + g.int(3);
    return [
      `var ${mk} = (function () { var ${n} = ${g.int(5)}; return function () { ${n} += ${step}; return ${n}; }; })();`,
      `${mk}();`,
      `trace(${mk}() + ${mk}());`,
    ];
  }
  const inner = { ...scope, nums: [...scope.nums, x, y], literalDepth: (scope.literalDepth ?? 0) + 1 };
  const body = depth > 1 ? g.block({ ...inner, assignable: [y, ...scope.assignable] }, 1, g.int(2), null) : [];
  const returned = g.num({ ...inner, assignable: [] }, 1);
  return [
    `var ${mk} = function (${x}) { return function (${y}) { ${[...body, `return ${returned};`].join(" ")} }; };`,
    `trace(${mk}(${g.int(9)})(${g.int(9)}));`,
  ];
}

// ---- register updates ----

// A function whose locals and parameter are updated inside expressions: compiled with its
// names in registers, in both shapes of the update.
function registerUpdates(g, scope, depth) {
  const f = g.fresh("u");
  const p = g.fresh("p");
  const i = g.fresh("i");
  const n = g.fresh("n");
  const list = g.fresh("l");
  // Every loop sets its counter first: a loop after another one starts from a count of its own.
  const count = () => `${n} = ${1 + g.int(4)};`;
  const forms = [
    [count(), `while (${n}--) {`, `  trace(${n} + ${i}++);`, "}"],
    [count(), `while (--${n} > 0) {`, `  trace(${n});`, "}"],
    [`${list}[${i}++] = ${p}++;`, `${list}[${i}++] = --${p};`, `trace(${list}.join(",") + ${i});`],
    [`trace(${p}++ / 2);`, `trace(++${p} * 3);`, `trace(${p}-- + 1);`, `trace(--${p});`],
    [`var ${f}j = ${i}++ + ++${i};`, `trace(${f}j + ${i});`],
    [count(), "do {", `  trace(${n});`, `} while (${n}-- > 1);`],
    [`if (${p}++ > ${g.int(5)}) {`, `  trace("up " + ${p});`, "}", `trace(${list}[--${i}]);`],
    [`for (var ${f}k = 0; ${f}k < 3; ) {`, `  trace(${f}k++);`, "}"],
  ];
  const body = [`var ${i} = 0;`, `var ${n} = ${1 + g.int(4)};`, `var ${list} = [1, 2];`];
  const uses = 2 + g.int(2);
  for (let k = 0; k < uses; k++) body.push(...g.pick(forms));
  body.push(`return ${p} * 10 + ${i};`);
  return [`var ${f} = function (${p}) {`, ...body.map((l) => "  " + l), "};", `trace(${f}(${g.int(6)}));`];
}

// ---- nested conditionals in loops ----

function nestedConditional(g, scope, depth) {
  const leaf = () => g.num({ ...scope, assignable: [] }, 0);
  const test = () => g.bool({ ...scope, assignable: [] }, 0);
  if (depth <= 1 || g.chance(0.4)) return `(${test()} ? ${leaf()} : ${leaf()})`;
  const inner = nestedConditional(g, scope, depth - 1);
  return g.pick([`(${test()} ? ${inner} : ${leaf()})`, `(${test()} ? ${leaf()} : ${inner})`, `(${test()} ? ${inner} : ${nestedConditional(g, scope, depth - 1)})`]);
}

// A loop whose test, update and body hold nested conditionals, in each loop shape.
function conditionalLoop(g, scope, depth) {
  const v = g.fresh("i");
  const inner = { ...scope, loopDepth: scope.loopDepth + 1, nums: [...scope.nums, v] };
  const fixed = { ...scope, assignable: [] };
  const bound = `(${g.bool(fixed, 0)} ? ${2 + g.int(2)} : ${1 + g.int(3)})`;
  const step = `(${g.bool(fixed, 0)} ? 1 : 2)`;
  const body = [`trace(${nestedConditional(g, inner, 3)});`];
  if (scope.assignable.length) {
    const target = g.pick(scope.assignable);
    body.push(`${target} = ${nestedConditional(g, inner, 2)};`);
  }
  body.push(`trace(${v} > 1 ? (${v} > 2 ? "big" : "mid") : ${g.str(inner, 0)});`);
  if (g.chance(0.5)) body.push(`if (${nestedConditional(g, inner, 2)} > ${g.int(5)}) {`, `  trace("t" + ${v});`, "}");
  body.push(...g.block(inner, depth - 1, g.int(2), null));
  const indented = body.map((l) => "  " + l);
  switch (g.int(3)) {
    case 0:
      return [`for (var ${v} = 0; ${v} < ${bound}; ${v} += ${step}) {`, ...indented, "}"];
    case 1:
      return [`var ${v} = 0;`, `while (${v} < ${bound}) {`, `  ${v} += ${step};`, ...indented, "}"];
    default:
      return [`var ${v} = 0;`, "do {", `  ${v} += ${step};`, ...indented, `} while (${v} < ${bound});`];
  }
}

// ---- switch inside loops ----

function switchLoop(g, scope, depth) {
  const v = g.fresh("i");
  const inner = { ...scope, loopDepth: scope.loopDepth + 1, nums: [...scope.nums, v] };
  const n = 2 + g.int(3);
  const labels = [0, 1, 2, 3].slice(0, n);
  const defaultAt = g.chance(0.7) ? g.int(n + 1) : -1;
  const caseBody = () => {
    const lines = [`    trace("c" + ${v});`];
    lines.push(...g.block(inner, 0, g.int(2), null).map((l) => "    " + l));
    switch (g.int(5)) {
      case 0:
        lines.push("    continue;");
        break;
      case 1:
        lines.push(`    if (${g.bool(inner, 0)}) {`, "      continue;", "    }", "    break;");
        break;
      case 2:
        break;  // falls through
      default:
        lines.push("    break;");
    }
    return lines;
  };
  const sw = [`switch (${v} % ${n + 1}) {`];
  for (let k = 0; k <= n; k++) {
    if (k === defaultAt) sw.push("  default:", ...caseBody());
    if (k < n) sw.push(`  case ${labels[k]}:`, ...caseBody());
  }
  sw.push("}");
  const wrapped = g.chance(0.35) ? [`if (${g.bool(inner, 0)}) {`, ...sw.map((l) => "  " + l), "}"] : sw;
  const after = [`trace("after" + ${v});`, ...g.block(inner, 0, g.int(2), null)];
  const body = [...wrapped, ...after].map((l) => "  " + l);
  const bound = 3 + g.int(3);
  switch (g.int(3)) {
    case 0:
      return [`for (var ${v} = 0; ${v} < ${bound}; ${v}++) {`, ...body, "}"];
    case 1:
      return [`var ${v} = 0;`, `while (${v} < ${bound}) {`, `  ${v}++;`, ...body, "}"];
    default:
      return [`var ${v} = 0;`, "do {", `  ${v}++;`, ...body, `} while (${v} < ${bound});`];
  }
}

// ---- with ----

// A with block over an object of its own: its members read and set by their bare names, with
// statements, loops and literals of the other families inside. No jump leaves the block.
function withBlock(g, scope, depth) {
  const o = g.fresh("w");
  const p = g.fresh("wp");
  const q = g.fresh("wq");
  const inner = { ...scope, nums: [...scope.nums, p, q], assignable: [...scope.assignable, p] };
  const body = [`${p} = ${p} + ${g.num({ ...scope, assignable: [] }, 1)};`, `trace(${p} * ${q});`];
  body.push(...g.block(inner, depth - 1, 1 + g.int(2), null));
  return [`var ${o} = {${p}: ${g.int(9)}, ${q}: ${1 + g.int(5)}};`, `with (${o}) {`, ...body.map((l) => "  " + l), "}", `trace(${o}.${p});`];
}
