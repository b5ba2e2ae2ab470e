// "page.html": the page body between a head that pins the page's clock to the frame's time and
// a tail that defines the program's hooks (`__qmSeek` to step the page to a time, `__qmGrab` to
// read a lone full-frame canvas back), and the page library beside the render folders.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "qm/embed/page_library.hpp"
#include "qm/web/page_capture.hpp"

namespace qm_web {

namespace fs = std::filesystem;

namespace {

// Runs before anything of the page. The page's clock is the frame clock: `performance.now`,
// `Date`, timers and animation frames follow the time the program seeks to, and
// `Math.random` gives the same numbers in every run. Load errors, refused requests and
// unhandled rejections are kept so the frame's script can report them.
constexpr std::string_view kHeadScript = R"JS(<script>(() => {
Object.defineProperty(window, 'devicePixelRatio', { configurable: true, get: () => 1 });
const getContext = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
  const c = getContext.call(this, kind, ...rest);
  if (c && this.__qmKind === undefined) this.__qmKind = String(kind);
  return c;
};
let now = 0;
const base = Date.UTC(2026, 0, 1);
const RealDate = Date;
class FrameDate extends RealDate {
  constructor(...a) { if (a.length === 0) super(base + now); else super(...a); }
  static now() { return base + now; }
}
window.Date = FrameDate;
Object.defineProperty(performance, 'now', { configurable: true, value: () => now });
let seed = 0x2545f491;
Math.random = () => {
  kept = true;
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
window.__qmRealTimeout = window.setTimeout.bind(window);
window.__qmRealFrame = window.requestAnimationFrame.bind(window);
// Whether the page has used anything that carries over from one moment to the next: random
// numbers, timers, animation frames or animation events. A page that hasn't, and has no seek of
// its own, shows at each time what its styles give for that time alone.
let kept = false;
const realListen = EventTarget.prototype.addEventListener;
EventTarget.prototype.addEventListener = function (kind, ...rest) {
  if (/^(animation|transition)/.test(String(kind))) kept = true;
  return realListen.call(this, kind, ...rest);
};
window.__qmTimeOnly = () => !kept && typeof window.qmSeek !== 'function' &&
  !document.querySelector('[onanimationstart],[onanimationiteration],[onanimationend],[ontransitionend],[ontransitionstart],[ontransitionrun]');
const timers = new Map(), frames = new Map();
let nextId = 1;
window.setTimeout = (fn, ms, ...args) => { kept = true; const id = nextId++; timers.set(id, { at: now + Math.max(0, +ms || 0), fn, args, every: 0 }); return id; };
window.setInterval = (fn, ms, ...args) => { kept = true; const id = nextId++; const every = Math.max(1, +ms || 0); timers.set(id, { at: now + every, fn, args, every }); return id; };
window.clearTimeout = window.clearInterval = (id) => { timers.delete(id); };
window.requestAnimationFrame = (fn) => { kept = true; const id = nextId++; frames.set(id, fn); return id; };
window.cancelAnimationFrame = (id) => { frames.delete(id); };
window.__qmAdvance = (t) => {
  for (let budget = 100000; budget > 0; --budget) {
    let id = 0, due = null;
    for (const [k, x] of timers) if (x.at <= t && (!due || x.at < due.at)) { id = k; due = x; }
    if (!due) break;
    if (due.at > now) now = due.at;
    if (due.every) due.at += due.every; else timers.delete(id);
    if (typeof due.fn === 'function') due.fn(...due.args);
  }
  now = t;
  const ready = [...frames.values()];
  frames.clear();
  for (const f of ready) f(t);
};
window.__qmErrors = [];
addEventListener('error', (e) => {
  if (e.message) window.__qmErrors.push(e.message + (e.lineno ? ' (line ' + e.lineno + ':' + e.colno + ')' : ''));
});
addEventListener('unhandledrejection', (e) => {
  window.__qmErrors.push('unhandled rejection: ' + String(e.reason && e.reason.message || e.reason));
});
document.addEventListener('securitypolicyviolation', (e) => {
  window.__qmErrors.push('the page may not load ' + (e.blockedURI || 'that') + ' (' + e.effectiveDirective + ')');
});
})();</script>)JS";

