// The built-in project templates and the operations the template tools build on besides the
// fill check: finding and listing templates, naming a shot choice, picking the shots a filled
// scene can use, and drafting a first fill from a take's transcript.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/catalog/template_lines.hpp"
#include "qm/core/catalog/template_records.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::catalog::project_template {

// One whole template text; only white space may follow the value.
std::expected<ProjectTemplate, rec::ReadError> read_template(std::string_view text);

// The templates of `texts` that read, in order; a text that doesn't read is left out and said
// so on standard error.
std::vector<ProjectTemplate> read_templates(std::span<const std::string_view> texts);

// The carried template texts, in catalogue order.
std::span<const std::string_view> builtin_template_texts();

// The built-in templates that read, in catalogue order. Read once, on first use, from any thread;
// a text that doesn't read is left out (and said so on standard error).
const std::vector<ProjectTemplate>& all();
// The template whose id equals `id` byte for byte; null when there is none.
const ProjectTemplate* find(std::string_view id);

// A shot's key: its preset, "plain" without preset or work, else "work:" and the work slot.
std::string template_item_key(const TemplateShot& shot);

// The scene's shots, in order, whose needs are met (a "person" shot needs the speaker cut out)
// and whose required slots all hold a value in the scene's fill object.
std::vector<const TemplateShot*> usable_shots(const TemplateScene& scene, const JsonMap& fill,
                                              bool cutout_available);

// The phrase lines of one sentence, for drafting.
struct SentenceGroup {
  std::vector<PhraseLine> lines;
  std::string text;
  double seconds = 0;
  bool operator==(const SentenceGroup&) const = default;
};

TemplateFill draft_fill(const ProjectTemplate& tpl, std::span<const PhraseLine> lines,
                        double budget_seconds);
// Writes the scene's entry: its lines, and a headline or big word from the first group.
void draft_scene(TemplateFill& fill, const TemplateScene& scene,
                 std::span<const SentenceGroup> groups);

}  // namespace qm_core::catalog::project_template
