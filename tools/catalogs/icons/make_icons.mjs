// Writes the built-in icon set from the pinned npm packages (see package.json): the drawings
// from `lucide`, the search tags from `lucide-static`. Every shape of an icon (paths, circles,
// ellipses, rectangles, lines, polylines, polygons) is written into one path; curved shapes
// become cubic Béziers, which every path reader draws alike.
//
//   node make_icons.mjs <node_modules> (--out FILE | --check FILE) [--shapes FILE] [--count]
//
// --shapes writes (or with --check, compares) the converter's answers for a fixed list of shapes,
// which the core's tests hold against the shapes' own geometry.

import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const VERSION = "1.61.0";
// The circle's Bézier handle length for a quarter turn: the curve then lies within 0.03 % of the
// radius of the true circle.
const K = 0.5522847498307936;

export function num(v) {
  const s = Number(v.toFixed(4)).toString();
  return s === "-0" ? "0" : s;
}

function attr(attrs, key, fallback = 0) {
  const v = attrs[key];
  if (v === undefined || v === "auto") return fallback;
  const n = Number.parseFloat(v);
  if (!Number.isFinite(n)) throw new Error(`bad ${key}: ${v}`);
  return n;
}

function pts(list) {
  return list.map((p) => `${num(p[0])} ${num(p[1])}`);
}

function ellipsePath(cx, cy, rx, ry) {
  const kx = K * rx,
    ky = K * ry;
  return [
    `M${pts([[cx + rx, cy]])}`,
    `C${pts([
      [cx + rx, cy + ky],
      [cx + kx, cy + ry],
      [cx, cy + ry],
    ]).join(" ")}`,
    `C${pts([
      [cx - kx, cy + ry],
      [cx - rx, cy + ky],
      [cx - rx, cy],
    ]).join(" ")}`,
    `C${pts([
      [cx - rx, cy - ky],
      [cx - kx, cy - ry],
      [cx, cy - ry],
    ]).join(" ")}`,
    `C${pts([
      [cx + kx, cy - ry],
      [cx + rx, cy - ky],
      [cx + rx, cy],
    ]).join(" ")}`,
    "Z",
  ].join("");
}

function rectPath(attrs) {
  const x = attr(attrs, "x"),
    y = attr(attrs, "y");
  const w = attr(attrs, "width"),
    h = attr(attrs, "height");
  // SVG's rule: a corner radius given on one axis only serves both; each is at most half a side.
  const hasRx = attrs.rx !== undefined && attrs.rx !== "auto";
  const hasRy = attrs.ry !== undefined && attrs.ry !== "auto";
  let rx = hasRx ? attr(attrs, "rx") : hasRy ? attr(attrs, "ry") : 0;
  let ry = hasRy ? attr(attrs, "ry") : rx;
  rx = Math.min(Math.max(rx, 0), w / 2);
  ry = Math.min(Math.max(ry, 0), h / 2);
  if (rx === 0 || ry === 0) return `M${pts([[x, y]])}H${num(x + w)}V${num(y + h)}H${num(x)}Z`;
  const kx = K * rx,
    ky = K * ry;
  const r = x + w,
    b = y + h;
  return [
    `M${pts([[x + rx, y]])}`,
    `H${num(r - rx)}`,
    `C${pts([
      [r - rx + kx, y],
      [r, y + ry - ky],
      [r, y + ry],
    ]).join(" ")}`,
    `V${num(b - ry)}`,
    `C${pts([
      [r, b - ry + ky],
      [r - rx + kx, b],
      [r - rx, b],
    ]).join(" ")}`,
    `H${num(x + rx)}`,
    `C${pts([
      [x + rx - kx, b],
      [x, b - ry + ky],
      [x, b - ry],
    ]).join(" ")}`,
    `V${num(y + ry)}`,
    `C${pts([
      [x, y + ry - ky],
      [x + rx - kx, y],
      [x + rx, y],
    ]).join(" ")}`,
    "Z",
  ].join("");
}

function pointList(text) {
  const n = (text.match(/[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/g) || []).map(Number);
  if (n.length < 4 || n.length % 2) throw new Error(`bad points: ${text}`);
  const out = [];
  for (let i = 0; i < n.length; i += 2) out.push([n[i], n[i + 1]]);
  return out;
}

const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;
const ARITY = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, T: 2, A: 7, Z: 0 };

