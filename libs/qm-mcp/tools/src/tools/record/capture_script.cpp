/*
 * Turns the JSON arguments of the capture tool into a checked CaptureScript, hands it to the host,
 * and builds the tool's schema from the same description. The describe() overloads tell the rec
 * layer which fields, enum values and step alternatives exist; parsing, writing back and schema
 * generation rest on them. Rules that span several fields, such as "one of two", can't be put in
 * those tables, so CaptureScript::check() applies them after parsing and before the host is
 * called. CaptureStep::summary() separately reduces a step to a short kind and detail. The code
 * keeps no mutable state of its own; the descriptors are static constants.
 */
#include "qm/mcp/tools/record/capture_script.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <type_traits>
#include <iterator>

#include <fmt/core.h>

#include "qm/core/model/capture_text.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/tool_entry.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::capture {

namespace rec = qm_core::rec;
using nlohmann::json;

// Shared by the target record and the click, hover and highlight steps, so their schema texts stay
// the same.
constexpr std::string_view element_text = "Visible text, label or placeholder.";
constexpr std::string_view element_selector = "A CSS selector.";

// The pointer is unnamed because it only selects the overload by type; nothing is read through it.
// The tables are static, so the returned reference stays valid after the call.
const rec::RecordDesc& describe(const CaptureTarget*) {
  // Both fields are optional here, so an empty target gets past the descriptor; names_element() is
  // what later demands that one of them holds something.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CaptureTarget::text>("text", rec::optional_defaulted, element_text),
      rec::field<&CaptureTarget::selector>("selector", rec::optional_defaulted, element_selector),
  };
  static constexpr rec::RecordDesc desc{
      "CaptureTarget", fields,
      "Where a step acts: the visible text of a button, link or field (its label or\n"
      "placeholder too), or a CSS selector.",
      "qm_mcp::capture::CaptureTarget"};
  return desc;
}

const rec::EnumDesc& describe(const CaptureSecret*) {
  static constexpr rec::EnumValue values[] = {
      {"username", "The login's username (or email)."},
      {"password", "The login's password: typed into the page, never shown or logged."},
  };
  static constexpr auto desc = rec::enum_desc<CaptureSecret>(
      "CaptureSecret", values, "What a `type` step types from the capture login.",
      "qm_mcp::capture::CaptureSecret");
  return desc;
}

namespace step {

// Defines one describe() overload per step type. Name must be a string literal, because it is
// joined to its neighbours at compile time: "Click" gives "CaptureStep::Click". The record's own
// description stays empty, since the text for each step is given beside its alternative in
// describe(const CaptureStep*).
#define QM_CAPTURE_STEP(Type, Name, ...)                                         \
  const rec::RecordDesc& describe(const Type*) {                                 \
    static constexpr rec::FieldDesc fields[] = {__VA_ARGS__};                    \
    static constexpr rec::RecordDesc desc{"CaptureStep::" Name,                  \
                                          fields,                                \
                                          {},                                    \
                                          "qm_mcp::capture::CaptureStep::" Name, \
                                          rec::record_variant};                  \
    return desc;                                                                 \
  }

// The flags express only what can be judged one field at a time: a goto needs its url, a drag both
// its ends. Choices between fields, such as `text` or `secret`, are marked optional here and
// settled in step_problem().
QM_CAPTURE_STEP(Goto, "Goto", rec::field<&Goto::url>("url", rec::required, "The page."))
QM_CAPTURE_STEP(Click, "Click",
                rec::field<&Click::text>("text", rec::optional_defaulted, element_text),
                rec::field<&Click::selector>("selector", rec::optional_defaulted, element_selector))
QM_CAPTURE_STEP(
    Type, "Type", rec::field<&Type::text>("text", rec::optional_defaulted, "What to type."),
    rec::field<&Type::secret>("secret", rec::optional_defaulted,
                              "Or the capture login's username or password (needs `credentials`)."),
    rec::field<&Type::enter>("enter", rec::optional_defaulted, "Press Return after typing."))
QM_CAPTURE_STEP(Press, "Press", rec::field<&Press::key>("key", rec::required, "The key's name."))
QM_CAPTURE_STEP(Scroll, "Scroll",
                rec::field<&Scroll::text>("text", rec::optional_defaulted,
                                          "Visible text to scroll to."),
                rec::field<&Scroll::selector>("selector", rec::optional_defaulted,
                                              "A CSS selector to scroll to."),
                rec::field<&Scroll::by>("by", rec::optional_defaulted,
                                        "Points to scroll (down positive)."))
QM_CAPTURE_STEP(Drag, "Drag", rec::field<&Drag::from>("from", rec::required, "What to pick up."),
                rec::field<&Drag::to>("to", rec::required, "Where to drop it."))
QM_CAPTURE_STEP(Wait, "Wait",
                rec::field<&Wait::ms>("ms", rec::optional_defaulted,
                                      "Milliseconds (at most 30000)."),
                rec::field<&Wait::text>("text", rec::optional_defaulted,
                                        "Visible text to wait for."))
QM_CAPTURE_STEP(Hover, "Hover",
                rec::field<&Hover::text>("text", rec::optional_defaulted, element_text),
                rec::field<&Hover::selector>("selector", rec::optional_defaulted, element_selector))
QM_CAPTURE_STEP(Highlight, "Highlight",
                rec::field<&Highlight::text>("text", rec::optional_defaulted, element_text),
                rec::field<&Highlight::selector>("selector", rec::optional_defaulted,
                                                 element_selector))
QM_CAPTURE_STEP(Prompt, "Prompt",
                rec::field<&Prompt::text>("text", rec::required, "What to ask, short."))

#undef QM_CAPTURE_STEP

}  // namespace step

