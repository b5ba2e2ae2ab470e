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
  const kx = K * rx, ky = K * ry;
  return [
    `M${pts([[cx + rx, cy]])}`,
    `C${pts([[cx + rx, cy + ky], [cx + kx, cy + ry], [cx, cy + ry]]).join(" ")}`,
    `C${pts([[cx - kx, cy + ry], [cx - rx, cy + ky], [cx - rx, cy]]).join(" ")}`,
    `C${pts([[cx - rx, cy - ky], [cx - kx, cy - ry], [cx, cy - ry]]).join(" ")}`,
    `C${pts([[cx + kx, cy - ry], [cx + rx, cy - ky], [cx + rx, cy]]).join(" ")}`,
    "Z",
  ].join("");
}

function rectPath(attrs) {
  const x = attr(attrs, "x"), y = attr(attrs, "y");
  const w = attr(attrs, "width"), h = attr(attrs, "height");
  // SVG's rule: a corner radius given on one axis only serves both; each is at most half a side.
  const hasRx = attrs.rx !== undefined && attrs.rx !== "auto";
  const hasRy = attrs.ry !== undefined && attrs.ry !== "auto";
  let rx = hasRx ? attr(attrs, "rx") : hasRy ? attr(attrs, "ry") : 0;
  let ry = hasRy ? attr(attrs, "ry") : rx;
  rx = Math.min(Math.max(rx, 0), w / 2);
  ry = Math.min(Math.max(ry, 0), h / 2);
  if (rx === 0 || ry === 0)
    return `M${pts([[x, y]])}H${num(x + w)}V${num(y + h)}H${num(x)}Z`;
  const kx = K * rx, ky = K * ry;
  const r = x + w, b = y + h;
  return [
    `M${pts([[x + rx, y]])}`,
    `H${num(r - rx)}`,
    `C${pts([[r - rx + kx, y], [r, y + ry - ky], [r, y + ry]]).join(" ")}`,
    `V${num(b - ry)}`,
    `C${pts([[r, b - ry + ky], [r - rx + kx, b], [r - rx, b]]).join(" ")}`,
    `H${num(x + rx)}`,
    `C${pts([[x + rx - kx, b], [x, b - ry + ky], [x, b - ry]]).join(" ")}`,
    `V${num(y + ry)}`,
    `C${pts([[x, y + ry - ky], [x + rx - kx, y], [x + rx, y]]).join(" ")}`,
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

// A path's first move is absolute even when written "m"; inside a joined path it would be taken
// from the previous shape's end, so it is written "M", and the pairs after it stay relative
// line-tos ("l").
function absoluteStart(d) {
  const m = /^\s*m\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*,?\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/.exec(d);
  if (!m) return d.trim();
  const rest = d.slice(m[0].length).trim().replace(/^,\s*/, "");
  const more = rest && !/^[A-Za-z]/.test(rest) ? "l" : "";
  return `M${m[1]} ${m[2]}${more}${rest}`;
}

export function shapePath(element, attrs) {
  switch (element) {
    case "path":
      return absoluteStart(attrs.d);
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
];

async function readIcons(modules) {
  const dir = path.join(modules, "lucide", "dist", "esm", "icons");
  const pkg = JSON.parse(fs.readFileSync(path.join(modules, "lucide", "package.json"), "utf8"));
  if (pkg.version !== VERSION) throw new Error(`lucide is ${pkg.version}, not ${VERSION}`);
  const tags = JSON.parse(fs.readFileSync(path.join(modules, "lucide-static", "tags.json"), "utf8"));
  const names = fs.readdirSync(dir).filter((f) => f.endsWith(".mjs")).map((f) => f.slice(0, -4)).sort();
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
  const rows = SAMPLES.map(([element, attrs]) =>
    `  ${JSON.stringify({ element, attrs, d: shapePath(element, attrs) })}`);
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