// Steps the page to `t` seconds. The order matters: load, the page's own `qmFit` promise and the
// fonts come first, so layout has settled before any time is set. Animations are then paused at
// the time, timers and frame callbacks run up to it, and `qmSeek` goes last, on top of both. With
// t = 0.5, animations and `__qmAdvance` get 500 (milliseconds) while `qmSeek` gets 0.5. The
// closing wait needs the real timeout, since the replaced one fires only inside `__qmAdvance`.
// Nothing here empties `__qmErrors`, so one recorded error also fails later seeks.
constexpr std::string_view kSeek = R"JS(window.__qmSeek = async (t) => {
  if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));
  if (window.qmFit) await window.qmFit;
  // Every face the page declares is loaded before its first frame: a canvas asks for a face only
  // when it draws with it, and draws that first time in the fallback face.
  if (document.fonts && !window.__qmFaces) {
    const faces = [];
    document.fonts.forEach((f) => faces.push(f.load().catch(() => null)));
    window.__qmFaces = Promise.all(faces);
  }
  if (window.__qmFaces) await window.__qmFaces;
  if (document.fonts) await document.fonts.ready;
  for (const a of document.getAnimations()) { a.pause(); a.currentTime = t * 1000; }
  window.__qmAdvance(t * 1000);
  if (typeof window.qmSeek === 'function') await window.qmSeek(t);
  // Refused loads are told in a task of their own: let the ones queued so far arrive.
  await new Promise((r) => window.__qmRealTimeout(r, 0));
  if (window.__qmErrors.length) throw new Error(window.__qmErrors[0]);
  return 1;
};)JS";

// Gives true once the canvas pixels are posted, or a text saying why they can't stand for the
// whole frame. The checks refuse whatever would make the screen differ from the canvas buffer:
// another size, effects on it or an ancestor, edges, loose text, other visible elements.
// Ancestors' text nodes are looked at separately because `querySelectorAll` finds elements only.
// WebGL rows come bottom first, so `bottom` is 1, and binding the null framebuffer avoids reading
// a render target the page left bound. A fill behind the canvas is accepted only if each alpha
// byte is 255.
constexpr std::string_view kGrab = R"JS(window.__qmGrab = async (w, h) => {
  const shown = (s) => s.display !== 'none' && s.visibility !== 'hidden' && Number(s.opacity) > 0;
  const clear = (c) => c === 'transparent' || /rgba\(.*,\s*0\)$/.test(c);
  const cands = [...document.querySelectorAll('canvas')].filter((c) => {
    const b = c.getBoundingClientRect();
    return b.width >= 1 && b.height >= 1 && shown(getComputedStyle(c));
  });
  if (cands.length > 1) return 'two canvases';
  const cv = cands[0];
  if (!cv || cv.width !== w || cv.height !== h) return "no canvas the frame's size";
  const b = cv.getBoundingClientRect();
  if (Math.abs(b.left) > 0.5 || Math.abs(b.top) > 0.5 || Math.abs(b.width - innerWidth) > 0.5 || Math.abs(b.height - innerHeight) > 0.5)
    return 'canvas not filling the frame';
  const kind = cv.__qmKind;
  const gl = kind === 'webgl' || kind === 'webgl2' || kind === 'experimental-webgl';
  if (!gl && kind !== '2d') return 'no 2d or webgl drawing';
  let under = false;
  for (let e = cv; e && e.nodeType === 1; e = e.parentElement) {
    const s = getComputedStyle(e);
    if (Number(s.opacity) < 1 || s.filter !== 'none' || s.transform !== 'none' || s.clipPath !== 'none' ||
        s.mixBlendMode !== 'normal' || (s.mask && s.mask !== 'none') || (s.webkitMask && s.webkitMask !== 'none'))
      return 'effect on the canvas or above it';
    const border = parseFloat(s.borderTopWidth) + parseFloat(s.borderLeftWidth) + parseFloat(s.borderRightWidth) + parseFloat(s.borderBottomWidth);
    if (e === cv) {
      if (s.borderRadius !== '0px' || (s.borderStyle !== 'none' && border > 0) || s.boxShadow !== 'none') return 'canvas edge';
      continue;
    }
    if (!clear(s.backgroundColor) || s.backgroundImage !== 'none') under = true;
    if (s.boxShadow !== 'none' || border > 0 || s.outlineStyle !== 'none') return 'edge around the canvas';
    for (const n of e.childNodes) if (n.nodeType === 3 && n.textContent.trim()) return 'text beside the canvas';
  }
  for (const e of document.body.querySelectorAll('*')) {
    if (e === cv || e.contains(cv) || e.closest('script,style,template,link,meta')) continue;
    const r = e.getBoundingClientRect();
    if ((r.width || r.height) && shown(getComputedStyle(e))) return 'something else on screen';
  }
  let bytes, pre = 0, bottom = 0, opaque = false;
  if (gl) {
    const c = cv.getContext(kind);
    const a = c.getContextAttributes();
    c.bindFramebuffer(c.FRAMEBUFFER, null);
    bytes = new Uint8Array(w * h * 4);
    c.readPixels(0, 0, w, h, c.RGBA, c.UNSIGNED_BYTE, bytes);
    pre = a.premultipliedAlpha && a.alpha ? 1 : 0;
    bottom = 1;
    opaque = !a.alpha;
  } else {
    bytes = new Uint8Array(cv.getContext('2d').getImageData(0, 0, w, h).data.buffer);
  }
  if (under && !opaque) for (let i = 3; i < bytes.length; i += 4) if (bytes[i] !== 255) return 'fill under a see-through canvas';
  const r = await fetch('qm-frame://frame/?premultiplied=' + pre + '&bottom=' + bottom, { method: 'POST', body: bytes });
  return r.ok ? true : 'not sent';
};)JS";

