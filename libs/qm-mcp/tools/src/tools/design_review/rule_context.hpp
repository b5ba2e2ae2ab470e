// What the design review's rules share: the project, its measures, and what the pass over the
// text layers gathered for the type and colour rules.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "tools/design_review/collect.hpp"
#include "tools/design_review/issue.hpp"

namespace qm_mcp::design_review::rules {

using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;
using qm_core::model::project::Project;
using Issues = std::vector<DesignIssue>;

// Largest start + duration; 0 without clips.
std::int64_t video_end(const Project& project);
bool on_screen(const Clip& clip, std::int64_t t);
std::int64_t clip_end_us(const Clip& clip);
const TextContent* text_of(const Clip& clip);
// The rules' shared measures: the text clips whose text isn't blank, captions left out, in
// project order; and of given clips the ids of those on screen at t.
std::vector<const Clip*> text_clips(const Project& project);
std::vector<std::string> ids_on_screen(const std::vector<const Clip*>& clips, std::int64_t t);
// The pictures (screen, camera, b-roll and image clips) on screen at t whose size is 0.15 or
// more: (id, size).
std::vector<std::pair<std::string, float>> pictures_at(const Project& project, std::int64_t t);
// The first of those in the clips' stored order, if any.
std::optional<std::pair<std::string, float>> first_big_picture_at(const std::vector<Clip>& clips,
                                                                  std::int64_t t);
std::size_t word_count(std::string_view text);
// Last minus first value of a property's keys in the clip's last (exit) or first window.
float keyframe_delta(const Clip& clip, qm_core::model::animation::AnimProp property,
                     std::int64_t window, bool exit);
bool is_clock_text(std::string_view text);
bool speech_carries(const Project& project);
std::string normalised_colour(std::string_view colour);
bool is_visual(ClipKind kind);
// Every character in lower (upper) case, one code point for one.
std::string lower_text(std::string_view text);
std::string upper_text(std::string_view text);

// An issue without clips or time.
DesignIssue issue(std::string_view rule, std::string_view severity, std::string detail,
                  std::string fix);

template <class T>
const T* content_as(const Clip& clip) {
  if (!clip.content) return nullptr;
  return std::get_if<T>(&*clip.content);
}

// Gathered by the pass over the text layers.
struct TextPass {
  std::map<std::string, std::vector<std::string>> families;
  std::map<std::string, std::vector<std::string>> colours;
  std::vector<std::string> heavy;
  std::size_t titles = 0;
  std::size_t hand_made = 0;
  std::size_t accented = 0;
  std::set<std::int64_t> size_buckets;
  float biggest = 0;
  std::vector<float> caption_sizes;
};

struct Context {
  const Project& project;
  std::int64_t end = 0;
  bool vertical = false;
  bool speech = false;
  TextPass text;
  // The per-format number: the first value, or the second on 9:16.
  float pick(float wide, float tall) const { return vertical ? tall : wide; }
};

// The families, in run order.
void plan(const Context& c, Issues& out);
void crowded_frame(const Context& c, Issues& out);
void too_many_interrupts(const Context& c, Issues& out);
void hero_too_small(const Context& c, Issues& out);
void seam_reversed(const Context& c, Issues& out);
void text_cut(const Context& c, Issues& out);
void text_shrunk(const Context& c, Issues& out);
void sample_comment(const Context& c, Issues& out);
void placeholder(const Context& c, Issues& out);
void safe_zone(const Context& c, Issues& out);
// placeholder_copy, stock_copy, text_too_small, wall_of_text and too_quick_to_read per title,
// gathering the pass's measures on the way.
void title_pass(Context& c, Issues& out);
void too_many_fonts(const Context& c, Issues& out);
void no_type_scale(const Context& c, Issues& out);
void timid_headline(const Context& c, Issues& out);
void caption_too_small(const Context& c, Issues& out);
void dim_caption_words(const Context& c, Issues& out);
void small_ending(const Context& c, Issues& out);
void accent_overuse(const Context& c, Issues& out);
void colours(const Context& c, Issues& out);  // too_many_colours or off_brand_colour
void empty_and_static(const Context& c, Issues& out);
void even_pacing(const Context& c, Issues& out);
void thin_sound(const Context& c, Issues& out);
void plain_captions(const Context& c, Issues& out);
void bare_talking_head(const Context& c, Issues& out);
void off_beat(const Context& c, Issues& out);
void square_logo(const Context& c, Issues& out);
void faces_not_read(const Context& c, Issues& out);
void heavy_stroke(const Context& c, Issues& out);
void hand_made_titles(const Context& c, Issues& out);
void flat_video(const Context& c, Issues& out);
void busy_sound(const Context& c, Issues& out);
void unlevelled_mix(const Context& c, Issues& out);
void no_music(const Context& c, Issues& out);
void weak_ending(const Context& c, Issues& out);
void unsourced_number(const Context& c, Issues& out);
void sample_words_rule(const Context& c, Issues& out);
void heavy_effects(const Context& c, Issues& out);
void dead_opening(const Context& c, Issues& out);
void caption_on_face(const Context& c, Issues& out);
void card_on_face(const Context& c, Issues& out);
void repeated_ending(const Context& c, Issues& out);
void loud_texture(const Context& c, Issues& out);
void stacked_texture(const Context& c, Issues& out);

// The text and shape layers that cover a face of the full-frame footage under their middle.
std::vector<std::string> text_over_faces(const Project& project);

}  // namespace qm_mcp::design_review::rules