const rec::VariantDesc& describe(const CaptureStep*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<step::Goto>("goto", "Opens another page (https or http)."),
      rec::record_alt<step::Click>("click", "Moves the cursor to an element and clicks it."),
      rec::record_alt<step::Type>(
          "type", "Types into the focused field (click it first), at a person's pace."),
      rec::record_alt<step::Press>("press",
                                   "Presses a key: Enter, Tab, Escape, Backspace, ArrowDown\u2026"),
      rec::record_alt<step::Scroll>(
          "scroll", "Scrolls the page by `by` points (down positive), or until an element shows."),
      rec::record_alt<step::Drag>("drag", "Drags one element onto another (a card to a column)."),
      rec::record_alt<step::Wait>("wait",
                                  "Waits `ms` milliseconds, or until `text` shows (at most 15 s)."),
      rec::record_alt<step::Hover>("hover", "Moves the cursor over an element and rests there."),
      rec::record_alt<step::Highlight>(
          "highlight",
          "Moves the cursor to an element and rests on it a moment longer, so Smart Zoom\n"
          "frames it."),
      rec::record_alt<step::Prompt>(
          "prompt",
          "App windows: asks the person to do something (\"Open Reports\"), shown on screen\n"
          "until they press Next."),
  };
  // Stops the build when a step type is added to the variant without an entry in the table above,
  // or the other way round. It compares counts only, so a repeated entry that hides a missing one
  // would pass.
  static_assert(std::size(alts) == std::variant_size_v<CaptureStepBase>);
  static constexpr auto desc = rec::internal<CaptureStep>(
      "CaptureStep", "do", alts, "One step of a capture.", "qm_mcp::capture::CaptureStep");
  return desc;
}

const rec::RecordDesc& describe(const CaptureScript*) {
  using T = CaptureScript;
  // Only `steps` is required. `url` and `app` are both optional because exactly one of them must
  // be given, which check() enforces. The size ranges and defaults quoted in these texts repeat
  // the numbers in window_size(), so change them together.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::url>("url", rec::optional_defaulted,
                          "The page to open (https or http) in Quillmont's capture window."),
      rec::field<&T::app>(
          "app", rec::optional_defaulted,
          "Or an app window to record (its app or window name, as in record_sources). The\n"
          "person performs the steps, prompted on screen one at a time."),
      rec::field<&T::steps>("steps", rec::required, "What to do, in order."),
      rec::field<&T::width>("width", rec::optional_defaulted,
                            "Capture window width in points (640\u20132560, default 1280). Web "
                            "pages only."),
      rec::field<&T::height>("height", rec::optional_defaulted,
                             "Capture window height in points (400\u20131600, default 800). Web "
                             "pages only."),
      rec::field<&T::fps>("fps", rec::optional_defaulted, "30 (default) or 60 frames per second."),
      rec::field<&T::credentials>(
          "credentials", rec::optional_defaulted,
          "The name of a capture login the person saved (Settings \u203a MCP & Agents \u203a "
          "Capture\nlogins) for `type {secret}` steps. You never see its username or password."),
  };
  static constexpr rec::RecordDesc desc{
      "CaptureScript", fields,
      "Records a web page (`url`) or an app window (`app`) while Quillmont performs `steps`,\n"
      "then opens the recording as a new project (a marker per step). The person sees it\n"
      "happen in a capture window with a \"Recording for <agent>\" bar and can stop it any\n"
      "time; only that window is recorded. Needs the Record the screen permission.",
      "qm_mcp::capture::CaptureScript", rec::record_strict};
  return desc;
}

