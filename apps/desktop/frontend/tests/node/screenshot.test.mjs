import assert from "node:assert/strict";
import { test } from "node:test";
import {
  canvasPlan,
  dragBox,
  exportHeaders,
  readShotView,
  toCanvas,
  toPicture,
} from "../model/screenshot.js";
import { parseRoute, routeHash } from "../model/routes.js";

const view = (over = {}) => ({
  width: 200,
  height: 100,
  picture: { width: 200, height: 100 },
  doc: {
    version: 1,
    marks: [
      { id: "m1", kind: "rect", color: "#f00", width: 3, x1: 1, y1: 2, x2: 30, y2: 40 },
      { kind: "rect" },
    ],
    crop: null,
    backdrop: { preset: "none" },
    export: { format: "webp", quality: 80, lossless: false, optimize: true, scale: 2 },
  },
  can_undo: true,
  can_redo: false,
  ...over,
});

test("the program's view reads with its marks, crop and export settings", () => {
  const v = readShotView(view());
  assert.equal(v.marks.length, 1, "a mark without an id is left out");
  assert.deepEqual([v.marks[0].x2, v.marks[0].color], [30, "#f00"]);
  assert.deepEqual(v.exportSettings, {
    format: "webp",
    quality: 80,
    lossless: false,
    optimize: true,
    scale: 2,
  });
  assert.deepEqual([v.canUndo, v.canRedo, v.backdrop], [true, false, "none"]);
  const bare = readShotView({ doc: {}, picture: null });
  assert.equal(bare.picture, null);
  assert.deepEqual(bare.exportSettings, {
    format: "png",
    quality: 90,
    lossless: true,
    optimize: true,
    scale: 1,
  });
  assert.equal(canvasPlan(bare), null, "nothing is drawn before the size is known");
});

test("the picture fills the canvas at the export scale, and points go both ways", () => {
  const whole = canvasPlan(readShotView({ ...view(), width: 400, height: 200 }));
  assert.deepEqual([whole.width, whole.height, whole.scale, whole.x, whole.y], [400, 200, 2, 0, 0]);
  const cropped = canvasPlan(
    readShotView({
      ...view(),
      width: 50,
      height: 50,
      doc: { ...view().doc, crop: { x: 20, y: 10, w: 50, h: 50 } },
    }),
  );
  assert.deepEqual(toCanvas(cropped, 20, 10), [0, 0]);
  assert.deepEqual(toPicture(cropped, ...toCanvas(cropped, 33, 44)), [33, 44]);
  // On a plate (a canvas larger than the picture) the picture sits in its middle.
  const plate = canvasPlan(readShotView({ ...view(), width: 300, height: 150 }));
  assert.deepEqual([plate.scale, plate.x, plate.y], [1.5, 0, 0]);
  const tall = canvasPlan(readShotView({ ...view(), width: 200, height: 200 }));
  assert.deepEqual([tall.scale, tall.x, tall.y], [1, 0, 50]);
});

test("the export request says the source and the settings in visible ASCII", () => {
  const h = exportHeaders("/home/p/Pictures/Shot été 100%.png", {
    format: "jpeg",
    quality: 72.5,
    lossless: false,
    optimize: true,
    scale: 1,
  });
  assert.equal(h["x-source"], "%2Fhome%2Fp%2FPictures%2FShot%20%C3%A9t%C3%A9%20100%25.png");
  assert.ok(/^[\x20-\x7e]*$/.test(h["x-source"]));
  assert.deepEqual(
    [h["x-format"], h["x-quality"], h["x-lossless"], h["x-optimize"]],
    ["jpeg", "72.5", "0", "1"],
  );
  assert.notEqual(h["Content-Type"], "application/json", "the body is bytes, not a JSON call");
});

test("a click places a mark of a standard size; a drag keeps its corners", () => {
  assert.deepEqual(dragBox(10, 10, 12, 11), { x1: 10, y1: 10, x2: 90, y2: 60 });
  assert.deepEqual(dragBox(10, 10, 50, 5), { x1: 10, y1: 10, x2: 50, y2: 5 });
});

