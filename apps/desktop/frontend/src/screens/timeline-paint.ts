// Drawing the timeline's two canvases: the one under (lanes, grid, the clips a drag leaves in
// place, the ruler) and the one over it (what a drag moves, the band, the playhead, the snap line).
import { outlineColumns } from "../model/media-pictures.js";
import { type ClipRow, formatTime, type LaneRow } from "../model/timeline.js";
import {
  type Drag,
  LANE_HEIGHT,
  laneTop,
  placeDuring,
  RULER_HEIGHT,
  rulerStep,
  timeAt,
  type View,
  xOf,
} from "../model/timeline-view.js";
import { outlines, thumbnailImages } from "./media-panel.js";

export const TRACK_COLOURS: Record<string, [string, string]> = {
  // fill, edge
  titles: ["#5d4aa8", "#9d88ff"],
  captions: ["#5d4aa8", "#9d88ff"],
  screen: ["#28607e", "#5cb3e0"],
  camera: ["#28607e", "#5cb3e0"],
  broll: ["#28607e", "#5cb3e0"],
  images: ["#845038", "#f0a36b"],
  shapes: ["#7d6a2c", "#e8cb62"],
  effects: ["#7a3d62", "#e57bb8"],
  microphone: ["#2b6a52", "#5fd3a0"],
  system_audio: ["#2b6a52", "#5fd3a0"],
  music: ["#2b6a52", "#5fd3a0"],
  sound_effects: ["#2b6a52", "#5fd3a0"],
  interaction_sounds: ["#2b6a52", "#5fd3a0"],
  group: ["#4b5366", "#a7b0c4"],
};

// Everything but what a drag moves: lanes, grid, the clips left in place (with a ghost where
// each dragged one was), the ruler and its markers. A drag draws this once and reuses it.
export function paintBase(
  g: CanvasRenderingContext2D,
  w: number,
  h: number,
  view: View,
  rows: LaneRow[],
  sel: ReadonlySet<string>,
  moving: ReadonlySet<string>,
  markers: number[],
) {
  g.fillStyle = "#15161a";
  g.fillRect(0, 0, w, h);
  const t0 = timeAt(view, 0);
  const t1 = timeAt(view, w);
  const step = rulerStep(view.pxPerSecond);
  const minor = step / 5;

  // Lanes: alternate shading, locked ones hatched dim.
  for (let i = 0; i < rows.length; i++) {
    const y = laneTop(view, i);
    if (y > h || y + LANE_HEIGHT < RULER_HEIGHT) continue;
    g.fillStyle = i % 2 ? "#17181d" : "#191a20";
    g.fillRect(0, y, w, LANE_HEIGHT);
    g.fillStyle = "#22252c";
    g.fillRect(0, y + LANE_HEIGHT - 1, w, 1);
  }
  // Grid lines under the clips.
  g.fillStyle = "#1f2127";
  for (let t = Math.floor(t0 / step) * step; t <= t1; t += step)
    g.fillRect(Math.round(xOf(view, t)), RULER_HEIGHT, 1, h);

  g.font = "12px Inter, Cantarell, 'DejaVu Sans', sans-serif";
  g.textBaseline = "middle";
  for (let i = 0; i < rows.length; i++) {
    const lane = rows[i];
    const y = laneTop(view, i);
    if (y > h || y + LANE_HEIGHT < RULER_HEIGHT) continue;
    for (const c of lane.clips) {
      if (c.start > t1 || c.start + c.duration < t0) continue;
      if (moving.has(c.id)) {
        // A ghost of where it was, so the person sees how far it went.
        g.strokeStyle = "rgba(255,255,255,0.18)";
        g.setLineDash([4, 3]);
        g.strokeRect(
          xOf(view, c.start) + 0.5,
          y + 3.5,
          Math.max(2, (c.duration / 1e6) * view.pxPerSecond) - 1,
          LANE_HEIGHT - 7,
        );
        g.setLineDash([]);
      } else {
        clipBox(
          g,
          view,
          lane,
          c.label,
          { lane: i, start: c.start, duration: c.duration },
          sel.has(c.id),
          false,
          h,
          c,
        );
      }
    }
  }

  // Ruler.
  g.fillStyle = "#111215";
  g.fillRect(0, 0, w, RULER_HEIGHT);
  g.fillStyle = "#2a2d35";
  g.fillRect(0, RULER_HEIGHT - 1, w, 1);
  g.fillStyle = "#3a3e48";
  for (let t = Math.floor(t0 / minor) * minor; t <= t1; t += minor)
    g.fillRect(Math.round(xOf(view, t)), RULER_HEIGHT - 5, 1, 4);
  g.fillStyle = "#8b909b";
  g.font = "10px Inter, Cantarell, 'DejaVu Sans', sans-serif";
  for (let t = Math.floor(t0 / step) * step; t <= t1; t += step) {
    const x = Math.round(xOf(view, t));
    g.fillRect(x, 6, 1, RULER_HEIGHT - 6);
    g.fillText(formatTime(t), x + 4, 11);
  }
  // Markers on the ruler.
  g.fillStyle = "#f2c46d";
  for (const m of markers) {
    const x = xOf(view, m);
    if (x < -6 || x > w + 6) continue;
    g.beginPath();
    g.moveTo(x - 4, RULER_HEIGHT - 9);
    g.lineTo(x + 4, RULER_HEIGHT - 9);
    g.lineTo(x, RULER_HEIGHT - 3);
    g.fill();
  }
}

