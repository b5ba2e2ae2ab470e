/*
 * Turns the list of fonts that couldn't be fetched into the event payload and the sentence shown
 * with it. The payload carries each font as JSON, and its message is built from the same list, so
 * the two agree.
 */
#include "exports/missing_fonts.hpp"

#include <algorithm>

namespace qm_desktop::exports {

using nlohmann::json;

json to_json(const MissingFont& font) {
  json out = json::object();
  out["id"] = font.id;
  out["script"] = font.script;
  out["family"] = font.family;
  out["bytes"] = font.bytes;
  out["system_font"] = font.system_font ? json(*font.system_font) : json(nullptr);
  return out;
}

namespace {

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : between) + p;
  return out;
}

}  // namespace

// Splits off the families with no system font, since one such family is enough to withhold the
// offer of this computer's own fonts. With A covered and B not, the text names "A and B" as not
// downloaded but only B as having no font.
std::string fonts_missing_message(const std::vector<MissingFont>& fonts) {
  std::vector<std::string> all, without;
  for (const auto& f : fonts) {
    all.push_back(f.family);
    if (!f.system_font) without.push_back(f.family);
  }
  // A fetch that ended without naming anything still failed: it is said as "the fonts".
  std::string text = "Couldn't download " +
                     (all.empty() ? std::string("the fonts") : joined(all, " and ")) +
                     " (no connection?).";
  if (!without.empty())
    return text + " This computer has no font for " + joined(without, " or ") +
           " either, so that text would show as boxes. Try again when online.";
  return text +
         " Try again when online, or export with this computer's own font for it (the preview uses "
         "it too).";
}

json fonts_missing(const std::vector<MissingFont>& fonts) {
  json list = json::array();
  for (const auto& f : fonts) list.push_back(to_json(f));
  return json{{"fonts", std::move(list)}, {"message", fonts_missing_message(fonts)}};
}

}  // namespace qm_desktop::exports
