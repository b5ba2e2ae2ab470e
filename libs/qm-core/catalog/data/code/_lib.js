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
  const u = Math.min(W, H) / 100;
  const clamp = (x, a = 0, b = 1) => Math.min(b, Math.max(a, x));
  const ease = (x) => 1 - Math.pow(1 - clamp(x), 3);
  const back = (x) => { const c = 1.70158, y = clamp(x) - 1; return 1 + (c + 1) * y * y * y + c * y * y; };
  const list = (s) => String(s ?? '').split(',').map((x) => x.trim()).filter((x) => x.length);
  const num = (s, d = 0) => { const x = parseFloat(String(s ?? '').replace(/[^0-9.eE+-]/g, '')); return Number.isFinite(x) ? x : d; };
  const nums = (s) => list(s).map((x) => num(x, 0));
  const colour = (s, d) => { const v = String(s ?? '').trim(); return /^#?([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(v) ? (v[0] === '#' ? v : '#' + v) : d; };
  const font = (px, weight = 700, family = 'Inter, "DejaVu Sans", sans-serif') => `${weight} ${Math.max(1, px)}px ${family}`;
  // The largest size up to `px` at which `text` fits `width`.
  const fit = (text, width, px, weight = 700, family = undefined) => {
    g.font = font(px, weight, family);
    const w = g.measureText(text).width;
    return w > width ? px * width / w : px;
  };
  const text = (s, x, y, px, fill, align = 'center', weight = 700, family = undefined) => {
    g.font = font(px, weight, family);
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
  // The arrow pointer, its tip at (x, y), `s` a twelfth of its height.
  const pointer = (x, y, s, fill = '#ffffff', edge = '#111318') => {
    g.beginPath(); g.moveTo(x, y); g.lineTo(x, y + 12 * s); g.lineTo(x + 3.2 * s, y + 9 * s); g.lineTo(x + 8.5 * s, y + 8.5 * s); g.closePath();
    g.fillStyle = fill; g.fill(); g.lineWidth = s * 0.6; g.strokeStyle = edge; g.stroke();
  };
  // A click's ring at (x, y), `age` seconds after it, gone after 0.4 s.
  const click = (x, y, age, colour) => {
    if (age < 0 || age >= 0.4) return;
    g.save(); g.globalAlpha *= 1 - age / 0.4; g.strokeStyle = colour; g.lineWidth = u * 0.65;
    g.beginPath(); g.arc(x, y, u * (1.8 + age * 20), 0, Math.PI * 2); g.stroke(); g.restore();
  };
  // A person's pointer in their colour with their name on a tag below it.
  const named = (x, y, name, colour) => {
    const s = u * 1.1, px = u * 4.8;
    pointer(x, y, s, colour, '#ffffff');
    g.font = font(px, 700);
    const tw = g.measureText(name).width + px * 0.8;
    box(x + s * 7, y + s * 10.5, tw, px * 1.4, px * 0.5, colour);
    text(name, x + s * 7 + tw / 2, y + s * 10.5 + px * 0.7, px, '#ffffff', 'center', 700);
  };
  // The music's beats and bars at the layer's times ("beats", "bars"), or without them beats at
  // the tempo "bpm" (`bpm` when that is missing) with a bar every four.
  const beats = (bpm) => {
    const given = nums(V.beats), bars = nums(V.bars);
    const tempo = Math.max(30, Math.min(240, num(V.bpm, bpm)));
    const at = given.length ? given : Array.from({ length: Math.ceil(num(V.duration, 5) * tempo / 60) + 1 }, (_, i) => i * 60 / tempo);
    return at.map((b, i) => ({ at: b, strong: bars.length ? bars.some((x) => Math.abs(x - b) < 0.03) : i % 4 === 0 }));
  };
  // A picture value as the page may load it: a copy in the code cache's pictures is read from the
  // page's own "code/pictures/" address.
  const picture = (v) => { const m = String(v).match(/code[\/\\]pictures[\/\\]([A-Za-z0-9._-]+)$/); return m ? 'code/pictures/' + m[1] : String(v); };
  // The pictures of a list value, loaded; a picture that can't be read fails the frame.
  const pictures = (v) => Promise.all(list(v).map((src) => new Promise((ok, bad) => {
    const im = new Image();
    im.onload = () => ok(im);
    im.onerror = () => bad(new Error("the picture couldn't be read: " + src));
    im.src = picture(src);
  })));
  // The picture drawn to cover the box (x, y, w, h), cut to its middle.
  const cover = (im, x, y, w, h) => {
    const k = Math.max(w / im.naturalWidth, h / im.naturalHeight), sw = w / k, sh = h / k;
    g.drawImage(im, (im.naturalWidth - sw) / 2, (im.naturalHeight - sh) / 2, sw, sh, x, y, w, h);
  };
  // A colour of a small fixed palette, for drawings that stand in for pictures.
  const tint = (i) => ['#7c5cff', '#ff7a45', '#36d1ff', '#2ed47a', '#ffc53d', '#ff4d8d'][((i % 6) + 6) % 6];
  // Seconds as a clock shows them: "m:ss", or "h:mm:ss" from an hour on.
  const clock = (s) => {
    const n = Math.max(0, Math.floor(s)), h = Math.floor(n / 3600), m = Math.floor(n / 60) % 60, x = String(n % 60).padStart(2, '0');
    return h ? `${h}:${String(m).padStart(2, '0')}:${x}` : `${m}:${x}`;
  };
  // A time value ("90", "1:30", "1:02:03") in seconds.
  const seconds = (v, d = 0) => {
    const parts = String(v ?? '').trim().split(':');
    if (!parts[0].length) return d;
    let s = 0;
    for (const p of parts) { const x = parseFloat(p); if (!Number.isFinite(x)) return d; s = s * 60 + x; }
    return s;
  };
  // The three.js pages' renderer: see-through, filling the layer, its drawing kept for the frame
  // read-back, in place of the 2D canvas (which is hidden, so that one canvas shows).
  const webgl = (THREE) => {
    cv.style.display = 'none';
    const renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, preserveDrawingBuffer: true });
    renderer.setPixelRatio(1);
    renderer.setSize(W, H, false);
    renderer.setClearColor(0x000000, 0);
    renderer.domElement.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh';
    document.body.appendChild(renderer.domElement);
    return renderer;
  };
  // A device mockup in 3D (the three.js pages): a rounded metal body whose screen shows the
  // `screen` picture, or a small app drawn in the accent, turning in to face the camera and
  // floating after. `shape`: body [w, h, depth, radius] and screen [w, h] in units, and `stand`
  // (a monitor's), `keys` (a laptop's base, its lid opening) or `notch` (a phone's).
  const device = (THREE, RoundedBox, studio, shape) => {
    const renderer = webgl(THREE);
    const scene = new THREE.Scene();
    scene.environment = studio(renderer, 0xffffff);
    scene.add(new THREE.AmbientLight(0xffffff, 0.5));
    const key = new THREE.DirectionalLight(0xffffff, 1.2);
    key.position.set(-3, 4, 6);
    scene.add(key);
    const camera = new THREE.PerspectiveCamera(30, W / H, 0.1, 100);
    camera.position.set(0, 0, 9);
    const [bw, bh, bd, br] = shape.body, [sw, sh] = shape.screen;
    const tall = bh + (shape.stand ? 0.9 : 0) + (shape.keys ? 0.5 : 0), wide = shape.keys ? Math.max(bw, bw * 1.04) : bw;
    const view = 2 * Math.tan((camera.fov / 2) * Math.PI / 180) * camera.position.z;
    const fitted = Math.min(view * 0.8 / tall, view * (W / H) * 0.8 / wide);
    const metal = new THREE.MeshPhysicalMaterial({ color: colour(V.color, '#2a2d36').slice(0, 7), metalness: 0.7, roughness: 0.3, clearcoat: 1 });
    const whole = new THREE.Group(), lid = new THREE.Group();
    whole.add(lid);
    scene.add(whole);
    lid.add(new THREE.Mesh(new RoundedBox(bw, bh, bd, 4, br), metal));
    const face = document.createElement('canvas');
    face.width = Math.round(1024 * Math.min(1, sw / sh));
    face.height = Math.round(1024 * Math.min(1, sh / sw));
    const texture = new THREE.CanvasTexture(face);
    texture.colorSpace = THREE.SRGBColorSpace;
    const glass = new THREE.Mesh(new THREE.PlaneGeometry(sw, sh), new THREE.MeshBasicMaterial({ map: texture }));
    glass.position.z = bd / 2 + 0.002;
    lid.add(glass);
    if (shape.notch) {
      const notch = new THREE.Mesh(new RoundedBox(sw * 0.3, sh * 0.035, 0.01, 2, sh * 0.017), new THREE.MeshBasicMaterial({ color: 0x000000 }));
      notch.position.set(0, sh / 2 - sh * 0.035, bd / 2 + 0.006);
      lid.add(notch);
    }
    if (shape.stand) {
      const neck = new THREE.Mesh(new RoundedBox(bw * 0.12, 0.8, 0.1, 2, 0.03), metal);
      neck.position.set(0, -bh / 2 - 0.35, -0.1);
      const foot = new THREE.Mesh(new RoundedBox(bw * 0.34, 0.06, 0.7, 2, 0.03), metal);
      foot.position.set(0, -bh / 2 - 0.75, 0.05);
      whole.add(neck, foot);
    }
    let base = null;
    if (shape.keys) {
      // The lid turns about its lower edge, which sits on the base's back edge.
      lid.children.forEach((m) => { m.position.y += bh / 2; });
      lid.position.set(0, -bh / 2, -bw * 0.32);
      base = new THREE.Mesh(new RoundedBox(bw * 1.04, 0.07, bw * 0.64, 3, 0.03), metal);
      base.position.set(0, -bh / 2 - 0.035, 0);
      whole.add(base);
      const pad = new THREE.Mesh(new THREE.PlaneGeometry(bw * 0.3, bw * 0.18), new THREE.MeshBasicMaterial({ color: 0x000000, transparent: true, opacity: 0.25 }));
      pad.rotation.x = -Math.PI / 2;
      pad.position.set(0, -bh / 2 + 0.001, bw * 0.16);
      whole.add(pad);
    }
    const accent = colour(V.accent, '#7c5cff'), title = String(V.title || '');
    let shot = null;
    const screen = String(V.screen || '').trim();
    // A video on the screen comes as the program's decoded frames, one picture a frame.
    const reel = (window.qmScreenFrames || {})[screen.split(/[\/\\]/).pop()];
    const frameAt = (t) => reel.frames[Math.min(reel.frames.length - 1, Math.max(0, Math.round(t * reel.fps)))];
    let held = null;  // the last frame's picture: a held frame isn't loaded again
    const load = (src) => {
      if (!held || held.src !== src) held = { src, im: pictures(src).then((ims) => ims[0]) };
      return held.im;
    };
    // A video the program couldn't decode leaves the screen to the small app.
    const video = /\.(mp4|mov|m4v|webm)$/i.test(screen);
    window.qmFit = reel ? load(frameAt(0)).then((im) => { shot = im; })
      : screen && !video ? pictures(screen).then((ims) => { shot = ims[0]; }) : null;
    const paint = (t) => {
      const c = face.getContext('2d'), fw = face.width, fh = face.height, k = Math.min(fw, fh) / 100;
      if (shot) {
        const s = Math.max(fw / shot.naturalWidth, fh / shot.naturalHeight), w = fw / s, h = fh / s;
        c.drawImage(shot, (shot.naturalWidth - w) / 2, (shot.naturalHeight - h) / 2, w, h, 0, 0, fw, fh);
      } else {
        const sky = c.createLinearGradient(0, 0, fw, fh);
        sky.addColorStop(0, '#14161f'); sky.addColorStop(1, '#23263a');
        c.fillStyle = sky; c.fillRect(0, 0, fw, fh);
        c.fillStyle = accent; c.fillRect(0, 0, fw, k * 9);
        c.fillStyle = '#ffffff'; c.textBaseline = 'middle'; c.textAlign = 'left';
        let px = k * 10;
        c.font = `800 ${px}px "QM Inter", Inter, "DejaVu Sans", sans-serif`;
        const room = fw - k * 16;
        if (c.measureText(title).width > room) px *= room / c.measureText(title).width;
        c.font = `800 ${px}px "QM Inter", Inter, "DejaVu Sans", sans-serif`;
        c.fillText(title, k * 8, k * 22);
        // Bars that grow in turn, so that the screen is alive while the device rests.
        const n = 5, gap = (fw - k * 16) / n;
        for (let i = 0; i < n; ++i) {
          const grow = ease((t - 0.4 - i * 0.15) / 0.8), bar = (0.3 + 0.6 * ((i * 37) % 10) / 10) * (fh - k * 45) * grow;
          c.fillStyle = i === 2 ? accent : '#ffffff33';
          c.fillRect(k * 8 + i * gap + gap * 0.15, fh - k * 8 - bar, gap * 0.7, bar);
        }
      }
      texture.needsUpdate = true;
    };
    window.qmSeek = async (t) => {
      if (reel) shot = await load(frameAt(t));
      paint(t);
      const k = ease(t / 1.4);
      whole.rotation.y = (1 - k) * -1.1 + Math.sin(t * 1.2) * 0.12 * k;
      whole.rotation.x = (1 - k) * 0.3 + (shape.keys ? 0.35 : 0) + Math.sin(t * 0.9 + 1) * 0.04 * k;
      whole.position.y = (1 - k) * -0.5 + Math.sin(t * 1.1) * 0.05 * k + (shape.stand ? 0.45 : 0) + (shape.keys ? 0.2 : 0);
      if (shape.keys) lid.rotation.x = (1 - ease((t - 0.3) / 1.2)) * 1.5 - 0.18;
      whole.scale.setScalar(fitted * (0.7 + 0.3 * k));
      renderer.render(scene, camera);
    };
  };
  // The `screen` value of the 2D mockups: a picture, or a video as the program's decoded frames
  // (one picture a frame). `ready` loads the first; `at(t)` gives the picture of a moment, none
  // when there is nothing to show (the page draws its own small app).
  const screen = () => {
    const v = String(V.screen || '').trim();
    const reel = (window.qmScreenFrames || {})[v.split(/[\/\\]/).pop()];
    const video = /\.(mp4|mov|m4v|webm)$/i.test(v);
    let held = null, still = null;
    const load = (src) => {
      if (!held || held.src !== src) held = { src, im: pictures(src).then((ims) => ims[0]) };
      return held.im;
    };
    const frameAt = (t) => reel.frames[Math.min(reel.frames.length - 1, Math.max(0, Math.round(t * reel.fps)))];
    return {
      ready: reel ? load(frameAt(0)) : v && !video ? pictures(v).then((ims) => { still = ims[0]; }) : null,
      at: async (t) => (reel ? load(frameAt(t)) : still),
    };
  };
  // The overlays across a cut: the cut's moment (the middle of the layer) and the time the overlay
  // takes on each side of it ("speed", `d` seconds when missing), at most half the layer.
  const cut = (d) => {
    const length = num(V.duration, 5);
    return { mid: length / 2, span: Math.max(0.3, Math.min(length / 2, num(V.speed, d))) };
  };
  // The list value "colors" as colours (one that can't be read takes a palette colour), or `d`.
  const colours = (d) => {
    const c = list(V.colors).map((x, i) => colour(x, tint(i)));
    return c.length ? c : d;
  };
  // `run` for the 2D mockups: each moment drawn with the `screen` picture of that moment.
  const runScreen = (draw) => {
    const shown = screen();
    window.qmFit = shown.ready;
    window.qmSeek = async (t) => {
      const shot = await shown.at(Math.max(0, t));
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.globalAlpha = 1;
      g.clearRect(0, 0, W, H);
      draw(Math.max(0, t), shot);
    };
  };
  // The small app a mockup's screen shows without a picture: a bar in the accent, a title and
  // bars growing in turn, in the box (x, y, w, h).
  const app = (t, x, y, w, h, accent, title) => {
    const k = Math.min(w, h) / 100;
    const sky = g.createLinearGradient(x, y, x + w, y + h);
    sky.addColorStop(0, '#14161f'); sky.addColorStop(1, '#23263a');
    g.fillStyle = sky; g.fillRect(x, y, w, h);
    g.fillStyle = accent; g.fillRect(x, y, w, k * 9);
    text(title, x + k * 8, y + k * 22, fit(title, w - k * 16, k * 10, 800), '#ffffff', 'left', 800);
    const n = 5, gap = (w - k * 16) / n;
    for (let i = 0; i < n; ++i) {
      const grow = ease((t - 0.4 - i * 0.15) / 0.8), bar = (0.3 + 0.6 * ((i * 37) % 10) / 10) * (h - k * 45) * grow;
      g.fillStyle = i === 2 ? accent : '#ffffff33';
      g.fillRect(x + k * 8 + i * gap + gap * 0.15, y + h - k * 8 - bar, gap * 0.7, bar);
    }
  };
  // The timers' time at `t`: from the value "from" toward "to" at a second a second (down when
  // "from" is the larger), stopping there; `k` is the share gone, `left` what is left to go.
  const timer = (t) => {
    const a = seconds(V.from, 10), b = seconds(V.to, 0), down = a >= b;
    const v = down ? Math.max(b, a - t) : Math.min(b, a + t);
    const span = Math.abs(b - a);
    return { v, a, b, down, k: span ? Math.abs(v - a) / span : 1, left: Math.abs(b - v) };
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
  return { cv, g, W, H, u, D: num(V.duration, 5), clamp, ease, back, list, num, nums, colour, font, fit, text, box, money, run,
           pointer, picture, pictures, cover, tint, clock, seconds, device, webgl, timer, click, named, beats, runScreen, app, cut, colours };
})();