// What changes from frame to frame: the dragged clips where the drag has them, the rubber
// band, the playhead and the snap line.
export function paintOver(
  g: CanvasRenderingContext2D,
  w: number,
  h: number,
  view: View,
  rows: LaneRow[],
  sel: ReadonlySet<string>,
  drag: Drag | null,
  band: { x0: number; y0: number; x1: number; y1: number } | null,
  head: number,
) {
  if (drag) {
    g.font = "12px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    g.textBaseline = "middle";
    const moving = new Set(drag.ids);
    for (let i = 0; i < rows.length; i++) {
      for (const c of rows[i].clips) {
        if (!moving.has(c.id)) continue;
        clipBox(g, view, rows[i], c.label, placeDuring(drag, c, i), sel.has(c.id), true, h, c);
      }
    }
  }
  if (band) {
    g.fillStyle = "rgba(138,164,255,0.12)";
    g.strokeStyle = "rgba(138,164,255,0.8)";
    const x = Math.min(band.x0, band.x1),
      y = Math.min(band.y0, band.y1);
    g.fillRect(x, y, Math.abs(band.x1 - band.x0), Math.abs(band.y1 - band.y0));
    g.strokeRect(x + 0.5, y + 0.5, Math.abs(band.x1 - band.x0), Math.abs(band.y1 - band.y0));
  }
  // Playhead: a line and a head on the ruler.
  const px = Math.round(xOf(view, head)) + 0.5;
  if (px >= -8 && px <= w + 8) {
    g.strokeStyle = "#ff5d5d";
    g.beginPath();
    g.moveTo(px, 0);
    g.lineTo(px, h);
    g.stroke();
    g.fillStyle = "#ff5d5d";
    g.beginPath();
    g.moveTo(px - 6, 0);
    g.lineTo(px + 6, 0);
    g.lineTo(px + 6, 10);
    g.lineTo(px, 16);
    g.lineTo(px - 6, 10);
    g.fill();
  }
  // The snap line goes over the playhead, so a snap to the playhead shows too.
  if (drag?.snapAt != null) {
    const x = Math.round(xOf(view, drag.snapAt)) + 0.5;
    g.strokeStyle = "#ffd35c";
    g.lineWidth = 1;
    g.setLineDash([5, 3]);
    g.beginPath();
    g.moveTo(x, RULER_HEIGHT);
    g.lineTo(x, h);
    g.stroke();
    g.setLineDash([]);
    g.fillStyle = "#ffd35c";
    g.beginPath();
    g.moveTo(x - 5, RULER_HEIGHT);
    g.lineTo(x + 5, RULER_HEIGHT);
    g.lineTo(x, RULER_HEIGHT + 6);
    g.fill();
  }
}

const KEY_COLOUR = "#ffd24a";

function groupHue(id: string): number {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (h * 31 + id.charCodeAt(i)) >>> 0;
  return h % 360;
}

