// The screenshot editor: a picture with its marks drawn over it, a bar of tools that add a mark
// by dragging over the picture, undo and redo (one history with the agents' screenshot tools),
// and the export of the drawn picture beside the source. The page draws the exported picture
// itself, also when an agent asks for an export ("screenshot:export").
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invoke, invokeBytes, invokeRaw, onEvent } from "../bridge.js";
import type { CommandAnswers } from "../gen.js";
import { errorText } from "../model/errors.js";
import { isObject } from "../model/json.js";
import {
  type CanvasPlan,
  canvasPlan,
  dragBox,
  exportHeaders,
  readPixelBlock,
  readShotView,
  type ShotMark,
  type ShotTool,
  shotTools,
  type ShotView,
  toCanvas,
  toPicture,
} from "../model/screenshot.js";
import { attempt, showError } from "../store.js";
import "./screenshot-editor.css";

const plateColours: Record<string, string> = {
  graphite: "#2b2f36",
  berry: "#7a2a5a",
  sunset: "#e8734a",
  ocean: "#1f5f8b",
  gradient: "#5b4bd6",
};

async function loadPicture(path: string): Promise<ImageBitmap> {
  const bytes = await invokeBytes("screenshot_read", { path });
  return createImageBitmap(new Blob([bytes]));
}

// The plate's own picture, when it has one: a built-in background or a picture file.
async function loadPlatePicture(view: ShotView): Promise<ImageBitmap | null> {
  if (view.backdrop === "image" && view.plate.image) {
    const block = readPixelBlock(await invokeBytes("background_pixels", { id: view.plate.image, max: 4096 }));
    if (!block) return null;
    return createImageBitmap(new ImageData(block.rgba, block.width, block.height));
  }
  if (view.backdrop === "file" && view.plate.file) return loadPicture(view.plate.file);
  return null;
}

function drawMark(ctx: CanvasRenderingContext2D, plan: CanvasPlan, m: ShotMark, picture: ImageBitmap) {
  const [ax, ay] = toCanvas(plan, m.x1, m.y1);
  const [bx, by] = toCanvas(plan, m.x2, m.y2);
  const x = Math.min(ax, bx),
    y = Math.min(ay, by),
    w = Math.abs(bx - ax),
    h = Math.abs(by - ay);
  const line = Math.max(1, m.width * plan.scale);
  ctx.save();
  ctx.strokeStyle = m.color;
  ctx.fillStyle = m.color;
  ctx.lineWidth = line;
  ctx.lineJoin = "round";
  ctx.lineCap = "round";
  switch (m.kind) {
    case "rect":
      ctx.strokeRect(x, y, w, h);
      break;
    case "ellipse":
      ctx.beginPath();
      ctx.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
      ctx.stroke();
      break;
    case "highlight":
      ctx.globalAlpha = 0.35;
      ctx.fillRect(x, y, w, h);
      break;
    case "redact":
    case "blur": {
      const solid = m.kind === "redact" && (m.style ?? "solid") === "solid";
      if (solid) {
        ctx.fillStyle = "#000";
        ctx.fillRect(x, y, w, h);
      } else {
        // The picture under the box, blurred or in coarse blocks.
        ctx.beginPath();
        ctx.rect(x, y, w, h);
        ctx.clip();
        ctx.filter = `blur(${Math.max(4, line * 2)}px)`;
        ctx.drawImage(
          picture,
          plan.source.x,
          plan.source.y,
          plan.source.w,
          plan.source.h,
          plan.x,
          plan.y,
          plan.source.w * plan.scale,
          plan.source.h * plan.scale,
        );
      }
      break;
    }
    case "arrow": {
      const angle = Math.atan2(by - ay, bx - ax);
      const head = Math.max(10, line * 3);
      ctx.beginPath();
      ctx.moveTo(ax, ay);
      ctx.lineTo(bx - Math.cos(angle) * head * 0.6, by - Math.sin(angle) * head * 0.6);
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(bx, by);
      ctx.lineTo(bx - head * Math.cos(angle - 0.45), by - head * Math.sin(angle - 0.45));
      ctx.lineTo(bx - head * Math.cos(angle + 0.45), by - head * Math.sin(angle + 0.45));
      ctx.closePath();
      ctx.fill();
      break;
    }
    case "pen": {
      const pts = m.points ?? [];
      ctx.beginPath();
      pts.forEach(([px, py], i) => {
        const [cx, cy] = toCanvas(plan, px, py);
        if (i === 0) ctx.moveTo(cx, cy);
        else ctx.lineTo(cx, cy);
      });
      ctx.stroke();
      break;
    }
    case "step": {
      const r = Math.max(10, 14 * plan.scale);
      ctx.beginPath();
      ctx.arc(ax, ay, r, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = "#fff";
      ctx.font = `bold ${Math.round(r * 1.1)}px sans-serif`;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillText(String(m.n ?? 1), ax, ay + 1);
      break;
    }
    case "text":
      ctx.font = `bold ${Math.round(Math.max(12, m.width * 4 * plan.scale))}px sans-serif`;
      ctx.textBaseline = "top";
      ctx.fillText(m.text ?? "", ax, ay);
      break;
    default:
      // Spotlights and magnifiers: their box, so nothing placed goes unseen.
      ctx.setLineDash([6, 4]);
      ctx.strokeRect(x, y, w, h);
  }
  ctx.restore();
}

const finishColours: Record<string, string> = {
  dark: "#1c1c1f",
  silver: "#d7d9de",
  natural: "#c8c1b6",
  gold: "#e3cfae",
  blue: "#3c5878",
};

// The rounding of a device's body and screen, as shares of the body's width.
const deviceRounds: Record<string, [number, number]> = {
  phone: [0.13, 0.1],
  tablet: [0.06, 0.035],
  laptop: [0.025, 0.008],
  desktop: [0.015, 0.006],
  browser: [0.012, 0],
};

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  const k = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + k, y);
  ctx.arcTo(x + w, y, x + w, y + h, k);
  ctx.arcTo(x + w, y + h, x, y + h, k);
  ctx.arcTo(x, y + h, x, y, k);
  ctx.arcTo(x, y, x + w, y, k);
  ctx.closePath();
}

