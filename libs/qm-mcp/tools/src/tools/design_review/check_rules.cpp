/*
 * Runs the design rules one after another over a project and returns the issues they collect,
 * sorted. The rules share one `Context`, whose end time, shape and speech flag are worked out
 * before the first rule runs, and they append to a single list.
 */
#include "tools/design_review/rule_context.hpp"

namespace qm_mcp::design_review {

std::vector<DesignIssue> check_rules(const qm_core::model::project::Project& project) {
  using namespace rules;
  Context c{project, 0, false, false, {}};
  c.end = video_end(project);
  // `end` must be set before this test. An empty timeline or a zero length yields no issues, so no
  // rule runs without a clip and a non-zero end.
  if (project.timeline.clips.empty() || c.end == 0) return {};
  c.vertical = project.aspect.shape == qm_core::model::project::Aspect::Shape::tall;
  c.speech = speech_carries(project);
  Issues out;
  plan(c, out);
  crowded_frame(c, out);
  too_many_interrupts(c, out);
  hero_too_small(c, out);
  seam_reversed(c, out);
  text_cut(c, out);
  text_shrunk(c, out);
  sample_comment(c, out);
  placeholder(c, out);
  safe_zone(c, out);
  title_pass(c, out);
  too_many_fonts(c, out);
  no_type_scale(c, out);
  timid_headline(c, out);
  caption_too_small(c, out);
  dim_caption_words(c, out);
  small_ending(c, out);
  accent_overuse(c, out);
  colours(c, out);
  empty_and_static(c, out);
  even_pacing(c, out);
  thin_sound(c, out);
  plain_captions(c, out);
  bare_talking_head(c, out);
  off_beat(c, out);
  square_logo(c, out);
  faces_not_read(c, out);
  heavy_stroke(c, out);
  hand_made_titles(c, out);
  flat_video(c, out);
  busy_sound(c, out);
  unlevelled_mix(c, out);
  no_music(c, out);
  weak_ending(c, out);
  unsourced_number(c, out);
  sample_words_rule(c, out);
  heavy_effects(c, out);
  dead_opening(c, out);
  caption_on_face(c, out);
  card_on_face(c, out);
  repeated_ending(c, out);
  loud_texture(c, out);
  stacked_texture(c, out);
  // Until here the issues stand in the order the rules were called.
  sort_issues(out);
  return out;
}

}  // namespace qm_mcp::design_review