// The studio lighting module: a dark room with five soft panels, baked into an environment
// texture so metal and glass in three.js scenes reflect something.
constexpr std::string_view kStudio = R"JS(import * as THREE from 'three';

export function studio(renderer, tint = 0xffffff) {
  const room = new THREE.Scene();
  room.background = new THREE.Color(0x0b0b10);
  const panel = (w, h, x, y, z, ry, rx, strength, colour) => {
    const c = new THREE.Color(colour).multiplyScalar(strength);
    const m = new THREE.MeshBasicMaterial({ color: c, side: THREE.DoubleSide });
    const p = new THREE.Mesh(new THREE.PlaneGeometry(w, h), m);
    p.position.set(x, y, z);
    p.rotation.set(rx, ry, 0);
    room.add(p);
  };
  panel(8, 5, -5, 6, 4, Math.PI / 4, -Math.PI / 3, 3.2, tint);
  panel(1.2, 9, 7, 1, -1, -Math.PI / 2, 0, 4.5, tint);
  panel(10, 2, 0, -5, 6, 0, Math.PI / 2.4, 0.8, tint);
  panel(3, 3, -6, 0, -6, Math.PI / 3, 0, 1.4, 0xffd9b0);
  panel(14, 6, 0, 2, -9, 0, 0, 0.5, tint);
  const pmrem = new THREE.PMREMGenerator(renderer);
  const texture = pmrem.fromScene(room, 0.04).texture;
  pmrem.dispose();
  return texture;
}
)JS";

// Both members are views and own nothing, so the text behind them has to outlive the table. `path`
// is relative to the "lib" folder and may name a subfolder, as "fonts/inter-var.woff2" does.
struct LibraryFile {
  std::string_view path;
  std::string_view content;
};

// The files pages load from "../lib/", in the order they are installed: three.js r170 and the
// addons the presets use, our studio module, lottie-web, five fonts, the Rive runtime and the
// licences (carried from the pinned npm packages by the build).
const std::vector<LibraryFile>& library_files() {
  namespace lib = qm_embed::page_library;
  // Built on the first call and then shared; the language makes that first build safe when several
  // threads arrive together. A new entry needs nothing more than its line here, because the
  // installer creates the subfolder named in its path.
  static const std::vector<LibraryFile> files = {
      {"three.module.min.js", lib::three_module_min_js()},
      {"three-addons/RoundedBoxGeometry.js", lib::three_addons_RoundedBoxGeometry_js()},
      {"three-addons/GLTFLoader.js", lib::three_addons_GLTFLoader_js()},
      {"three-addons/BufferGeometryUtils.js", lib::three_addons_BufferGeometryUtils_js()},
      {"three-addons/studio.js", kStudio},
      {"lottie.min.js", lib::lottie_min_js()},
      {"fonts/inter-var.woff2", lib::fonts_inter_var_woff2()},
      {"fonts/roboto-mono-400.woff2", lib::fonts_roboto_mono_400_woff2()},
      {"fonts/roboto-mono-500.woff2", lib::fonts_roboto_mono_500_woff2()},
      {"fonts/oswald-500.woff2", lib::fonts_oswald_500_woff2()},
      {"fonts/wallpoet-400.woff2", lib::fonts_wallpoet_400_woff2()},
      {"rive.js", lib::rive_js()},
      {"LICENSE-rive.txt", lib::LICENSE_rive_txt()},
      {"LICENSE-three.txt", lib::LICENSE_three_txt()},
      {"LICENSE-lottie.txt", lib::LICENSE_lottie_txt()},
      {"fonts/LICENSE-inter.txt", lib::fonts_LICENSE_inter_txt()},
      {"fonts/LICENSE-roboto-mono.txt", lib::fonts_LICENSE_roboto_mono_txt()},
      {"fonts/LICENSE-oswald.txt", lib::fonts_LICENSE_oswald_txt()},
      {"fonts/LICENSE-wallpoet.txt", lib::fonts_LICENSE_wallpoet_txt()},
  };
  return files;
}

}  // namespace