// SVG path data as commands with their numbers. Arc flags are single digits and may touch the
// next number ("a5 5 0 017.07 0"), which a plain number reader would take as one number.
function tokens(d) {
  const out = [];
  let i = 0;
  const skip = () => {
    while (i < d.length && /[\s,]/.test(d[i])) i++;
  };
  let cmd = null;
  for (skip(); i < d.length; skip()) {
    if (/[A-Za-z]/.test(d[i])) {
      cmd = d[i++];
      if (!(cmd.toUpperCase() in ARITY)) throw new Error(`unknown path command ${cmd} in ${d}`);
      if (cmd.toUpperCase() === "Z") {
        out.push([cmd, []]);
        continue;
      }
    } else if (!cmd || cmd.toUpperCase() === "Z") {
      throw new Error(`numbers without a command in ${d}`);
    }
    const n = ARITY[cmd.toUpperCase()];
    const v = [];
    for (let k = 0; k < n; k++) {
      skip();
      if (cmd.toUpperCase() === "A" && (k === 3 || k === 4)) {
        if (d[i] !== "0" && d[i] !== "1") throw new Error(`bad arc flag in ${d}`);
        v.push(Number(d[i++]));
        continue;
      }
      const m = NUMBER.exec(d.slice(i));
      if (!m) throw new Error(`bad number at ${i} in ${d}`);
      v.push(Number(m[0]));
      i += m[0].length;
    }
    out.push([cmd, v]);
    // Numbers after a move are line-tos of the same kind.
    if (cmd === "M") cmd = "L";
    else if (cmd === "m") cmd = "l";
  }
  return out;
}

// An elliptical arc as cubic Béziers of at most a quarter turn each (the endpoint to centre
// conversion SVG arcs are drawn by, radii scaled up when they cannot reach).
function arcToCubics(x1, y1, rx, ry, angle, large, sweep, x2, y2) {
  if (x1 === x2 && y1 === y2) return [];
  rx = Math.abs(rx);
  ry = Math.abs(ry);
  if (rx === 0 || ry === 0) return [[x1, y1, x2, y2, x2, y2]];
  const phi = (angle * Math.PI) / 180,
    cos = Math.cos(phi),
    sin = Math.sin(phi);
  const dx = (x1 - x2) / 2,
    dy = (y1 - y2) / 2;
  const xp = cos * dx + sin * dy,
    yp = -sin * dx + cos * dy;
  const lambda = (xp * xp) / (rx * rx) + (yp * yp) / (ry * ry);
  if (lambda > 1) {
    rx *= Math.sqrt(lambda);
    ry *= Math.sqrt(lambda);
  }
  const num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
  const den = rx * rx * yp * yp + ry * ry * xp * xp;
  let coef = Math.sqrt(Math.max(0, num / den));
  if (large === sweep) coef = -coef;
  const cxp = (coef * rx * yp) / ry,
    cyp = (-coef * ry * xp) / rx;
  const cx = cos * cxp - sin * cyp + (x1 + x2) / 2,
    cy = sin * cxp + cos * cyp + (y1 + y2) / 2;
  const ang = (ux, uy, vx, vy) => {
    const a = Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    return a;
  };
  const t1 = ang(1, 0, (xp - cxp) / rx, (yp - cyp) / ry);
  let dt = ang((xp - cxp) / rx, (yp - cyp) / ry, (-xp - cxp) / rx, (-yp - cyp) / ry);
  if (!sweep && dt > 0) dt -= 2 * Math.PI;
  if (sweep && dt < 0) dt += 2 * Math.PI;
  const parts = Math.max(1, Math.ceil(Math.abs(dt) / (Math.PI / 2) - 1e-9));
  const step = dt / parts,
    k = (4 / 3) * Math.tan(step / 4);
  const point = (t) => [
    cx + rx * Math.cos(t) * cos - ry * Math.sin(t) * sin,
    cy + rx * Math.cos(t) * sin + ry * Math.sin(t) * cos,
  ];
  const deriv = (t) => [
    -rx * Math.sin(t) * cos - ry * Math.cos(t) * sin,
    -rx * Math.sin(t) * sin + ry * Math.cos(t) * cos,
  ];
  const out = [];
  for (let j = 0; j < parts; j++) {
    const a = t1 + j * step,
      b = a + step;
    const [ax, ay] = point(a),
      [bx, by] = j === parts - 1 ? [x2, y2] : point(b);
    const [dax, day] = deriv(a),
      [dbx, dby] = deriv(b);
    out.push([ax + k * dax, ay + k * day, bx - k * dbx, by - k * dby, bx, by]);
  }
  return out;
}

