// Lays the dumped layouts out with the yoga flexbox engine and compares every box with the one
// our solver gave. Usage: node compare.mjs <dump program> <seeds per solver>
import { execFileSync } from "node:child_process";
import Yoga from "yoga-layout";

const [dump, count = "500"] = process.argv.slice(2);
const lines = execFileSync(dump, [count], { maxBuffer: 1 << 30 })
  .toString()
  .trim()
  .split("\n");

const config = Yoga.Config.create();
config.setPointScaleFactor(0);

const justify = {
  start: Yoga.JUSTIFY_FLEX_START,
  center: Yoga.JUSTIFY_CENTER,
  end: Yoga.JUSTIFY_FLEX_END,
  between: Yoga.JUSTIFY_SPACE_BETWEEN,
};
const align = { start: Yoga.ALIGN_FLEX_START, center: Yoga.ALIGN_CENTER, end: Yoga.ALIGN_FLEX_END };

// Builds the yoga node of one described node, remembering its kids for the walk back.
function build(desc, parentRow, nodes) {
  const n = Yoga.Node.create(config);
  n.kids = [];
  n.setFlexShrink(0);
  nodes.push([String(desc.id), n]);
  if (desc.width !== undefined) n.setWidth(desc.width);
  if (desc.height !== undefined) n.setHeight(desc.height);
  if (desc.grow) {
    n.setFlexGrow(1);
    n.setFlexBasis(0);
  }
  if (desc.stretch || desc.stretch_cross) n.setAlignSelf(Yoga.ALIGN_STRETCH);
  if (desc.children) {
    n.setFlexDirection(desc.row ? Yoga.FLEX_DIRECTION_ROW : Yoga.FLEX_DIRECTION_COLUMN);
    n.setFlexWrap(desc.wrap ? Yoga.WRAP_WRAP : Yoga.WRAP_NO_WRAP);
    n.setJustifyContent(justify[desc.justify]);
    n.setAlignItems(align[desc.align]);
    n.setAlignContent(Yoga.ALIGN_FLEX_START);
    n.setGap(Yoga.GUTTER_ALL, desc.gap);
    const [t, r, b, l] = desc.pad;
    n.setPadding(Yoga.EDGE_TOP, t);
    n.setPadding(Yoga.EDGE_RIGHT, r);
    n.setPadding(Yoga.EDGE_BOTTOM, b);
    n.setPadding(Yoga.EDGE_LEFT, l);
    desc.children.forEach((c, i) => {
      const kid = build(c, desc.row, nodes);
      n.kids.push(kid);
      n.insertChild(kid, i);
    });
  }
  return n;
}

// Yoga gives each box relative to its parent; the comparison wants them on the canvas.
function absolute(node, x, y, out) {
  const l = node.getComputedLayout();
  const ax = x + l.left,
    ay = y + l.top;
  out.set(node, [ax, ay, l.width, l.height]);
  for (const kid of node.kids) absolute(kid, ax, ay, out);
}

let passed = 0,
  failed = 0,
  largest = 0;
const counts = {};
let boxCount = 0;
for (const line of lines) {
  const c = JSON.parse(line);
  const nodes = [];
  const root = build(c.tree, false, nodes);
  root.calculateLayout(undefined, undefined, Yoga.DIRECTION_LTR);
  const boxes = new Map();
  absolute(root, 0, 0, boxes);
  const rootBox = boxes.get(root);
  let worst = 0,
    where = "";
  boxCount += nodes.length;
  for (const [id, n] of nodes) {
    const ours = c.boxes[id];
    const theirs = boxes.get(n).map((v, k) => (k < 2 ? v - rootBox[k] : v));
    if (!ours) {
      worst = Infinity;
      where = `${id} missing`;
      break;
    }
    for (let k = 0; k < 4; k++) {
      const d = Math.abs(ours[k] - theirs[k]);
      if (!(d <= worst)) {
        worst = d;
        where = `${id}: ours ${ours} yoga ${theirs}`;
      }
    }
  }
  root.freeRecursive();
  counts[c.solver] = (counts[c.solver] ?? 0) + 1;
  largest = Math.max(largest, worst);
  if (worst <= 0.01) passed++;
  else {
    failed++;
    if (failed <= 10) console.log(`${c.solver} seed ${c.seed}: off by ${worst} at ${where}`);
  }
}
console.log(`trees: ${JSON.stringify(counts)}, boxes: ${boxCount}, largest difference: ${largest} px`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