type Rect = { x: number; y: number; w: number; h: number };

// The device around the screen. The body box is the whole device: a laptop's lid stands on its
// base (the box's lower part), a monitor on its stand, a browser's bar runs above its page.
function drawDevice(
  ctx: CanvasRenderingContext2D,
  device: { kind: string; finish: string },
  body: Rect,
  screen: Rect,
  bodyRound: number,
  screenRound: number,
) {
  const finish = finishColours[device.finish] ?? finishColours.dark;
  const sw = screen.w;
  ctx.fillStyle = finish;
  if (device.kind === "laptop") {
    const bezel = 0.028 * sw;
    const lid = { x: screen.x - bezel, y: screen.y - bezel, w: sw + 2 * bezel, h: screen.h + 2 * bezel };
    roundedRect(ctx, lid.x, lid.y, lid.w, lid.h, 0.03 * lid.w);
    ctx.fill();
    // The base: a slab as wide as the device, its front edge a little darker.
    const baseH = 0.045 * sw,
      baseY = lid.y + lid.h;
    roundedRect(ctx, body.x, baseY, body.w, baseH, baseH / 2);
    ctx.fill();
    ctx.fillStyle = "rgba(0, 0, 0, 0.18)";
    ctx.fillRect(body.x + body.w * 0.42, baseY, body.w * 0.16, baseH * 0.35);
  } else if (device.kind === "desktop") {
    const bezel = 0.022 * sw;
    const monitor = {
      x: screen.x - bezel,
      y: screen.y - bezel,
      w: sw + 2 * bezel,
      h: screen.h + 2 * bezel + 0.04 * sw,
    };
    roundedRect(ctx, monitor.x, monitor.y, monitor.w, monitor.h, 0.015 * monitor.w);
    ctx.fill();
    const neckW = 0.12 * sw,
      footW = 0.3 * sw,
      bottom = body.y + body.h;
    ctx.fillRect(screen.x + sw / 2 - neckW / 2, monitor.y + monitor.h, neckW, bottom - monitor.y - monitor.h);
    roundedRect(ctx, screen.x + sw / 2 - footW / 2, bottom - 0.02 * sw, footW, 0.02 * sw, 0.01 * sw);
    ctx.fill();
  } else {
    roundedRect(ctx, body.x, body.y, body.w, body.h, bodyRound * body.w);
    ctx.fill();
    if (device.kind === "browser") {
      // The window's three buttons in its bar.
      const bar = screen.y - body.y,
        r = Math.max(1, bar * 0.16);
      ["#ff5f57", "#febc2e", "#28c840"].forEach((c, i) => {
        ctx.fillStyle = c;
        ctx.beginPath();
        ctx.arc(body.x + bar * (0.6 + 0.55 * i), body.y + bar / 2, r, 0, 2 * Math.PI);
        ctx.fill();
      });
    }
  }
  ctx.fillStyle = "#000";
  roundedRect(ctx, screen.x, screen.y, screen.w, screen.h, screenRound * body.w);
  ctx.fill();
}