// A path of the source drawings in absolute moves, lines, cubics and quadratics only: every path
// reader draws those alike, and shapes joined after it can't depend on where it ended.
export function normalisePath(d) {
  let x = 0,
    y = 0,
    sx = 0,
    sy = 0;
  let lastCubic = null,
    lastQuad = null;
  const out = [];
  const P = (...v) => v.map(num).join(" ");
  for (const [cmd, v] of tokens(d)) {
    const up = cmd.toUpperCase();
    const rel = cmd !== up;
    const ox = rel ? x : 0,
      oy = rel ? y : 0;
    let cubic = null,
      quad = null;
    switch (up) {
      case "M":
        x = v[0] + ox;
        y = v[1] + oy;
        sx = x;
        sy = y;
        out.push(`M${P(x, y)}`);
        break;
      case "L":
        x = v[0] + ox;
        y = v[1] + oy;
        out.push(`L${P(x, y)}`);
        break;
      case "H":
        x = v[0] + ox;
        out.push(`L${P(x, y)}`);
        break;
      case "V":
        y = v[0] + oy;
        out.push(`L${P(x, y)}`);
        break;
      case "C":
      case "S": {
        const h1 =
          up === "C"
            ? [v[0] + ox, v[1] + oy]
            : lastCubic
              ? [2 * x - lastCubic[0], 2 * y - lastCubic[1]]
              : [x, y];
        const rest = up === "C" ? v.slice(2) : v;
        const h2 = [rest[0] + ox, rest[1] + oy],
          e = [rest[2] + ox, rest[3] + oy];
        out.push(`C${P(h1[0], h1[1], h2[0], h2[1], e[0], e[1])}`);
        cubic = h2;
        [x, y] = e;
        break;
      }
      case "Q":
      case "T": {
        const c =
          up === "Q"
            ? [v[0] + ox, v[1] + oy]
            : lastQuad
              ? [2 * x - lastQuad[0], 2 * y - lastQuad[1]]
              : [x, y];
        const e = up === "Q" ? [v[2] + ox, v[3] + oy] : [v[0] + ox, v[1] + oy];
        out.push(`Q${P(c[0], c[1], e[0], e[1])}`);
        quad = c;
        [x, y] = e;
        break;
      }
      case "A": {
        const ex = v[5] + ox,
          ey = v[6] + oy;
        for (const c of arcToCubics(x, y, v[0], v[1], v[2], v[3], v[4], ex, ey)) out.push(`C${P(...c)}`);
        x = ex;
        y = ey;
        break;
      }
      case "Z":
        out.push("Z");
        x = sx;
        y = sy;
        break;
    }
    lastCubic = cubic;
    lastQuad = quad;
  }
  return out.join("");
}

export function shapePath(element, attrs) {
  switch (element) {
    case "path":
      return normalisePath(attrs.d);
    case "circle": {
      const r = attr(attrs, "r");
      return ellipsePath(attr(attrs, "cx"), attr(attrs, "cy"), r, r);
    }
    case "ellipse":
      return ellipsePath(attr(attrs, "cx"), attr(attrs, "cy"), attr(attrs, "rx"), attr(attrs, "ry"));
    case "rect":
      return rectPath(attrs);
    case "line":
      return `M${pts([[attr(attrs, "x1"), attr(attrs, "y1")]])}L${pts([[attr(attrs, "x2"), attr(attrs, "y2")]])}`;
    case "polyline":
    case "polygon": {
      const p = pts(pointList(attrs.points));
      return `M${p[0]}L${p.slice(1).join(" ")}${element === "polygon" ? "Z" : ""}`;
    }
    default:
      throw new Error(`no conversion for <${element}>`);
  }
}

