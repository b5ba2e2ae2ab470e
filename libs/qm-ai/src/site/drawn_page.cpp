/*
 * Has an installed web engine draw a page, runs a measuring script in it and turns the script's
 * JSON answer into a DrawnPage. set_page_drawer stores the engine's callbacks behind a lock;
 * draw_page copies them, starts a proxy for this one drawing, hands over address, proxy and
 * script, and passes the answer to read_drawn_answer. There the address and document are required,
 * while other parts that don't fit are dropped without failing the page.
 */
#include "site/drawn_page.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "qm/ai/public_proxy.hpp"
#include "qm/ai/site_brand.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_ai::site {

using nlohmann::json;

namespace {

// Guards the drawer below, which is handed out by reference, so hold this for as long as that
// reference is used.
std::mutex drawer_lock;
// Built at first use, so it exists even when a drawer is installed while the program's other
// statics are still being set up. Until then its `draw` is empty, which draw_page reports as no
// drawer.
PageDrawer& installed_drawer() {
  static PageDrawer drawer;
  return drawer;
}

// Run in the drawn page once it has loaded, in a script world of its own (the page's scripts
// can't change what it calls). Colours weigh what is drawn of them on the first two screens, as
// a share of those screens: backgrounds and fills by their visible area, text by about the area
// its letters take, borders by theirs. Fonts weigh the letters set in them; the headings' own
// font is told apart.
constexpr const char* k_script = R"js(
await Promise.race([document.fonts.ready, new Promise((r) => setTimeout(r, 3000))]);
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const pen = document.createElement('canvas').getContext('2d', {willReadFrequently: true});
pen.canvas.width = pen.canvas.height = 1;
const known = new Map();
const hex = (c) => {
  if (!c || c === 'transparent' || c === 'none' || c.startsWith('url(')) return null;
  if (known.has(c)) return known.get(c);
  pen.clearRect(0, 0, 1, 1);
  pen.fillStyle = '#000';
  pen.fillStyle = c;
  pen.fillRect(0, 0, 1, 1);
  const [r, g, b, a] = pen.getImageData(0, 0, 1, 1).data;
  const out = a < 128 ? null : '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
  known.set(c, out);
  return out;
};
const W = innerWidth || 1, H = innerHeight || 1, screens = W * H * 2;
const colours = new Map();
const add = (c, area) => {
  const h = hex(c);
  if (h && area > 0) colours.set(h, (colours.get(h) || 0) + area / screens * 100);
};
const generic = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-serif',
  'ui-sans-serif', 'ui-monospace', 'ui-rounded', 'emoji', 'math', 'fangsong', 'inherit', 'initial',
  '-apple-system', 'blinkmacsystemfont']);