namespace {

// A fixed ASCII set, independent of the locale. Unlike std::isspace, it is well defined for
// negative char values, which the bytes of UTF-8 text can be.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the caller's characters, so it must not outlive them. Text made only of
// spaces gives an empty view. The callers here use it just to test for blankness; the stored value
// keeps its spaces.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Absent, empty and spaces-only all count as blank.
bool blank(const std::optional<std::string>& s) { return !s || trimmed(*s).empty(); }

// Counts lead bytes rather than bytes, so a two-byte letter such as "é" counts once.
std::size_t characters(std::string_view s) { return qm_core::text::utf8::lead_byte_count(s); }

// A blank field is treated as if it were missing: text "  " with selector "#go" names an element,
// while text "  " alone does not.
bool names_element(const std::optional<std::string>& text,
                   const std::optional<std::string>& selector) {
  return !blank(text) || !blank(selector);
}

// A missing selector is no problem here; whether an element is named at all is a separate
// question, answered by names_element().
std::optional<std::string> selector_problem(const std::optional<std::string>& selector) {
  if (selector && selector->size() > 300) return "a selector is at most 300 characters";
  return std::nullopt;
}

// A template because click, hover and highlight are distinct types that merely share the member
// names `text` and `selector`.
template <class Element>
std::optional<std::string> element_problem(const Element& e) {
  if (!names_element(e.text, e.selector)) return "name the element by `text` or `selector`";
  return selector_problem(e.selector);
}

// Returns the first problem found, worded for the caller, or nullopt when the step is acceptable.
// The whole script is passed in because a `secret` step depends on its `credentials` and `app`.
std::optional<std::string> step_problem(const CaptureStep& s, const CaptureScript& script) {
  return std::visit(
      [&](const auto& st) -> std::optional<std::string> {
        using S = std::decay_t<decltype(st)>;
        if constexpr (std::is_same_v<S, step::Goto>) {
          if (!qm_core::model::is_web_address(st.url))
            return "goto needs a web page address (https or http)";
        } else if constexpr (std::is_same_v<S, step::Type>) {
          // Equal flags mean both or neither were given, and one test refuses both cases. Presence
          // is what counts, so an empty `text` is still a `text`.
          if (st.text.has_value() == st.secret.has_value())
            return "type needs `text` or `secret`, not both";
          // Tested before the app rule, so a secret in an app script without credentials is
          // reported as missing credentials first.
          if (st.secret && !script.credentials)
            return "a `secret` needs `credentials`: the capture login's name";
          if (st.secret && script.app) return "logins are typed only in web pages";
          if (st.text && characters(*st.text) > 2000) return "type at most 2000 characters a step";
        } else if constexpr (std::is_same_v<S, step::Press>) {
          // The limit counts bytes. The name is not compared with a list of known keys here.
          if (trimmed(st.key).empty() || st.key.size() > 32)
            return "press needs a key's name (Enter, Tab, Escape\u2026)";
        } else if constexpr (std::is_same_v<S, step::Scroll>) {
          // `by` counts only when present and finite; otherwise an element must be named. Zero is
          // accepted.
          if (!(st.by && std::isfinite(*st.by)) && !names_element(st.text, st.selector))
            return "scroll needs `by` (points) or an element to scroll to";
          // Called directly rather than through element_problem(), because a scroll with `by`
          // needs no element. A selector given alongside `by` still has its length checked.
          return selector_problem(st.selector);
        } else if constexpr (std::is_same_v<S, step::Drag>) {
          if (!names_element(st.from.text, st.from.selector) ||
              !names_element(st.to.text, st.to.selector))
            return "drag needs `from` and `to`, each with `text` or `selector`";
        } else if constexpr (std::is_same_v<S, step::Wait>) {
          // Exactly 30000 passes. Giving both `ms` and `text` is allowed.
          if (st.ms && *st.ms > 30000) return "wait at most 30000 ms";
          if (!st.ms && !st.text) return "wait needs `ms` or `text`";
        } else if constexpr (std::is_same_v<S, step::Prompt>) {
          if (trimmed(st.text).empty() || st.text.size() > 200)
            return "prompt needs a short `text`";
        } else {
          // Any type not matched above lands here. A new step without `text` and `selector`
          // members fails to compile, but one that has them would silently take this rule, so give
          // it a branch of its own if it needs another.
          return element_problem(st);  // click, hover, highlight
        }
        return std::nullopt;
      },
      static_cast<const CaptureStepBase&>(s));
}

}  // namespace