// Shapes whose converted paths the core's tests check against the shapes themselves.
const SAMPLES = [
  ["circle", { cx: "12", cy: "12", r: "10" }],
  ["circle", { cx: "6.5", cy: "17.5", r: "0.5" }],
  ["ellipse", { cx: "12", cy: "5", rx: "9", ry: "3" }],
  ["ellipse", { cx: "8", cy: "14", rx: "2", ry: "6.5" }],
  ["rect", { x: "3", y: "3", width: "18", height: "18", rx: "2" }],
  ["rect", { x: "2", y: "6", width: "20", height: "8", rx: "1", ry: "3" }],
  ["rect", { x: "14", y: "3", width: "7", height: "5", ry: "1" }],
  ["rect", { x: "4", y: "4", width: "6", height: "4", rx: "9" }],
  ["rect", { x: "9", y: "9", width: "6", height: "6" }],
  // Arcs, each with the ellipse it lies on worked out by hand (centre, radii, tilt and the run of
  // the angle parameter, in degrees): a half turn, a corner whose flags touch the next number, a
  // tilted half ellipse, and radii too small to reach (SVG scales them up to 5).
  ["path", { d: "M3 12a9 9 0 0 1 18 0" }, { cx: 12, cy: 12, rx: 9, ry: 9, tilt: 0, from: 180, to: 360 }],
  [
    "path",
    { d: "M13.465 3.464a5 5 0 017.07 0" },
    { cx: 17, cy: 7, rx: 5, ry: 5, tilt: 0, from: 225, to: 315 },
  ],
  [
    "path",
    { d: "M5.0718 8A8 4 30 0 1 18.9282 16" },
    { cx: 12, cy: 12, rx: 8, ry: 4, tilt: 30, from: 180, to: 360 },
  ],
  ["path", { d: "M2 2A1 1 0 0 0 12 2" }, { cx: 7, cy: 2, rx: 5, ry: 5, tilt: 0, from: 0, to: 180 }],
];

async function readIcons(modules) {
  const dir = path.join(modules, "lucide", "dist", "esm", "icons");
  const pkg = JSON.parse(fs.readFileSync(path.join(modules, "lucide", "package.json"), "utf8"));
  if (pkg.version !== VERSION) throw new Error(`lucide is ${pkg.version}, not ${VERSION}`);
  const tags = JSON.parse(fs.readFileSync(path.join(modules, "lucide-static", "tags.json"), "utf8"));
  const names = fs
    .readdirSync(dir)
    .filter((f) => f.endsWith(".mjs"))
    .map((f) => f.slice(0, -4))
    .sort();
  const icons = {};
  for (const name of names) {
    const node = (await import(pathToFileURL(path.join(dir, `${name}.mjs`)).href)).default;
    const d = node.map(([element, attrs]) => shapePath(element, attrs)).join(" ");
    icons[name] = { d, tags: (tags[name] || []).map((t) => t.toLowerCase()) };
  }
  return { version: VERSION, icons };
}

// One icon a line: the file stays readable and its changes reviewable.
function write(set) {
  const names = Object.keys(set.icons).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const rows = names.map((n) => `    ${JSON.stringify(n)}: ${JSON.stringify(set.icons[n])}`);
  return `{\n  "version": ${JSON.stringify(set.version)},\n  "icons": {\n${rows.join(",\n")}\n  }\n}\n`;
}

function writeShapes() {
  const rows = SAMPLES.map(
    ([element, attrs, arc]) =>
      `  ${JSON.stringify({ element, attrs, ...(arc ? { arc } : {}), d: shapePath(element, attrs) })}`,
  );
  return `[\n${rows.join(",\n")}\n]\n`;
}

function emit(file, text, check) {
  if (!check) return fs.writeFileSync(file, text);
  if (fs.readFileSync(file, "utf8") !== text) {
    console.error(`make_icons: ${file} differs from what the sources make; re-run make_icons.mjs --out`);
    process.exit(1);
  }
  console.log(`${file} is what the sources make`);
}

async function main() {
  const args = process.argv.slice(2);
  const modules = args[0];
  const opt = (k) => (args.indexOf(k) >= 0 ? args[args.indexOf(k) + 1] : undefined);
  const check = opt("--check") !== undefined;
  const set = await readIcons(modules);
  if (args.includes("--count")) console.log(Object.keys(set.icons).length);
  const target = opt("--out") ?? opt("--check");
  if (target) emit(target, write(set), check);
  if (opt("--shapes")) emit(opt("--shapes"), writeShapes(), check);
}

main().catch((e) => {
  console.error(`make_icons: ${e.message}`);
  process.exit(1);
});
