/*
 * Splits serif runs so that characters of scripts with an available serif family use that family.
 * plan_serif_fallback decides for the whole text whether serif is wanted and which East Asian
 * script leads; apply_serif_fallback then cuts each serif run where the needed family changes. The
 * plan points to the caller's family set, which must outlive it.
 */
#include "text/serif_fallback.hpp"

#include <unicode/uchar.h>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::text {

namespace scripts = qm_core::logic::scripts;
namespace utf8 = qm_core::text::utf8;

// One serif span is enough to make the plan active, but non-serif runs still pass through
// unchanged later.
SerifFallbackPlan plan_serif_fallback(const TextSpec& spec, const std::set<std::string>& families) {
  SerifFallbackPlan plan;
  if (families.empty()) return plan;
  bool span_serif = false;
  for (const SpanSpec& s : spec.spans)
    span_serif = span_serif || (s.font && scripts::is_serif_family(*s.font));
  const bool serif = (spec.font && scripts::is_serif_family(*spec.font)) || span_serif;
  if (!serif) return plan;
  scripts::ScriptTally tally;
  scripts::tally_text(tally, spec.text);
  for (const SpanSpec& s : spec.spans) scripts::tally_text(tally, s.text);
  for (const scripts::ScriptPack* p : scripts::packs_for_tally(tally)) {
    if (p->id == "jpan" || p->id == "hans" || p->id == "hant" || p->id == "kore") {
      plan.han_script = p;
      break;
    }
  }
  plan.families = &families;
  plan.active = true;
  return plan;
}

namespace {

bool serif_run(const RunAttrs& a) {
  if (a.kind == FamilyKind::Serif) return true;
  return a.kind == FamilyKind::Named && scripts::is_serif_family(a.family);
}

std::optional<std::string> need_of(const SerifFallbackPlan& plan, char32_t c) {
  std::string one;
  utf8::append(one, c);
  const auto packs = scripts::packs_for_text(one);
  if (packs.empty()) return std::nullopt;
  const scripts::ScriptPack* p = packs.front();
  // Han characters follow the text's leading script: if that is jpan, a character whose own pack
  // is hans takes the Japanese serif family.
  if ((p->id == "hans" || p->id == "hant") && plan.han_script) p = plan.han_script;
  const std::string family(p->serif);
  if (!plan.families->contains(family)) return std::nullopt;
  return family;
}

}  // namespace

std::vector<TextRunSpan> apply_serif_fallback(const SerifFallbackPlan& plan, std::string_view text,
                                              std::vector<TextRunSpan> runs) {
  if (!plan.active) return runs;
  std::vector<TextRunSpan> out;
  for (TextRunSpan& run : runs) {
    if (!serif_run(run.attrs)) {
      out.push_back(std::move(run));
      continue;
    }
    std::size_t piece = run.start;
    std::optional<std::string> family;
    // Emits the piece up to `at` with the current family, so it must run before `family` changes.
    // Empty pieces are dropped.
    const auto close = [&](std::size_t at) {
      if (at > piece) {
        TextRunSpan r{piece, at, run.attrs};
        if (family) {
          r.attrs.kind = FamilyKind::Named;
          r.attrs.family = *family;
        }
        out.push_back(std::move(r));
      }
      piece = at;
    };
    const std::string_view body = text.substr(run.start, run.end - run.start);
    for (std::size_t i = 0; i < body.size();) {
      // Taken before utf8::next moves i past the character, so cuts fall in front of it.
      const std::size_t at = run.start + i;
      const char32_t c = utf8::next(body, i);
      if (auto need = need_of(plan, c)) {
        if (family != need) {
          close(at);
          family = need;
        }
      } else if (u_isalpha(static_cast<UChar32>(c)) ||
                 u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
                 u_isdigit(static_cast<UChar32>(c)) ||
                 u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
        // Only letters and numbers end a fallback piece. A space between a Han and a Latin word
        // stays with the Han piece, and the cut falls at the Latin letter.
        if (family) {
          close(at);
          family.reset();
        }
      }
    }
    close(run.end);
  }
  return out;
}

}  // namespace qm_engine::text
