// What the media panel and the timeline draw for media items: a thumbnail per video or picture
// and a sound outline (one peak 0..255 per equal stretch of the file) per item with sound.

export interface Outline {
  peaks: number[];
  duration: number; // the media item's length, microseconds (0: unknown)
}

// The loudest peak (0..1) of the outline between two times of the file, in microseconds.
export function peakBetween(o: Outline, fromUs: number, toUs: number): number {
  const n = o.peaks.length;
  if (!n) return 0;
  // Without a length the outline spreads 100 peaks over each second.
  const per = o.duration > 0 ? n / o.duration : 100 / 1e6;
  const a = Math.max(0, Math.floor(Math.min(fromUs, toUs) * per));
  const b = Math.min(n, Math.max(a + 1, Math.ceil(Math.max(fromUs, toUs) * per)));
  let peak = 0;
  for (let i = a; i < b; i++) peak = Math.max(peak, o.peaks[i] ?? 0);
  return peak / 255;
}

// Points of a closed outline shape, mirrored around the middle line, one column per `step`
// pixels: [x, half height] pairs for a clip `width` pixels wide showing the file from `fromUs`
// at `pxPerSecond`.
export function outlineColumns(
  o: Outline,
  fromUs: number,
  width: number,
  pxPerSecond: number,
  step = 2,
): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  const usPerPx = 1e6 / pxPerSecond;
  for (let x = 0; x < width; x += step) {
    const t = fromUs + x * usPerPx;
    out.push([x, peakBetween(o, t, t + step * usPerPx)]);
  }
  return out;
}

// Paths of the files in a drop from the desktop (the file: addresses of its uri list).
export function droppedPaths(uriList: string): string[] {
  return uriList
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l.startsWith("file://"))
    .map((l) => decodeURIComponent(l.replace(/^file:\/\/[^/]*/, "")));
}