function plateFill(
  ctx: CanvasRenderingContext2D,
  view: ShotView,
  w: number,
  h: number,
): string | CanvasGradient {
  const g = view.plate.gradient;
  if (view.backdrop === "gradient" && g) {
    // The angle turns clockwise from the top, as CSS gradients do.
    const t = ((g.angle - 90) * Math.PI) / 180,
      r = (Math.abs(w * Math.cos(t)) + Math.abs(h * Math.sin(t))) / 2;
    const fill = ctx.createLinearGradient(
      w / 2 - Math.cos(t) * r,
      h / 2 - Math.sin(t) * r,
      w / 2 + Math.cos(t) * r,
      h / 2 + Math.sin(t) * r,
    );
    fill.addColorStop(0, g.from);
    fill.addColorStop(1, g.to);
    return fill;
  }
  return view.color ?? plateColours[view.backdrop] ?? "#2b2f36";
}

// The picture as it exports: the plate; through the tilt, the shadow, the device's body and
// screen and the shown part of the picture with its rounded corners; and every mark.
export function drawShot(
  canvas: HTMLCanvasElement,
  picture: ImageBitmap,
  view: ShotView,
  draft: ShotMark | null = null,
  platePicture: ImageBitmap | null = null,
): CanvasPlan | null {
  const plan = canvasPlan(view);
  const ctx = canvas.getContext("2d");
  if (!plan || !ctx) return null;
  canvas.width = plan.width;
  canvas.height = plan.height;
  ctx.clearRect(0, 0, plan.width, plan.height);
  const onPlate = view.backdrop !== "none";
  if (onPlate) {
    ctx.fillStyle = plateFill(ctx, view, plan.width, plan.height);
    ctx.fillRect(0, 0, plan.width, plan.height);
    if (platePicture) {
      // Covering the canvas, blurred as asked (in canvas units), its edges kept inside.
      const cover = Math.max(plan.width / platePicture.width, plan.height / platePicture.height);
      const w = platePicture.width * cover,
        h = platePicture.height * cover;
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, plan.width, plan.height);
      ctx.clip();
      const blur = view.plate.blur * plan.unit;
      if (blur > 0) ctx.filter = `blur(${blur}px)`;
      const grow = blur * 2;
      ctx.drawImage(
        platePicture,
        (plan.width - w) / 2 - grow,
        (plan.height - h) / 2 - grow,
        w + 2 * grow,
        h + 2 * grow,
      );
      ctx.restore();
    }
  }
  ctx.save();
  if (plan.tilt) ctx.transform(...plan.tilt);
  const k = plan.unit;
  const shown = { x: plan.x, y: plan.y, w: plan.source.w * plan.scale, h: plan.source.h * plan.scale };
  const layout = view.layout;
  const device = view.plate.device;
  const body =
    device && layout?.body
      ? { x: layout.body.x * k, y: layout.body.y * k, w: layout.body.w * k, h: layout.body.h * k }
      : null;
  const screen =
    device && layout?.screen
      ? { x: layout.screen.x * k, y: layout.screen.y * k, w: layout.screen.w * k, h: layout.screen.h * k }
      : null;
  const [bodyRound, screenRound] = deviceRounds[device?.kind ?? ""] ?? [0.05, 0.02];
  // What the shadow falls from: the device (a laptop's or monitor's screen part), else the
  // picture with its corners.
  const framed =
    device && body && screen && (device.kind === "laptop" || device.kind === "desktop")
      ? {
          x: body.x + (body.w - screen.w * 1.06) / 2,
          y: screen.y - screen.w * 0.03,
          w: screen.w * 1.06,
          h: screen.h + screen.w * 0.1,
        }
      : body;
  const outline = framed ?? shown;
  const outlineRound = framed ? bodyRound * framed.w : onPlate ? view.plate.corners * k : 0;
  if (onPlate && view.plate.shadow > 0) {
    ctx.save();
    const reach = (view.plate.shadow / 100) * Math.min(outline.w, outline.h);
    ctx.shadowColor = `rgba(0, 0, 0, ${0.25 + (0.35 * view.plate.shadow) / 100})`;
    ctx.shadowBlur = reach * 0.12;
    ctx.shadowOffsetY = reach * 0.04;
    ctx.fillStyle = framed ? (finishColours[device!.finish] ?? finishColours.dark) : "#000";
    roundedRect(ctx, outline.x, outline.y, outline.w, outline.h, outlineRound);
    ctx.fill();
    ctx.restore();
  }
  if (body && screen) drawDevice(ctx, device!, body, screen, bodyRound, screenRound);
  ctx.save();
  // The picture keeps inside its screen (a device) or its own rounded corners (a plate).
  if (screen) roundedRect(ctx, screen.x, screen.y, screen.w, screen.h, screenRound * (body?.w ?? 0));
  else roundedRect(ctx, shown.x, shown.y, shown.w, shown.h, onPlate ? view.plate.corners * k : 0);
  ctx.clip();
  ctx.drawImage(
    picture,
    plan.source.x,
    plan.source.y,
    plan.source.w,
    plan.source.h,
    shown.x,
    shown.y,
    shown.w,
    shown.h,
  );
  ctx.restore();
  for (const m of view.marks) drawMark(ctx, plan, m, picture);
  if (draft) drawMark(ctx, plan, draft, picture);
  ctx.restore();
  return plan;
}

