// Shared by the built-in code layer pages: one canvas filling the layer, drawn afresh for each
// moment in window.qmSeek, and small helpers for values, easing and text.
const Q = (() => {
  const W = Math.max(1, Math.round(innerWidth)), H = Math.max(1, Math.round(innerHeight));
  const cv = document.createElement('canvas');
  cv.width = W;
  cv.height = H;
  cv.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh';
  document.body.appendChild(cv);
  const g = cv.getContext('2d');
  const clamp = (x, a = 0, b = 1) => Math.min(b, Math.max(a, x));
  const ease = (x) => 1 - Math.pow(1 - clamp(x), 3);
  const back = (x) => { const c = 1.70158, y = clamp(x) - 1; return 1 + (c + 1) * y * y * y + c * y * y; };
  const list = (s) => String(s ?? '').split(',').map((x) => x.trim()).filter((x) => x.length);
  const num = (s, d = 0) => { const x = parseFloat(String(s ?? '').replace(/[^0-9.eE+-]/g, '')); return Number.isFinite(x) ? x : d; };
  const nums = (s) => list(s).map((x) => num(x, 0));
  const colour = (s, d) => { const v = String(s ?? '').trim(); return /^#?([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(v) ? (v[0] === '#' ? v : '#' + v) : d; };
  const font = (px, weight = 700) => `${weight} ${Math.max(1, px)}px Inter, "DejaVu Sans", sans-serif`;
  // The largest size up to `px` at which `text` fits `width`.
  const fit = (text, width, px, weight = 700) => {
    g.font = font(px, weight);
    const w = g.measureText(text).width;
    return w > width ? px * width / w : px;
  };
  const text = (s, x, y, px, fill, align = 'center', weight = 700) => {
    g.font = font(px, weight);
    g.fillStyle = fill;
    g.textAlign = align;
    g.textBaseline = 'middle';
    g.fillText(s, x, y);
  };
  const box = (x, y, w, h, r, fill) => {
    r = Math.max(0, Math.min(r, w / 2, h / 2));
    g.beginPath();
    g.moveTo(x + r, y);
    g.arcTo(x + w, y, x + w, y + h, r);
    g.arcTo(x + w, y + h, x, y + h, r);
    g.arcTo(x, y + h, x, y, r);
    g.arcTo(x, y, x + w, y, r);
    g.closePath();
    g.fillStyle = fill;
    g.fill();
  };
  const money = (n, decimals = 0) => n.toLocaleString('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
  const run = (draw) => {
    window.qmSeek = (t) => {
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.globalAlpha = 1;
      g.clearRect(0, 0, W, H);
      draw(Math.max(0, t));
    };
  };
  return { cv, g, W, H, u: Math.min(W, H) / 100, D: num(V.duration, 5), clamp, ease, back, list, num, nums, colour, font, fit, text, box, money, run };
})();
