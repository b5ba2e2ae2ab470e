/*
 * Loads the built-in project templates and drafts a first fill for one from a transcript. The
 * embedded texts are parsed once, on the first call of all, and find searches that list.
 * draft_fill joins phrase lines into sentences, drops the weak ones, then gives the rest to scenes
 * by role, with draft_scene writing each entry. usable_shots works on one scene's fill and tells
 * which of its shots can be shown.
 */
#include "qm/core/catalog/templates.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "model/clip/unicode_case.hpp"
#include "qm/core/catalog/loading.hpp"
#include "qm/core/model/catalog/match.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/templates.hpp"

namespace qm_core::catalog::project_template {

namespace utf8 = qm_core::text::utf8;
namespace uc = model::clip::unicode;

namespace {

// The array size is written in both the return type and the static, so change both when adding a
// template. This order is also the order of all.
const std::array<std::string_view, 3>& texts() {
  static const std::array<std::string_view, 3> t = {
      qm_embed::templates::ugc_talking_head(),
      qm_embed::templates::saas_launch_30s(),
      qm_embed::templates::explainer(),
  };
  return t;
}

// Only the last byte after trimming counts: "Done. " ends a sentence, but a line closing with a
// quotation mark after the full stop doesn't.
bool ends_sentence(std::string_view s) {
  const std::string_view t = utf8::trim_white_space(s);
  return !t.empty() && (t.back() == '.' || t.back() == '!' || t.back() == '?');
}

// A word that, stripped of other characters at both ends, is made of digits, "," and ".".
bool is_number_word(std::string_view word) {
  // Works on code points so that non-ASCII letters and signs are classed properly. "$1,200!" is
  // stripped to "1,200" and passes, while "30s" keeps its letter and fails.
  std::u32string cs;
  for (std::size_t i = 0; i < word.size();) cs.push_back(utf8::next(word, i));
  std::size_t b = 0;
  std::size_t e = cs.size();
  while (b < e && !uc::is_alphanumeric(cs[b])) ++b;
  while (e > b && !uc::is_alphanumeric(cs[e - 1])) --e;
  if (b == e) return false;
  for (std::size_t i = b; i < e; ++i) {
    const char32_t c = cs[i];
    if (!((c >= U'0' && c <= U'9') || c == U',' || c == U'.')) return false;
  }
  return true;
}

bool holds_number(const SentenceGroup& g) {
  for (std::string_view w : utf8::split_white_space(g.text))
    if (is_number_word(w)) return true;
  return false;
}

const TemplateScene* first_with_role(const ProjectTemplate& tpl, std::string_view role) {
  for (const TemplateScene& s : tpl.scenes)
    if (s.role == role) return &s;
  return nullptr;
}

// Counts transcript lines, not seconds. A result of 0 keeps every sentence out, since a group
// holds at least one line.
std::size_t capacity(const TemplateScene* scene) {
  if (!scene) return 0;
  const auto it = scene->slots.find("lines");
  if (it == scene->slots.end() || !it->second.max) return 0;
  return static_cast<std::size_t>(*it->second.max);
}

}  // namespace

std::expected<ProjectTemplate, rec::ReadError> read_template(std::string_view text) {
  return rec::from_text<ProjectTemplate>(text);
}

// An unreadable text is reported and skipped, so the result can be shorter than the input and
// positions needn't match.
std::vector<ProjectTemplate> read_templates(std::span<const std::string_view> texts) {
  std::vector<ProjectTemplate> out;
  for (std::string_view text : texts) {
    if (auto t = read_template(text))
      out.push_back(std::move(*t));
    else
      report_unreadable("project template", t.error().message);
  }
  return out;
}

std::span<const std::string_view> builtin_template_texts() { return texts(); }

// The list never changes after it is built, so pointers returned by find stay valid.
const std::vector<ProjectTemplate>& all() {
  static const std::vector<ProjectTemplate> templates = read_templates(texts());
  return templates;
}

const ProjectTemplate* find(std::string_view id) {
  for (const ProjectTemplate& t : all())
    if (t.id == id) return &t;
  return nullptr;
}

std::string template_item_key(const TemplateShot& shot) {
  if (shot.preset) return *shot.preset;
  if (!shot.work) return "plain";
  return "work:" + *shot.work;
}

// The pointers refer into scene.shots, so the scene must outlive the result.
std::vector<const TemplateShot*> usable_shots(const TemplateScene& scene, const JsonMap& fill,
                                              bool cutout_available) {
  std::vector<const TemplateShot*> out;
  for (const TemplateShot& shot : scene.shots) {
    if (shot.needs && *shot.needs == "person" && !cutout_available) continue;
    const bool filled = std::all_of(
        shot.required_slots.begin(), shot.required_slots.end(),
        [&](const std::string& slot) { return json_text_field(fill, slot).has_value(); });
    if (filled) out.push_back(&shot);
  }
  return out;
}

void draft_scene(TemplateFill& fill, const TemplateScene& scene,
                 std::span<const SentenceGroup> groups) {
  nlohmann::json numbers = nlohmann::json::array();
  for (const SentenceGroup& g : groups)
    for (const PhraseLine& l : g.lines)
      numbers.push_back(static_cast<std::uint64_t>(l.line_number));
  JsonMap entry;
  entry.emplace("lines", rec::JsonValue(std::move(numbers)));
  if (!groups.empty()) {
    if (scene.slots.contains("headline"))
      entry.emplace("headline", rec::JsonValue(nlohmann::json(key_phrase(groups[0].text, 4))));
    if (scene.slots.contains("word"))
      entry.emplace("word", rec::JsonValue(nlohmann::json(key_phrase(groups[0].text, 2))));
  }
  // Assignment replaces any earlier entry for the scene, so all of a scene's groups must come in
  // one call.
  fill.scenes[scene.id] = std::move(entry);
}

// The order of steps sets priority: hook, proof and cta take their sentences first, whatever the
// budget, and problem and product share what remains.
TemplateFill draft_fill(const ProjectTemplate& tpl, std::span<const PhraseLine> lines,
                        double budget) {
  std::vector<SentenceGroup> groups;
  bool opens = true;
  for (const PhraseLine& l : lines) {
    // Microseconds to seconds: 1,500,000 gives 1.5. Pauses between lines aren't counted.
    const double secs = static_cast<double>(l.end.us - l.start.us) / 1e6;
    if (opens || groups.empty()) {
      groups.push_back({{l}, l.text, secs});
    } else {
      SentenceGroup& g = groups.back();
      g.lines.push_back(l);
      g.text += ' ';
      g.text += l.text;
      g.seconds += secs;
    }
    opens = ends_sentence(l.text);
  }

  std::vector<model::catalog::Sentence> sentences;
  for (const SentenceGroup& g : groups) sentences.push_back({g.text, g.seconds});
  std::vector<SentenceGroup> kept;
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (model::catalog::is_candidate_sentence(sentences, i)) kept.push_back(std::move(groups[i]));

  TemplateFill fill;
  std::vector<bool> placed(kept.size(), false);
  auto place = [&](const TemplateScene& scene, std::size_t i) {
    draft_scene(fill, scene, std::span(&kept[i], 1));
    placed[i] = true;
    budget -= kept[i].seconds;
  };

  // The first sentence of 2 to 6 seconds wins; failing that, the first kept sentence of any
  // length.
  std::optional<std::size_t> hook;
  for (std::size_t i = 0; i < kept.size() && !hook; ++i)
    if (kept[i].seconds >= 2.0 && kept[i].seconds <= 6.0) hook = i;
  if (!hook && !kept.empty()) hook = 0;
  if (const TemplateScene* s = first_with_role(tpl, "hook"); s && hook) place(*s, *hook);

  if (const TemplateScene* s = first_with_role(tpl, "proof")) {
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (!placed[i] && holds_number(kept[i])) {
        place(*s, i);
        break;
      }
    }
  }