// Draws the picture with its edits and hands the PNG to the program, which writes it beside the
// source in the document's export format; the written file's entry.
export async function exportShot(path: string): Promise<CommandAnswers["screenshot_export"]> {
  const view = readShotView(await invoke("screenshot_open", { path }));
  const picture = await loadPicture(path);
  const plate = await loadPlatePicture(view);
  const canvas = document.createElement("canvas");
  if (!drawShot(canvas, picture, view, null, plate)) throw new Error("the picture's size isn't known");
  const png = await new Promise<Blob>((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("the picture couldn't be drawn"))), "image/png"),
  );
  return await invokeRaw(
    "screenshot_export",
    await png.arrayBuffer(),
    exportHeaders(path, view.exportSettings),
  );
}

// The main window answers the program's export requests (an agent's screenshot_export).
export function followScreenshotExports(): () => void {
  return onEvent("screenshot:export", (p) => {
    if (!isObject(p)) return;
    const { id, path } = p;
    if (typeof id !== "number" || typeof path !== "string") return;
    exportShot(path)
      .then(
        (file) => invoke("screenshot_export_done", { id, file }),
        (e) => invoke("screenshot_export_done", { id, error: errorText(e) }),
      )
      .catch(() => undefined);
  });
}

export function ScreenshotEditor({ path }: { path: string }) {
  const view = useSignal<ShotView | null>(null);
  const picture = useSignal<ImageBitmap | null>(null);
  const platePicture = useSignal<ImageBitmap | null>(null);
  const plateKey = useRef("");
  const tool = useSignal<ShotTool>("rect");
  const draft = useSignal<ShotMark | null>(null);
  const note = useSignal("");
  const canvas = useRef<HTMLCanvasElement>(null);
  const plan = useRef<CanvasPlan | null>(null);
  const start = useRef<[number, number] | null>(null);

  const reload = async () => {
    try {
      view.value = readShotView(await invoke("screenshot_open", { path }));
    } catch (e) {
      showError(e);
    }
  };
  useEffect(() => {
    void reload();
    loadPicture(path).then((p) => (picture.value = p), showError);
    return onEvent("screenshot:changed", (p) => {
      if (p === path) void reload();
    });
  }, [path]);
  // The plate's own picture follows the view's choice of it.
  useEffect(() => {
    const v = view.value;
    const key = v ? `${v.backdrop}|${v.plate.image ?? ""}|${v.plate.file ?? ""}` : "";
    if (!v || key === plateKey.current) return;
    plateKey.current = key;
    loadPlatePicture(v).then(
      (p) => {
        if (plateKey.current === key) platePicture.value = p;
      },
      (e) => {
        platePicture.value = null;
        showError(e);
      },
    );
  }, [view.value]);
  useEffect(() => {
    if (canvas.current && picture.value && view.value)
      plan.current = drawShot(canvas.current, picture.value, view.value, draft.value, platePicture.value);
  }, [view.value, picture.value, draft.value, platePicture.value]);

  const pointAt = (e: PointerEvent): [number, number] | null => {
    const c = canvas.current;
    if (!c || !plan.current) return null;
    const r = c.getBoundingClientRect();
    const sx = c.width / r.width,
      sy = c.height / r.height;
    return toPicture(plan.current, (e.clientX - r.left) * sx, (e.clientY - r.top) * sy);
  };
  const markOf = (a: [number, number], b: [number, number]): ShotMark => {
    const box =
      tool.value === "step" ? { x1: b[0], y1: b[1], x2: b[0], y2: b[1] } : dragBox(a[0], a[1], b[0], b[1]);
    return { id: "draft", kind: tool.value, color: "#ff3b30", width: 4, ...box, n: 1 };
  };
  const down = (e: PointerEvent) => {
    const p = pointAt(e);
    if (!p) return;
    start.current = p;
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
  };
  const move = (e: PointerEvent) => {
    const p = pointAt(e);
    if (start.current && p) draft.value = markOf(start.current, p);
  };
  const up = async (e: PointerEvent) => {
    const from = start.current;
    const p = pointAt(e) ?? from;
    start.current = null;
    draft.value = null;
    if (!from || !p) return;
    const m = markOf(from, p);
    const args: Record<string, unknown> = { kind: m.kind, x1: Math.round(m.x1), y1: Math.round(m.y1) };
    if (m.kind !== "step") Object.assign(args, { x2: Math.round(m.x2), y2: Math.round(m.y2) });
    const label = shotTools.find((t) => t.kind === m.kind)?.step ?? "Add mark";
    const r = await attempt("screenshot_command", {
      path,
      label,
      calls: [{ command: "screenshot_mark_add", args }],
    });
    if (r?.state) view.value = readShotView(r.state);
  };
  const history = async (redo: boolean) => {
    const r = await attempt("screenshot_history", { path, redo });
    if (r?.state) view.value = readShotView(r.state);
  };
  const save = async () => {
    note.value = "Exporting…";
    try {
      const file = await exportShot(path);
      note.value = `Saved ${file.name}`;
    } catch (e) {
      note.value = "";
      showError(e);
    }
  };

  const v = view.value;
  return (
    <section class="shot-editor" data-testid="screenshot-editor">
      <header class="shot-bar">
        <strong class="shot-name" title={path}>
          {path.split("/").pop()}
        </strong>
        <div class="shot-tools" role="toolbar" aria-label="Marks">
          {shotTools.map((t) => (
            <button
              type="button"
              key={t.kind}
              class={`small ${tool.value === t.kind ? "on" : ""}`}
              aria-pressed={tool.value === t.kind}
              data-testid={`shot-tool-${t.kind}`}
              onClick={() => (tool.value = t.kind)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <button
          type="button"
          class="small"
          data-testid="shot-undo"
          disabled={!v?.canUndo}
          onClick={() => void history(false)}
        >
          Undo
        </button>
        <button
          type="button"
          class="small"
          data-testid="shot-redo"
          disabled={!v?.canRedo}
          onClick={() => void history(true)}
        >
          Redo
        </button>
        <button
          type="button"
          class="primary small"
          data-testid="shot-export"
          disabled={!v}
          onClick={() => void save()}
        >
          Export
        </button>
        <span class="muted" data-testid="shot-note" aria-live="polite">
          {note.value}
        </span>
      </header>
      <div class="shot-stage">
        <canvas
          ref={canvas}
          data-testid="shot-canvas"
          data-marks={v?.marks.length ?? 0}
          onPointerDown={down}
          onPointerMove={move}
          onPointerUp={(e) => void up(e)}
        />
      </div>
      <p class="muted shot-count" data-testid="shot-marks">
        {v ? `${v.marks.length} mark${v.marks.length === 1 ? "" : "s"}` : "Opening…"}
      </p>
    </section>
  );
}
