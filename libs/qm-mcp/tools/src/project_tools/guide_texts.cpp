/*
 * Supplies the guide tool's texts: a fixed how-to followed by the list of topics, or the text of
 * one topic. Both come through guide::lookup, so the list stays in step with the guide itself.
 */
#include "project_tools/guide_texts.hpp"

#include "tools/guide/guide.hpp"

namespace qm_mcp::project_tools {

namespace {

// The topics quoted in this text are ones an agent will ask for word for word, so renaming a part
// of the guide means changing them here too.
constexpr std::string_view making_a_video =
    "MAKING A VIDEO. You are the director, motion designer and editor: the tools hold the "
    "details, guide {topic} the rest. Decide in this order:\n"
    "1. The job: who watches, where, and what they should do after. Read notes_get first.\n"
    "2. One idea the whole video serves, said in a sentence.\n"
    "3. The story: a change from start through a turn to a payoff; frame 0 is the thumbnail; "
    "something new every 2-4 s; the hook lands in 1.5 s; an end card held 2-3 s.\n"
    "4. The look, once (guide topic \"LOOKS\"): one mood, at most two type families, one accent.\n"
    "5. Build with preset_apply, keyframe_set and batch; look with render_frame after each "
    "scene.\n"
    "6. Check (guide topic \"CHECK BEFORE EXPORT\"): project_validate, then export_video.\n"
    "Motion has roles (guide topic \"MOTION\"); seams carry direction (guide topic \"SEAMS\").";

}  // namespace

// The view is made a std::string first because a string_view can't be joined to a literal with +.
std::string guide_text() {
  return std::string(making_a_video) +
         "\n\nParts of the guide (guide {topic}): " + guide::lookup("list") + ".";
}

std::string guide_topic(std::string_view topic) { return guide::lookup(topic); }

}  // namespace qm_mcp::project_tools