  if (const TemplateScene* s = first_with_role(tpl, "cta"); s && s->required) {
    // Searches backwards, so the call to action comes from the latest free sentence.
    for (std::size_t i = kept.size(); i-- > 0;) {
      if (!placed[i]) {
        place(*s, i);
        break;
      }
    }
  }

  const TemplateScene* problem = first_with_role(tpl, "problem");
  const TemplateScene* product = first_with_role(tpl, "product");
  const std::size_t problem_cap = capacity(problem);
  const std::size_t product_cap = capacity(product);
  // With 18 seconds left, problem may use 6. An 8-second sentence then goes to product if its
  // lines fit, and a later 5-second one can still go to problem.
  double problem_budget = budget / 3;
  std::vector<SentenceGroup> to_problem, to_product;
  std::size_t problem_lines = 0, product_lines = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const SentenceGroup& g = kept[i];
    if (placed[i] || g.seconds > budget) continue;
    if (g.seconds <= problem_budget && problem_lines + g.lines.size() <= problem_cap) {
      to_problem.push_back(g);
      problem_lines += g.lines.size();
      problem_budget -= g.seconds;
      budget -= g.seconds;
    } else if (product_lines + g.lines.size() <= product_cap) {
      to_product.push_back(g);
      product_lines += g.lines.size();
      budget -= g.seconds;
    }
  }
  if (problem && !to_problem.empty()) draft_scene(fill, *problem, to_problem);
  if (product && !to_product.empty()) draft_scene(fill, *product, to_product);
  return fill;
}

}  // namespace qm_core::catalog::project_template