test("the editor's address names its picture", () => {
  const path = "/home/p/Pictures/Quillmont/Screenshots/Screenshot 2026-12-17 at 03.18.24 (Area).png";
  const hash = routeHash({ name: "screenshot", path });
  assert.deepEqual(parseRoute(hash), { name: "screenshot", path });
  assert.deepEqual(parseRoute("#/screenshot"), { name: "screenshot", path: null });
});

test("on a plate the picture goes where the program's layout puts it", () => {
  const v = readShotView({
    ...view(),
    width: 480,
    height: 240,
    output: {
      width: 480,
      height: 240,
      zoom: 1,
      canvas: { w: 240, h: 120 },
      picture: { x: 20, y: 10, w: 200, h: 100 },
    },
  });
  const plan = canvasPlan(v);
  // Export scale 2: canvas units twice over.
  assert.deepEqual([plan.x, plan.y, plan.scale], [40, 20, 2]);
  assert.deepEqual(toCanvas(plan, 0, 0), [40, 20]);
  assert.deepEqual(toCanvas(plan, 200, 100), [440, 220]);
  assert.equal(
    readShotView({ ...view(), output: { width: 1, height: 1, picture: { x: 0, y: 0, w: 0, h: 0 } } }).layout,
    null,
  );
});

test("a tilted plate's points come back to the picture through the tilt", () => {
  const tilted = readShotView({
    ...view(),
    width: 300,
    height: 200,
    doc: {
      ...view().doc,
      backdrop: {
        preset: "ocean",
        corners: 24,
        shadow: 60,
        tilt: { x: 12, y: -8 },
        device: { kind: "laptop", finish: "silver" },
      },
    },
    output: {
      width: 300,
      height: 200,
      zoom: 1,
      picture: { x: 60, y: 40, w: 180, h: 90 },
      screen: { x: 60, y: 40, w: 180, h: 90 },
      body: { x: 50, y: 30, w: 200, h: 120 },
    },
  });
  assert.deepEqual(tilted.plate, {
    corners: 24,
    shadow: 60,
    image: null,
    file: null,
    blur: 0,
    tilt: { x: 12, y: -8 },
    gradient: null,
    device: { kind: "laptop", finish: "silver" },
  });
  assert.deepEqual(tilted.layout.body, { x: 50, y: 30, w: 200, h: 120 });
  const plan = canvasPlan(tilted);
  // The tilt turns about the body's centre (canvas units at the export scale, 2): the centre
  // stays, a corner moves.
  assert.equal(plan.unit, 2);
  const [a, b, c, d, e, f] = plan.tilt;
  const seen = ([x, y]) => [a * x + c * y + e, b * x + d * y + f];
  assert.deepEqual(
    seen([300, 180]).map((v) => Math.round(v * 1e6) / 1e6),
    [300, 180],
  );
  assert.notDeepEqual(seen([120, 80]), [120, 80]);
  for (const [x, y] of [
    [0, 0],
    [123, 45],
    [200, 100],
  ]) {
    const back = toPicture(plan, ...seen(toCanvas(plan, x, y)));
    assert.ok(Math.abs(back[0] - x) < 1e-9 && Math.abs(back[1] - y) < 1e-9, `${x},${y} -> ${back}`);
  }
  // No tilt, or a zero one: no transform.
  assert.equal(
    canvasPlan(
      readShotView({
        ...view(),
        doc: { ...view().doc, backdrop: { preset: "ocean", tilt: { x: 0, y: 0 } } },
        output: { picture: { x: 0, y: 0, w: 200, h: 100 } },
      }),
    ).tilt,
    null,
  );
});

test("a background's pixel block reads its size, and a short block reads as none", async () => {
  const { readPixelBlock } = await import("../model/screenshot.js");
  const block = new ArrayBuffer(8 + 2 * 1 * 4);
  const dv = new DataView(block);
  dv.setUint32(0, 2, true);
  dv.setUint32(4, 1, true);
  new Uint8Array(block).set([1, 2, 3, 4, 5, 6, 7, 8], 8);
  const read = readPixelBlock(block);
  assert.deepEqual([read.width, read.height, [...read.rgba]], [2, 1, [1, 2, 3, 4, 5, 6, 7, 8]]);
  assert.equal(readPixelBlock(block.slice(0, 12)), null);
  assert.equal(readPixelBlock(new ArrayBuffer(4)), null);
});