const family = (stack) => {
  for (let name of stack.split(',')) {
    name = name.trim().replace(/^["']|["']$/g, '');
    if (name && !generic.has(name.toLowerCase())) return name;
  }
  return null;
};
const fonts = new Map();
const headings = new Map();
const logos = [];
const says = (el, words) => {
  for (let e = el, up = 0; e && e.nodeType === 1 && up < 4; e = e.parentElement, ++up) {
    const hint = [e.id, typeof e.className === 'string' ? e.className : '', e.getAttribute('alt') || '',
      e.getAttribute('aria-label') || '', e.getAttribute('src') || ''].join(' ').toLowerCase();
    if (words.some((w) => hint.includes(w))) return true;
  }
  return false;
};
const home = (el) => {
  const a = el.closest('a[href]');
  return !!a && (a.getAttribute('href') === '/' || a.href === location.origin + '/');
};
let seen = 0;
for (const el of document.querySelectorAll('html, body, body *')) {
  if (++seen > 5000) break;
  const s = getComputedStyle(el);
  if (s.display === 'none' || s.visibility === 'hidden' || Number(s.opacity) === 0) continue;
  const box = el.getBoundingClientRect();
  const w = Math.max(0, Math.min(box.right, W) - Math.max(box.left, 0));
  const h = Math.max(0, Math.min(box.bottom, 2 * H) - Math.max(box.top, 0));
  if (w * h <= 0) continue;
  add(s.backgroundColor, w * h);
  if (el instanceof SVGElement && el.tagName.toLowerCase() !== 'svg') add(s.fill, w * h);
  const border = parseFloat(s.borderTopWidth) || 0;
  if (border > 0 && s.borderTopStyle !== 'none') add(s.borderTopColor, border * 2 * (w + h));
  let letters = 0;
  for (const c of el.childNodes) if (c.nodeType === 3) letters += c.textContent.trim().length;
  if (letters) {
    const size = parseFloat(s.fontSize) || 16;
    add(s.color, letters * 0.55 * size * size);
    const f = family(s.fontFamily);
    if (f) fonts.set(f, (fonts.get(f) || 0) + letters);
    if (f && el.closest('h1, h2, h3')) headings.set(f, (headings.get(f) || 0) + letters);
  }
  const tag = el.tagName.toLowerCase();
  if (tag === 'img' && (says(el, ['logo']) || home(el)) && (el.currentSrc || el.src)) logos.push(el.currentSrc || el.src);
  if (s.backgroundImage.startsWith('url(') && says(el, ['logo'])) {
    const m = /^url\(["']?(.*?)["']?\)/.exec(s.backgroundImage);
    if (m) logos.push(new URL(m[1], location.href).href);
  }
}
const root = hex(getComputedStyle(document.documentElement).backgroundColor);
const body = document.body ? getComputedStyle(document.body) : null;
const html = document.documentElement.outerHTML;
return JSON.stringify({
  url: location.href,
  html: html.length > 8000000 ? html.slice(0, 8000000) : html,
  colours: [...colours],
  fonts: [...fonts],
  heading_font: [...headings].sort((a, b) => b[1] - a[1]).map((h) => h[0])[0] || null,
  background: root || (body && hex(body.backgroundColor)) || '#ffffff',
  text: body ? hex(body.color) : null,
  logos: [...new Set(logos)].filter((l) => /^https?:/.test(l)),
});
)js";

// Passes a colour on as written once its digits check out, and turns anything else, null included,
// into none, so callers need no type check of their own.
std::optional<std::string> colour_of(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& c = v.get_ref<const std::string&>();
  if (!qm_core::model::hex_colour_digits(c, {})) return std::nullopt;
  return c;
}

}  // namespace

// Replaces the former drawer; a drawing already under way goes on with its own copy. Installing an
// empty one turns drawing off.
void set_page_drawer(PageDrawer drawer) {
  const std::lock_guard hold(drawer_lock);
  installed_drawer() = std::move(drawer);
}

std::optional<DrawnPage> read_drawn_answer(const std::string& answer) {
  // With exceptions off, broken JSON gives a discarded value, which isn't an object and so ends in
  // none below. The presence tests come before each o["..."], since reading a missing key of a
  // constant object is undefined.
  const json o = json::parse(answer, nullptr, false);
  if (!o.is_object() || !o.contains("html") || !o["html"].is_string() || !o.contains("url") ||
      !o["url"].is_string())
    return std::nullopt;
  DrawnPage page;
  page.url = o["url"].get<std::string>();
  page.html = o["html"].get<std::string>();
  // Each pair is judged alone, so a bad one costs only itself: ["#336699", 42.5] is kept and
  // ["red", 5] is skipped. Weights are percentages of the first two screens' area: a background
  // filling both adds 100, one filling just the first adds 50. Areas drawn over each other all
  // count, so a sum can exceed 100.
  if (const auto it = o.find("colours"); it != o.end() && it->is_array())
    for (const json& pair : *it)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_number())
        if (auto c = colour_of(pair[0])) page.colours.push_back({*c, pair[1].get<float>()});
  // Font scores are letter counts and must be unsigned integers; 12.5 or -3 drops the pair.
  if (const auto it = o.find("fonts"); it != o.end() && it->is_array())
    for (const json& pair : *it)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() &&
          pair[1].is_number_unsigned())
        page.fonts.push_back({pair[0].get<std::string>(), pair[1].get<std::uint64_t>()});
  if (const auto it = o.find("heading_font"); it != o.end() && it->is_string())
    page.heading_font = it->get<std::string>();
  // A missing key becomes null here, which colour_of turns into none, the same as a null the
  // script sent.
  page.background = colour_of(o.value("background", json()));
  page.text = colour_of(o.value("text", json()));
  // Entries keep the script's order, which is page order with repeats already removed.
  if (const auto it = o.find("logos"); it != o.end() && it->is_array())
    for (const json& l : *it)
      if (l.is_string()) page.logo_links.push_back(l.get<std::string>());
  return page;
}

// Three outcomes to tell apart: an outer none when no drawer is installed, an error text when
// drawing was tried or refused, and the page itself.
std::optional<std::expected<DrawnPage, std::string>> draw_page(const std::string& url) {
  // Copied under the lock and used after its release, so a slow drawing doesn't hold up
  // set_page_drawer or other drawings.
  PageDrawer drawer;
  {
    const std::lock_guard hold(drawer_lock);
    drawer = installed_drawer();
  }
  if (!drawer.draw) return std::nullopt;
  // This callback may be empty. A reason from it ends the call before a proxy is started.
  if (drawer.unavailable)
    if (auto why = drawer.unavailable()) return std::unexpected(std::move(*why));
  // The proxy is a local, so it stays up until the function returns and thus through the whole
  // drawing; starting it later or in a narrower scope would leave the engine without its address.
  auto proxy = net::PublicProxy::start();
  if (!proxy) return std::unexpected(std::move(proxy.error()));
  auto answer = drawer.draw(url, (*proxy)->address(), k_script);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto page = read_drawn_answer(*answer);
  if (!page) return std::unexpected(std::string("the drawn page gave no answer that can be read"));
  return std::move(*page);
}

}  // namespace qm_ai::site
