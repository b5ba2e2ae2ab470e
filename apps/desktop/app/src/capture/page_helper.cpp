/*
 * Carries a script that works inside a web page, and builds and reads the JSON text exchanged with
 * it. A caller makes an expression, with js_text and js_opt for its arguments, wraps it with
 * page_call, has it run in the page and gives the resulting text to page_answer. The script keeps
 * its functions on window.__qmCapture; locate gives the middle of an element in window
 * coordinates, which hover, click and the drag functions take. The running drag is kept in the
 * page, so dragMove and dragEnd answer false without a dragStart before them.
 */
#include "capture/page_helper.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"

namespace qm_desktop::capture {

namespace {

// Runs as page script only: it finds elements and sends input events, and answers plain values.
constexpr std::string_view helper = R"JS((function () {
  if (window.__qmCapture) return;
  const norm = (s) => String(s == null ? "" : s).replace(/\s+/g, " ").trim().toLowerCase();
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) return false;
    const st = getComputedStyle(el);
    return st.visibility !== "hidden" && st.display !== "none" && Number(st.opacity) > 0.05;
  };
  const labels = (el) => {
    const out = [];
    for (const a of ["aria-label", "placeholder", "title", "alt"]) {
      const v = el.getAttribute && el.getAttribute(a);
      if (v) out.push(norm(v));
    }
    if (el.id) {
      for (const l of document.querySelectorAll("label[for]"))
        if (l.getAttribute("for") === el.id) out.push(norm(l.innerText || l.textContent));
    }
    const around = el.closest && el.closest("label");
    if (around) out.push(norm(around.innerText || around.textContent));
    if (el.tagName === "INPUT" && ["button", "submit", "reset"].includes((el.type || "").toLowerCase()))
      out.push(norm(el.value));
    return out;
  };
  const actionable = (el) => {
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const tag = e.tagName;
      if (tag === "BUTTON" || tag === "A" || tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" ||
          tag === "LABEL" || tag === "LI" || e.getAttribute("role") === "button" || e.draggable ||
          e.hasAttribute("tabindex")) return e;
    }
    return el;
  };
  const find = (text, selector) => {
    if (selector) {
      try {
        const el = document.querySelector(selector);
        return el && visible(el) ? el : null;
      } catch (e) {
        return null;
      }
    }
    const want = norm(text);
    if (!want) return null;
    let best = null, bestScore = 9, bestArea = Infinity;
    for (const el of document.body.querySelectorAll("*")) {
      if (!visible(el)) continue;
      const ls = labels(el);
      const own = norm(el.innerText || el.textContent);
      let score = 9;
      if (ls.includes(want)) score = 0;
      else if (own === want) score = 1;
      else if (ls.some((l) => l.includes(want))) score = 2;
      else if (own.includes(want) && own.length < 4 * want.length + 40) score = 3;
      if (score === 9) continue;
      const r = el.getBoundingClientRect();
      const area = r.width * r.height;
      if (score < bestScore || (score === bestScore && area < bestArea)) {
        best = el;
        bestScore = score;
        bestArea = area;
      }
    }
    return best ? actionable(best) : null;
  };
  const at = (x, y) => document.elementFromPoint(x, y);
  const mouse = (type, el, x, y, buttons) => {
    const init = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, button: 0,
                   buttons, view: window };
    const target = el || at(x, y) || document.body;
    if (type.startsWith("pointer"))
      target.dispatchEvent(new PointerEvent(type, { ...init, pointerId: 1, pointerType: "mouse", isPrimary: true }));
    else target.dispatchEvent(new MouseEvent(type, init));
  };
  const focusable = (el) => {
    for (let e = el; e; e = e.parentElement) {
      if (["INPUT", "TEXTAREA", "SELECT"].includes(e.tagName) || e.isContentEditable || e.hasAttribute("tabindex"))
        return e;
    }
    return null;
  };
  const key = (type, el, k, code) =>
    el.dispatchEvent(new KeyboardEvent(type, { key: k, code: code || "", bubbles: true, cancelable: true, composed: true }));
  let drag = null;
  const api = {
    locate(text, selector) {
      const el = find(text, selector);
      if (!el) return null;
      let r = el.getBoundingClientRect();
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) {
        el.scrollIntoView({ block: "center", inline: "center" });
        r = el.getBoundingClientRect();
      }
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height };
    },
    present(text, selector) { return !!find(text, selector); },
    hover(x, y) {
      for (const t of ["pointermove", "mousemove", "pointerover", "mouseover"]) mouse(t, null, x, y, 0);
      return true;
    },
    click(x, y) {
      const el = at(x, y);
      if (!el) return false;
      mouse("pointerdown", el, x, y, 1);
      mouse("mousedown", el, x, y, 1);
      const f = focusable(el);
      if (f) f.focus();
      mouse("pointerup", el, x, y, 0);
      mouse("mouseup", el, x, y, 0);
      el.click();
      return true;
    },
    type(ch) {
      const el = document.activeElement;
      if (!el || el === document.body) return false;
      key("keydown", el, ch);
      let done = false;
      try { done = document.execCommand("insertText", false, ch); } catch (e) { done = false; }
      if (!done && "value" in el) {
        const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), "value");
        if (setter && setter.set) setter.set.call(el, el.value + ch);
        else el.value = el.value + ch;
        el.dispatchEvent(new InputEvent("input", { bubbles: true, data: ch, inputType: "insertText" }));
      }
      key("keyup", el, ch);
      return true;
    },
    press(name) {
      const el = document.activeElement || document.body;
      const go = key("keydown", el, name, name);
      if (go) {
        if (name === "Enter" && el.tagName === "INPUT" && el.form) {
          if (el.form.requestSubmit) el.form.requestSubmit(); else el.form.submit();
        } else if (name === "Backspace" && "value" in el && el.value) {
          let deleted = false;
          try { deleted = document.execCommand("delete", false); } catch (e) { deleted = false; }
          if (!deleted) el.value = el.value.slice(0, -1);
        } else if (name === "Tab") {
          const all = [...document.querySelectorAll("a[href],button,input,textarea,select,[tabindex]")]
            .filter((e) => e.getAttribute("tabindex") !== "-1" && visible(e));
          if (all.length) all[(all.indexOf(el) + 1) % all.length].focus();
        }
      }
      key("keyup", el, name, name);
      return true;
    },
    scroll(by, text, selector) {
      if (text != null || selector != null) {
        const el = find(text, selector);
        if (!el) return false;
        el.scrollIntoView({ behavior: "smooth", block: "center" });
        return true;
      }
      for (let e = at(innerWidth / 2, innerHeight / 2); e && e !== document.documentElement; e = e.parentElement) {
        const st = getComputedStyle(e);
        if ((st.overflowY === "auto" || st.overflowY === "scroll") && e.scrollHeight > e.clientHeight) {
          e.scrollBy({ top: by, behavior: "smooth" });
          return true;
        }
      }
      window.scrollBy({ top: by, behavior: "smooth" });
      return true;
    },
    dragStart(x, y) {
      const el = at(x, y);
      if (!el) return false;
      const source = el.closest("[draggable=true]");
      drag = { el, source, data: new DataTransfer() };
      mouse("pointerdown", el, x, y, 1);
      mouse("mousedown", el, x, y, 1);
      if (source) source.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: drag.data }));
      return true;
    },
    dragMove(x, y) {
      if (!drag) return false;
      const el = at(x, y) || document.body;
      mouse("pointermove", el, x, y, 1);
      mouse("mousemove", el, x, y, 1);
      if (drag.source) {
        for (const t of ["dragenter", "dragover"])
          el.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: drag.data }));
      }
      return true;
    },
    dragEnd(x, y) {
      if (!drag) return false;
      const el = at(x, y) || document.body;
      if (drag.source) {
        el.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: drag.data }));
        drag.source.dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer: drag.data }));
      }
      mouse("pointerup", el, x, y, 0);
      mouse("mouseup", el, x, y, 0);
      drag = null;
      return true;
    },
  };
  Object.defineProperty(window, "__qmCapture", { value: api, enumerable: false });
})();)JS";

}  // namespace