// Out-of-range sizes are adjusted, not refused, and check() doesn't look at them: a width of 5000
// becomes 2560, a height of 100 becomes 400, and a missing width becomes 1280. The stored fields
// keep what was asked for.
std::pair<std::uint32_t, std::uint32_t> CaptureScript::window_size() const {
  return {width ? std::clamp<std::uint32_t>(*width, 640, 2560) : 1280,
          height ? std::clamp<std::uint32_t>(*height, 400, 1600) : 800};
}

namespace {

// The first of the two that is present, blank or not; empty when neither is.
std::string first_of(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a ? *a : b.value_or("");
}

// The first `count` characters of the text.
std::string first_characters(std::string text, std::size_t count) {
  std::size_t seen = 0;
  // Cuts only where a character starts, so a UTF-8 sequence is never split. For "né" and a count
  // of 1, "n" raises `seen` to 1, the lead byte of "é" at index 1 then matches the count, and the
  // text is cut to "n". Text with `count` characters or fewer never meets the condition and comes
  // back whole.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character already counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

// Builds a kind and a detail for the step. `login` is used only by a `type` step with a secret;
// other steps ignore it.
StepSummary CaptureStep::summary(std::string_view login) const {
  StepSummary line = std::visit(
      [&](const auto& st) -> StepSummary {
        using S = std::decay_t<decltype(st)>;
        if constexpr (std::is_same_v<S, step::Goto>) {
          return {"goto", st.url};
        } else if constexpr (std::is_same_v<S, step::Click>) {
          return {"click", first_of(st.text, st.selector)};
        } else if constexpr (std::is_same_v<S, step::Hover>) {
          return {"hover", first_of(st.text, st.selector)};
        } else if constexpr (std::is_same_v<S, step::Highlight>) {
          return {"highlight", first_of(st.text, st.selector)};
        } else if constexpr (std::is_same_v<S, step::Type>) {
          // Shows the login name passed in, not which secret is typed nor its value. This must
          // come before the plain text case, which would otherwise give an empty detail.
          if (st.secret) return {"type_secret", std::string(login)};
          return {"type", st.text.value_or("")};
        } else if constexpr (std::is_same_v<S, step::Press>) {
          return {"press", st.key};
        } else if constexpr (std::is_same_v<S, step::Scroll>) {
          // An element wins over `by`, matching a step that gives both. Without one, the sign
          // picks the kind: -200 gives "scroll_up", while 0 or a missing value gives
          // "scroll_down".
          if (names_element(st.text, st.selector))
            return {"scroll", first_of(st.text, st.selector)};
          return {st.by && *st.by < 0 ? "scroll_up" : "scroll_down", ""};
        } else if constexpr (std::is_same_v<S, step::Drag>) {
          // A drag from text "Card" to selector "#done" reads "Card → #done".
          return {"drag", fmt::format("{} \u2192 {}", first_of(st.from.text, st.from.selector),
                                      first_of(st.to.text, st.to.selector))};
        } else if constexpr (std::is_same_v<S, step::Wait>) {
          // Text takes precedence when both are given. The fallback to 0 covers a step that was
          // never checked, since step_problem() refuses one with neither.
          if (st.text) return {"wait", *st.text};
          return {"wait", fmt::format("{} ms", st.ms.value_or(0))};
        } else {
          // Makes a newly added step type a compile error here until it gets its own branch,
          // instead of being labelled a prompt.
          static_assert(std::is_same_v<S, step::Prompt>);
          return {"prompt", st.text};
        }
      },
      static_cast<const CaptureStepBase&>(*this));
  // Applied once to the finished detail, so the 120-character limit covers long addresses, typed
  // text and the joined drag line alike.
  line.detail = first_characters(std::move(line.detail), 120);
  return line;
}

// Reports only the first problem, going from the script as a whole to its steps. The step rules
// rely on the earlier test that exactly one of `url` and `app` is present.
std::expected<void, qm_core::edit::CoreError> CaptureScript::check() const {
  const auto fail = [](std::string message) {
    return std::unexpected(qm_core::edit::CoreError::invalid(std::move(message)));
  };
  // Refuses both and neither in one comparison.
  if (url.has_value() == app.has_value())
    return fail("give either `url` (a web page) or `app` (an app window)");
  if (app && trimmed(*app).empty()) return fail("app: name the app or window to record");
  if (url && !qm_core::model::is_web_address(*url))
    return fail(fmt::format("url: {} isn't a web page address (https or http)", *url));
  if (steps.empty()) return fail("steps: give at least one step");
  if (steps.size() > max_steps)
    return fail(fmt::format("steps: at most {} in one capture", max_steps));
  // Looks only at the form of the name; whether such a login has been saved is not tested here.
  if (credentials && !qm_core::model::login_name_ok(*credentials))
    return fail("credentials: a capture login's name (letters, digits, spaces, . _ -)");
  // The index in the message counts from zero, like a JSON array: a fault in the third step is
  // reported as "steps[2]: …".
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (auto problem = step_problem(steps[i], *this))
      return fail(fmt::format("steps[{}]: {}", i, *problem));
  return {};
}

// Parses, checks, then calls the host, so a script that breaks a rule never starts a capture.
// Parse errors get an "arguments: " prefix, while check() messages already name the field at fault
// where there is one.
Answer capture_script(ToolHost& host, const json& args) {
  auto read = rec::from_tree<CaptureScript>(args);
  if (!read) return std::unexpected("arguments: " + read.error().message);
  if (auto passed = read->check(); !passed) return std::unexpected(passed.error().message());
  // The host receives a tree rebuilt from the parsed record, not the caller's raw JSON.
  auto answer = host.capture_script(rec::to_tree(*read), "");
  // A failure from the host is passed on unchanged; only a successful answer is wrapped as a JSON
  // text result.
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

// Generates the schema from the descriptors, so a field added there shows up here without further
// work. The step list in the description text is written by hand and must be updated separately.
json capture_script_entry() {
  json schema = rec::root_schema<CaptureScript>();
  // Erasing a key that isn't there does nothing, so these lines hold whether or not the generator
  // writes them.
  schema.erase("$schema");
  schema.erase("title");
  // Falls back to an empty array, so a schema with no `required` list has all its properties
  // treated as optional.
  const json required = schema.value("required", json::array());
  // Gives each optional top-level property an explicit null default unless it already has one.
  // `steps` is required and stays as it is, and a default from the generator is kept. Properties
  // nested inside a step are not visited.
  if (auto props = schema.find("properties"); props != schema.end() && props->is_object())
    for (auto& [key, property] : props->items())
      if (std::find(required.begin(), required.end(), key) == required.end() &&
          !property.contains("default"))
        property["default"] = nullptr;
  return tools::tool_entry(
      "capture_script",
      "Records product footage for you: opens `url` in Quillmont's capture window (or records the "
      "`app` window the person names), performs the steps with a human-paced cursor and typing, "
      "and opens the recording as a new project with a marker per step, clicks and keys logged "
      "so Smart Zoom and cursor polish work. Steps: goto {url}, click / hover / highlight {text | "
      "selector}, type {text | secret, enter?}, press {key}, scroll {by | text | selector}, drag "
      "{from, to}, wait {ms | text}; in an app window the person does each step, prompted on "
      "screen (prompt {text}). Logins: `credentials` names a capture login the person saved "
      "(Settings \u203a MCP & Agents \u203a Capture logins); `type {secret: \"username\" | "
      "\"password\"}` types it; you never see it. The person sees a \"Recording for <you>\" bar "
      "and can stop it any time (the answer then says stopped: true). Needs the Record the screen "
      "permission; app only; not in scripts. Prefer demo accounts over real ones.",
      std::move(schema));
}

}  // namespace qm_mcp::capture
