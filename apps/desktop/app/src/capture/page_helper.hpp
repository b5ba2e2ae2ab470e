// The page helper of a web page capture: a script inside the capture window's page that finds
// elements by their visible text or a selector and sends them pointer, mouse and key events. It
// reaches nothing of the program; every call answers plain JSON.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::capture {

// Installed at the start of every page load; does nothing when `window.__qmCapture` is there.
std::string_view page_helper_script();

// `expression` (a call such as `__qmCapture.present("Save",null)`) in a wrapper that installs the
// helper when a page lost it and answers {"ok": value} or {"error": message} as JSON text.
std::string page_call(std::string_view expression);

// The wrapper's answer: its "ok" value (null when missing or the text doesn't read), or
// "the page: {message}".
std::expected<nlohmann::json, std::string> page_answer(std::string_view text);

// A text as a JavaScript literal; none as null.
std::string js_text(std::string_view text);
std::string js_opt(const std::optional<std::string>& text);

}  // namespace qm_desktop::capture
