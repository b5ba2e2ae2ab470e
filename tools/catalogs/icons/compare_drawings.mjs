// Draws every icon twice with rsvg-convert, once from the source package's own shapes and once
// from the icon set's single path, and fails when any icon's two pictures differ by more than
// antialiasing: this checks the conversion against an outside renderer.
//
//   node compare_drawings.mjs <node_modules> <icons.json> <work folder>
//
// Pictures are read back as grey pixels by ffmpeg.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const CELL = 48; // px per icon: the 24-unit grid at twice its size
const COLUMNS = 40;
const ATTRS = 'fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';

function element([name, attrs]) {
  const a = Object.entries(attrs)
    .map(([k, v]) => `${k}="${v}"`)
    .join(" ");
  return `<${name} ${a}/>`;
}

function sheet(cells) {
  const rows = Math.ceil(cells.length / COLUMNS);
  const body = cells
    .map((inner, i) => {
      const x = (i % COLUMNS) * 24,
        y = Math.floor(i / COLUMNS) * 24;
      return `<g transform="translate(${x} ${y})">${inner}</g>`;
    })
    .join("\n");
  return {
    rows,
    svg:
      `<svg xmlns="http://www.w3.org/2000/svg" width="${COLUMNS * CELL}" height="${rows * CELL}" ` +
      `viewBox="0 0 ${COLUMNS * 24} ${rows * 24}"><rect width="100%" height="100%" fill="#fff"/>` +
      `<g ${ATTRS}>${body}</g></svg>`,
  };
}

function grey(svgFile, pngFile) {
  execFileSync("rsvg-convert", ["-o", pngFile, svgFile]);
  return execFileSync("ffmpeg", ["-v", "error", "-i", pngFile, "-f", "rawvideo", "-pix_fmt", "gray", "-"], {
    maxBuffer: 1 << 28,
  });
}

async function main() {
  const [modules, setFile, work] = process.argv.slice(2);
  fs.mkdirSync(work, { recursive: true });
  const set = JSON.parse(fs.readFileSync(setFile, "utf8"));
  const names = Object.keys(set.icons);
  const dir = path.join(modules, "lucide", "dist", "esm", "icons");
  const source = [],
    ours = [];
  for (const name of names) {
    const node = (await import(pathToFileURL(path.join(dir, `${name}.mjs`)).href)).default;
    source.push(node.map(element).join(""));
    ours.push(`<path d="${set.icons[name].d}"/>`);
  }
  const a = sheet(source),
    b = sheet(ours);
  fs.writeFileSync(path.join(work, "source.svg"), a.svg);
  fs.writeFileSync(path.join(work, "ours.svg"), b.svg);
  const pa = grey(path.join(work, "source.svg"), path.join(work, "source.png"));
  const pb = grey(path.join(work, "ours.svg"), path.join(work, "ours.png"));
  const width = COLUMNS * CELL;
  if (pa.length !== pb.length || pa.length !== width * a.rows * CELL)
    throw new Error(`pictures of different sizes: ${pa.length}, ${pb.length}`);

  // Per icon: pixels that differ by more than a quarter of the range; a path that went astray
  // moves whole strokes (dozens of pixels), antialiasing only touches edges lightly.
  let worst = { name: "", count: 0, max: 0 };
  const bad = [];
  names.forEach((name, i) => {
    const x0 = (i % COLUMNS) * CELL,
      y0 = Math.floor(i / COLUMNS) * CELL;
    let count = 0,
      max = 0;
    for (let y = y0; y < y0 + CELL; y++)
      for (let x = x0; x < x0 + CELL; x++) {
        const d = Math.abs(pa[y * width + x] - pb[y * width + x]);
        if (d > 64) count++;
        if (d > max) max = d;
      }
    if (count > worst.count) worst = { name, count, max };
    if (count > 24) bad.push(`${name} (${count} px differ, by up to ${max})`);
  });
  console.log(`${names.length} icons drawn both ways; most different: ${worst.name}, ${worst.count} px`);
  if (bad.length) {
    console.error(`drawn differently:\n  ${bad.join("\n  ")}`);
    process.exit(1);
  }
}

main().catch((e) => {
  console.error(`compare_drawings: ${e.message}`);
  process.exit(1);
});