// Wraps the body text in a complete document. `html` is inserted as it stands, neither parsed nor
// escaped, so it can bring its own markup, styles and scripts. Its position is what counts: after
// the head script, so that its scripts already meet the replaced clock and random numbers, and
// before the hooks, which look the page up only when they are called.
std::string compose_page(std::string_view html) {
  std::string page;
  // Only a hint that spares most regrowth while appending; the string still grows by itself if the
  // wrapper takes more than the extra 8192 bytes.
  page.reserve(html.size() + 8192);
  page += "<!doctype html><html><head><meta charset=\"utf-8\">\n";
  // Zero margins and a viewport-sized body let a full-size canvas start at 0,0, which `__qmGrab`
  // demands to within half a pixel. The transparent background keeps html and body from counting
  // as a fill under the canvas. The page's own rules come later in the document, so at equal
  // weight they win over these.
  page +=
      "<style>html,body{margin:0;padding:0;width:100vw;height:100vh;overflow:hidden;background:"
      "transparent}</style>\n";
  // Has to precede the page's markup: a script that ran earlier could keep the real timers or
  // `Date`, and load errors raised before the listeners exist would go unrecorded.
  page += kHeadScript;
  page += "</head><body>";
  page += html;
  // The hooks share one script of their own, so an error thrown by one of the page's scripts
  // doesn't stop them from being defined.
  page += "\n<script>\n";
  page += kSeek;
  page += "\n";
  page += kGrab;
  page += "\n</script></body></html>";
  return page;
}

// Brings every library file into "lib" under `base`, one after another, and stops at the first
// failure with a text for the caller. Files put in place before that stay, and the next call
// passes over them, so calling again after a failure carries on where it ended.
std::expected<void, std::string> install_page_library(const fs::path& base) {
  for (const LibraryFile& f : library_files()) {
    const fs::path target = base / "lib" / f.path;
    std::error_code ec;
    // Size alone decides whether a file is already there, so a call with everything installed
    // reads no contents. A missing file fails the first test; if the size can't be read, `ec` is
    // set and the file is written anew.
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == f.content.size() && !ec)
      continue;
    // Needed for entries such as "three-addons/studio.js", whose folder may not exist yet. A
    // folder that is already there is not an error.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    // Written beside and renamed into place: another process's page may be loading the file.
    fs::path part = target;
    // The process id keeps two processes that install at once from writing into the same partial
    // file: process 4242 writes "rive.js.part-4242".
    part += ".part-" + std::to_string(::getpid());
    // Truncating drops whatever an interrupted run with the same process id left under this name.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(f.content.data(), std::streamsize(f.content.size()));
    // Closed before the check because buffered bytes may reach the disk only now, and a full disk
    // can show itself first at this point. The one test below then covers opening, writing and
    // closing.
    out.close();
    if (!out) {
      // Taken before the clean-up, since removing the partial file may change `errno`.
      const int error = errno;
      fs::remove(part, ec);
      return std::unexpected("couldn't write " + target.string() + ": " + std::strerror(error));
    }
    // Source and target share a folder, hence a file system, so the rename swaps the file in one
    // step: a reader sees the old file or the complete new one.
    fs::rename(part, target, ec);
    if (ec) {
      fs::remove(part, ec);
      return std::unexpected("couldn't write " + target.string() + ": " + ec.message());
    }
  }
  return {};
}

}  // namespace qm_web