function clipBox(
  g: CanvasRenderingContext2D,
  view: View,
  lane: LaneRow,
  label: string,
  p: { lane: number; start: number; duration: number },
  selected: boolean,
  dragged: boolean,
  h: number,
  clip?: ClipRow,
) {
  const y = laneTop(view, p.lane) + 3;
  if (y > h || y + LANE_HEIGHT < RULER_HEIGHT) return;
  const x = xOf(view, p.start);
  const wpx = Math.max(2, (p.duration / 1e6) * view.pxPerSecond);
  const [fill, edge] = TRACK_COLOURS[lane.track] ?? TRACK_COLOURS.group;
  const bh = LANE_HEIGHT - 7;
  g.globalAlpha = lane.hidden || lane.muted ? 0.45 : dragged ? 0.9 : 1;
  g.fillStyle = fill;
  g.fillRect(x, y, wpx, bh);
  if (clip?.mediaId) clipPictures(g, view, clip, x, y, wpx, bh);
  g.fillStyle = edge;
  g.fillRect(x, y, wpx, 2);
  if (wpx > 14) {
    // Trim handles.
    g.fillStyle = "rgba(0,0,0,0.22)";
    g.fillRect(x, y, 4, bh);
    g.fillRect(x + wpx - 4, y, 4, bh);
  }
  if (wpx > 24) {
    g.save();
    g.beginPath();
    g.rect(x + 6, y, wpx - 12, bh);
    g.clip();
    g.fillStyle = "#f1f2f6";
    g.font = "12px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    g.fillText(label, x + 8, y + bh / 2 - 3);
    const labelEnd = x + 8 + g.measureText(label).width;
    g.fillStyle = "rgba(255,255,255,0.55)";
    g.font = "10px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    const length = formatTime(p.duration);
    if (!clip?.keys) {
      g.fillText(length, x + 8, y + bh / 2 + 10);
    } else if (labelEnd + 12 + g.measureText(length).width < x + wpx - 6) {
      // The keys' diamonds take the lower line: the length goes after the label when it fits.
      g.textAlign = "right";
      g.fillText(length, x + wpx - 8, y + bh / 2 - 3);
      g.textAlign = "left";
    }
    g.restore();
  }
  if (clip?.transitionIn) {
    // The transition in: a wedge rising over its length from the clip's start, as the picture
    // comes in over the one before.
    const tw = Math.min(wpx, (clip.transitionIn.duration / 1e6) * view.pxPerSecond);
    if (tw >= 2) {
      g.fillStyle = "rgba(255,255,255,0.22)";
      g.beginPath();
      g.moveTo(x, y + bh);
      g.lineTo(x + tw, y);
      g.lineTo(x + tw, y + bh);
      g.closePath();
      g.fill();
      g.strokeStyle = "rgba(255,255,255,0.7)";
      g.lineWidth = 1;
      g.beginPath();
      g.moveTo(x, y + bh);
      g.lineTo(x + tw, y);
      g.stroke();
    }
  }
  if (clip?.effects && wpx > 22) {
    // Its clip effects: a badge in the top right corner.
    g.font = "bold 9px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    const text = clip.effects > 1 ? `fx ${clip.effects}` : "fx";
    const bw = g.measureText(text).width + 6;
    g.fillStyle = "rgba(229,123,184,0.95)";
    g.fillRect(x + wpx - bw - 3, y + 4, bw, 11);
    g.fillStyle = "#1a0c15";
    g.fillText(text, x + wpx - bw, y + 10);
  }
  if (clip?.group !== undefined) {
    // A group's layers share a band along the top, in the group's own hue.
    g.fillStyle = `hsl(${groupHue(clip.group)} 70% 62%)`;
    g.fillRect(x, y, wpx, 3);
  }
  if (clip?.keys) {
    // Keyframes as diamonds along the bottom, where they fall in the project's time.
    const ky = y + bh - 6;
    g.fillStyle = KEY_COLOUR;
    g.strokeStyle = "rgba(0,0,0,0.6)";
    g.lineWidth = 1;
    for (const t of clip.keys) {
      const kx = xOf(view, p.start + t);
      if (kx < x - 1 || kx > x + wpx + 1) continue;
      g.beginPath();
      g.moveTo(kx, ky - 4);
      g.lineTo(kx + 4, ky);
      g.lineTo(kx, ky + 4);
      g.lineTo(kx - 4, ky);
      g.closePath();
      g.fill();
      g.stroke();
    }
  }
  g.globalAlpha = 1;
  if (selected) {
    g.strokeStyle = "#ffffff";
    g.lineWidth = 2;
    g.strokeRect(x + 1, y + 1, wpx - 2, bh - 2);
    g.lineWidth = 1;
  }
  if (lane.locked) {
    g.fillStyle = "rgba(10,10,12,0.35)";
    g.fillRect(x, y, wpx, bh);
  }
}

// A media clip's thumbnail at its start (tiled along a long clip) and its sound outline along
// the bottom, following where the clip starts in its file and its speed.
function clipPictures(
  g: CanvasRenderingContext2D,
  view: View,
  clip: ClipRow,
  x: number,
  y: number,
  wpx: number,
  bh: number,
) {
  const id = clip.mediaId!;
  const img = thumbnailImages.get(id);
  const outline = outlines.value[id];
  g.save();
  g.beginPath();
  g.rect(x, y, wpx, bh);
  g.clip();
  if (img && img.naturalWidth > 0) {
    const tw = Math.max(8, Math.round((bh * img.naturalWidth) / img.naturalHeight));
    g.globalAlpha *= 0.85;
    for (let tx = x; tx < x + wpx; tx += tw) g.drawImage(img, tx, y, tw, bh);
    // The title stays readable over the picture.
    g.fillStyle = "rgba(10,12,16,0.45)";
    g.fillRect(x, y, wpx, bh);
  }
  if (outline) {
    const band = img ? bh * 0.4 : bh * 0.8;
    const mid = y + bh - band / 2 - 1;
    const speed = clip.speed ?? 1;
    const visible0 = Math.max(0, -x),
      visible1 = Math.min(wpx, g.canvas.width / (window.devicePixelRatio || 1) - x);
    const cols = outlineColumns(
      outline,
      (clip.sourceIn ?? 0) + (visible0 * 1e6 * speed) / view.pxPerSecond,
      Math.max(0, visible1 - visible0),
      view.pxPerSecond / speed,
      2,
    );
    g.fillStyle = "rgba(200,240,220,0.55)";
    for (const [cx, v] of cols) {
      const half = Math.max(0.5, v * (band / 2));
      g.fillRect(x + visible0 + cx, mid - half, 1.5, half * 2);
    }
  }
  g.restore();
}
