// The page's command names against the program's lists, through the page's own type check: every
// window, shell or edit command the page names is written where the checker holds it to the
// generated list, and a command renamed in the lists fails the check at each place the page names
// it. Runs in the front end's build folder (its packages, its tsconfig.build.json).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import ts from "typescript";

const work = process.env.QM_FRONTEND_WORK;
const genDir = process.env.QM_FRONTEND_GEN_DIR;
assert.ok(
  work && genDir,
  "QM_FRONTEND_WORK names the front end's build folder and QM_FRONTEND_GEN_DIR its lists",
);
const sourceDir = path.join(work, "src");

function listed(file, name) {
  const text = readFileSync(path.join(genDir, file), "utf8");
  const body = text.match(new RegExp(`export const ${name} = \\[([\\s\\S]*?)\\]`));
  assert.ok(body, `${file} holds the ${name} array`);
  return new Set([...body[1].matchAll(/"([^"]+)"/g)].map((m) => m[1]));
}

const lists = {
  window: listed("commands.ts", "commands"),
  shell: listed("commands.ts", "shellCommands"),
  edit: listed("edit-commands.ts", "editCommands"),
};
const kindOf = (name) => Object.keys(lists).find((k) => lists[k].has(name));

const config = ts.getParsedCommandLineOfConfigFile(
  path.join(work, "tsconfig.build.json"),
  {},
  {
    ...ts.sys,
    onUnRecoverableConfigFileDiagnostic: (d) =>
      assert.fail(ts.flattenDiagnosticMessageText(d.messageText, "\n")),
  },
);

// The page's program, its lists read with some names renamed as a change to the program would.
function pageProgram(renamed = new Map(), old = undefined) {
  const host = ts.createCompilerHost(config.options);
  const read = host.readFile.bind(host);
  const inLists = (file) => path.resolve(path.dirname(file)) === path.resolve(genDir);
  host.readFile = (file) => {
    let text = read(file);
    if (text !== undefined && inLists(file))
      for (const [from, to] of renamed) text = text.replace(new RegExp(`\\b${from}\\b`, "g"), to);
    return text;
  };
  return ts.createProgram({ rootNames: config.fileNames, options: config.options, host, oldProgram: old });
}

// Every string in the page's sources that is a command's name, and whether the checker holds it
// to a list of names: its expected type (or the type it is compared with) takes no other string,
// or, written as a type, it indexes a type or stands for a parameter bound by such a list.
function namesWritten(program) {
  const checker = program.getTypeChecker();
  const string = checker.getStringType();
  const bound = (type) =>
    type !== undefined && !(type.flags & ts.TypeFlags.Any) && !checker.isTypeAssignableTo(string, type);
  const compared = (n) => {
    const p = n.parent;
    if (
      ts.isBinaryExpression(p) &&
      [ts.SyntaxKind.EqualsEqualsEqualsToken, ts.SyntaxKind.ExclamationEqualsEqualsToken].includes(
        p.operatorToken.kind,
      )
    )
      return checker.getTypeAtLocation(p.left === n ? p.right : p.left);
    if (ts.isCaseClause(p) && p.expression === n)
      return checker.getTypeAtLocation(p.parent.parent.expression);
    return undefined;
  };
  const typeRoot = (literal) => {
    let n = literal;
    while (ts.isUnionTypeNode(n.parent) || ts.isParenthesizedTypeNode(n.parent)) n = n.parent;
    return n;
  };
  const setArgument = (literal) => {
    const n = typeRoot(literal);
    return ts.isTypeReferenceNode(n.parent) && n.parent.typeArguments?.includes(n);
  };
  const typeBound = (literal) => {
    const n = typeRoot(literal);
    const p = n.parent;
    if (ts.isIndexedAccessTypeNode(p) && p.indexType === n) return true;
    if (!ts.isTypeReferenceNode(p) || !p.typeArguments?.includes(n)) return false;
    let symbol = checker.getSymbolAtLocation(p.typeName);
    if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
    const param = symbol?.declarations?.[0]?.typeParameters?.[p.typeArguments.indexOf(n)];
    return param?.constraint !== undefined && bound(checker.getTypeFromTypeNode(param.constraint));
  };
  const found = [];
  for (const file of program.getSourceFiles()) {
    if (!path.resolve(file.fileName).startsWith(path.resolve(sourceDir) + path.sep)) continue;
    const visit = (n) => {
      if ((ts.isStringLiteral(n) || ts.isNoSubstitutionTemplateLiteral(n)) && kindOf(n.text)) {
        const line = file.getLineAndCharacterOfPosition(n.getStart()).line + 1;
        const checked = ts.isLiteralTypeNode(n.parent)
          ? typeBound(n.parent)
          : bound(checker.getContextualType(n) ?? compared(n));
        const inSet = ts.isLiteralTypeNode(n.parent) && setArgument(n.parent);
        found.push({
          at: n.getStart(),
          name: n.text,
          kind: kindOf(n.text),
          file: path.relative(sourceDir, file.fileName),
          line,
          checked,
          inSet,
        });
      }
      ts.forEachChild(n, visit);
    };
    visit(file);
  }
  return found;
}

// The type check's errors in the page's sources, each with the stretch of text it marks.
const errorsOf = (program) =>
  ts
    .getPreEmitDiagnostics(program)
    .filter((d) => d.file && d.category === ts.DiagnosticCategory.Error)
    .map((d) => ({
      file: path.relative(sourceDir, d.file.fileName),
      line: d.file.getLineAndCharacterOfPosition(d.start).line + 1,
      from: d.start,
      to: d.start + d.length,
    }));

// Whether an error falls on the name: on its line, or marking text that holds it.
const marks = (errors, w) =>
  errors.some((e) => e.file === w.file && (e.line === w.line || (e.from <= w.at && w.at < e.to)));

const page = pageProgram();
const written = namesWritten(page);

test("every command the page names is held to the program's lists where it is written", () => {
  assert.deepEqual(
    errorsOf(page).map((e) => `${e.file}:${e.line}`),
    [],
    "the page checks clean against the lists",
  );
  for (const kind of Object.keys(lists))
    assert.ok(
      written.some((w) => w.kind === kind),
      `the page names ${kind} commands`,
    );
  const loose = written.filter((w) => !w.checked).map((w) => `${w.file}:${w.line} ${w.name}`);
  assert.deepEqual(loose, [], "command names the type check doesn't hold to a list");
});

// Each kind renamed on its own: an edit is sent through a window command, and a call that already
// fails on its window command isn't checked further.
for (const kinds of [["edit"], ["window", "shell"]])
  test(`every ${kinds.join(" and ")} command renamed in the lists fails the page's check at each place it is named`, () => {
    const places = written.filter((w) => kinds.includes(w.kind));
    assert.ok(places.length > 0);
    const renamed = new Map(places.map((w) => [w.name, `${w.name}_renamed`]));
    const errors = errorsOf(pageProgram(renamed, page));
    const missed = places.filter((w) => !marks(errors, w)).map((w) => `${w.file}:${w.line} ${w.name}`);
    assert.deepEqual(missed, [], "places that still check with the command renamed");
  });