// In the script's search a selector wins over the text and takes its first match, if visible.
// Otherwise visible elements are scored: a label equal to the text 0, own text equal 1, a label
// containing it 2, own text containing it 3. The last needs own text shorter than 4 times the
// wanted length plus 40, so under 56 characters for "Save". The lowest score wins and a tie goes
// to the smaller area, which prefers an inner element to its container; the match then climbs to
// the nearest button, link, field or similar parent.
std::string_view page_helper_script() { return helper; }

// The expression is pasted in as code, so texts inside it have to come from js_text or js_opt. An
// exception, from the install as well as from the call, is caught and answered as "error". With
// __qmCapture.present("Save",null) the inner part reads {ok:(__qmCapture.present("Save",null))}
// and answers {"ok":true} when the text is found.
std::string page_call(std::string_view expression) {
  std::string out = "(function(){try{if(!window.__qmCapture){";
  // The helper ends its own statement with a semicolon, so the brace after it closes the if. A
  // page loaded anew has lost the object and gets the script here; one that still has it keeps its
  // drag state.
  out += helper;
  // A false or null under "ok" is an answer, not an error: type gives false when nothing has the
  // focus, and locate gives null when nothing matches.
  out += "}return JSON.stringify({ok:(";
  // The parentheses keep the expression one value even with commas in it. An undefined result is
  // dropped by JSON.stringify, which page_answer then reads as null.
  out += expression;
  out += ")});}catch(e){return JSON.stringify({error:String(e&&e.message||e)});}})()";
  return out;
}

// An error is the page's own report of an exception. Text that doesn't read gives null instead,
// the same as a locate that found nothing, so a caller can't tell those two apart.
std::expected<nlohmann::json, std::string> page_answer(std::string_view text) {
  // When {"ok":true} arrives as a quoted JSON string, the first read gives a string and the second
  // the object, so the answer is true.
  auto parsed = qm_core::rec::parse_json(text);
  // The page's own answer comes as JSON text; a value the view hands back already unwrapped
  // (a string holding that text) is read once more.
  if (parsed && parsed->is_string()) parsed = qm_core::rec::parse_json(parsed->get<std::string>());
  if (!parsed || !parsed->is_object()) return nlohmann::json(nullptr);
  // Looked at before "ok"; an "error" that isn't a string is passed over.
  if (auto e = parsed->find("error"); e != parsed->end() && e->is_string())
    return std::unexpected("the page: " + e->get<std::string>());
  if (auto ok = parsed->find("ok"); ok != parsed->end()) return *ok;
  return nlohmann::json(nullptr);
}

// dump adds the outer quotes and escapes quotes, backslashes and control characters, so a"b
// becomes "a\"b" and can't end the literal early. The text has to be UTF-8, since dump throws on
// invalid bytes.
std::string js_text(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// None and an empty text differ in the page: scroll moves by its distance when text and selector
// are null, but with an empty text it searches, finds nothing and answers false.
std::string js_opt(const std::optional<std::string>& text) {
  return text ? js_text(*text) : "null";
}

}  // namespace qm_desktop::capture
