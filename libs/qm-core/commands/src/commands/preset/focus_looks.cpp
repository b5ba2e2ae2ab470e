// Ready-made depth-of-field looks for one layer.
#include "commands/preset/motion.hpp"

#include <algorithm>
#include <utility>

#include "qm/core/model/clip/grade.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"

namespace qm_core::commands::preset::motion {

namespace {

using nlohmann::json;

// These commands take a list of clip ids, so the single layer is wrapped in a list of one.
json one_id(const model::clip::Clip& clip) { return json::array({clip.id.to_string()}); }

// The changes are taken by value, so the id list is added to this function's own copy.
OneCall modify_call(const model::clip::Clip& clip, json changes) {
  changes["clip_ids"] = one_id(clip);
  return call_from_parts<commands::clip::clip_modify::ClipModify>(std::move(changes));
}

// The layer's grade (or a neutral one) with the saturation raised by 30, up to 100.
json miniature_grade(const model::clip::Clip& clip) {
  // The whole grade is written out and sent back, so the layer's other grade settings keep their
  // values.
  json grade = rec::to_tree(clip.grade.value_or(model::clip::ColorGrade{}));
  // Setting a key on a JSON value such as a text or number would throw, so anything but an object
  // is replaced.
  if (!grade.is_object()) grade = json::object();
  const auto it = grade.find("saturation");
  const bool number = it != grade.end() && it->is_number();
  // A saturation of 50 becomes 80, 85 stops at 100 and -20 becomes 10; with no number to start
  // from it is 30.
  grade["saturation"] = number ? std::min(it->get<double>() + 30.0, 100.0) : 30.0;
  return grade;
}

}  // namespace

OneCall set_focus_call(const model::clip::Clip& clip, json args) {
  args["clip_ids"] = one_id(clip);
  return call_from_parts<commands::clip::clip_set_focus::ClipSetFocus>(std::move(args));
}

// Only builds the commands; the caller writes them in the order given here. Any failed build is
// still held in its entry when the list reaches collect.
Calls focus_look_calls(std::string_view look, const model::clip::Clip& clip) {
  std::vector<OneCall> built;
  if (look == "spotlight") {
    built.push_back(set_focus_call(clip, json{{"shape", "spot"},
                                              {"spot", "wide"},
                                              {"blur", 30.0},
                                              {"sharp", 0.45},
                                              {"softness", 0.5},
                                              {"look", "clean"},
                                              {"follow", "off"}}));
  } else if (look == "follow_click") {
    // A spot as in "spotlight", but round, with lower blur and sharp values, and following clicks
    // instead of staying put.
    built.push_back(set_focus_call(clip, json{{"shape", "spot"},
                                              {"spot", "round"},
                                              {"blur", 26.0},
                                              {"sharp", 0.35},
                                              {"softness", 0.4},
                                              {"look", "clean"},
                                              {"follow", "clicks"}}));
  } else if (look == "miniature") {
    built.push_back(set_focus_call(clip, json{{"shape", "band"},
                                              {"blur", 40.0},
                                              {"sharp", 0.22},
                                              {"softness", 0.3},
                                              {"angle", 0.0},
                                              {"look", "clean"},
                                              {"follow", "off"}}));
    // Worked out from the clip as passed in, before the focus command above has been written.
    built.push_back(modify_call(clip, json{{"grade", miniature_grade(clip)}}));
  } else if (look == "macro_band") {
    // A layer already turned keeps its own tilt.
    if (clip.transform.rotate_x == 0.0f && clip.transform.rotate_y == 0.0f)
      built.push_back(modify_call(clip, json{{"rotate_x", 35.0}}));
    // Follows the optional turn, so a flat layer gets two commands and one already turned about
    // either axis gets only this one. The point at 0.5, 0.5 is set outright, whatever focus the
    // layer had.
    built.push_back(set_focus_call(clip, json{{"shape", "lens"},
                                              {"blur", 28.0},
                                              {"sharp", 0.04},
                                              {"x", 0.5},
                                              {"y", 0.5},
                                              {"look", "bokeh"},
                                              {"follow", "off"}}));
  } else {
    // An unknown look fails as a whole, so the caller has no commands to write.
    return std::unexpected(edit::CoreError::invalid("no focus look called " + std::string(look)));
  }
  return collect(std::move(built));
}

}  // namespace qm_core::commands::preset::motion
