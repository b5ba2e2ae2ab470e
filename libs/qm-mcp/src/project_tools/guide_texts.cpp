/*
 * Builds the guide tool's answers from one fixed table of part titles and one notice that the
 * guide isn't built in. Both public functions join the table afresh on each call and share no
 * changing state.
 */
#include "project_tools/guide_texts.hpp"

#include <array>

namespace qm_mcp::project_tools {

namespace {

// The array size is fixed: a title more than 31 fails to compile, and a size above the number of
// titles would leave empty entries in the list.
constexpr std::array<std::string_view, 31> part_titles = {
    "PROJECT",
    "ANIMATION",
    "CAMERA",
    "SOUND",
    "BACKGROUNDS",
    "LUTS AND COLOR LAYERS",
    "MUSIC",
    "FIGMA STORYBOARDS",
    "LOOK AND CHECK",
    "ICONS, FONTS AND PICTURES",
    "CATALOGUE ITEMS ARE YOUR OWN COPY",
    "BLEND MODES",
    "RIGS (CUT-OUT CHARACTERS)",
    "CHARACTERS (RIVE)",
    "MOTION FROM A REFERENCE",
    "RECREATING A VIDEO (WHEN THE PERSON WANTS IT THE SAME)",
    "STORIES AND TALKING HEADS",
    "SHORTS (ONE LONG VIDEO INTO SHORT ONES)",
    "WATCH, LISTEN AND KNOW THE FOOTAGE",
    "EDITORIAL TRIMS",
    "MOTION",
    "SEAMS",
    "EDITING LANGUAGE",
    "WORK WITH THE PERSON",
    "CHECK BEFORE EXPORT",
    "SCREENSHOTS",
    "LOGOS",
    "LAYOUT",
    "DEPTH",
    "LOOKS",
    "BY HAND",
};

std::string part_list() {
  std::string out;
  for (std::string_view title : part_titles) {
    if (!out.empty()) out += ", ";
    out += title;
  }
  return out + ", CATALOGUE, CODE";
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

constexpr std::string_view not_built =
    "The agent guide isn't in this build yet: each tool's description says how it works.";

}  // namespace

std::string guide_text() {
  return std::string(not_built) + "\n\nParts of the guide (guide {topic}): " + part_list() + ".";
}

// Only the topic "list", in any ASCII case, changes the answer; every other topic, even a listed
// title, gets the notice with the parts.
std::string guide_topic(std::string_view topic) {
  if (upper_ascii(topic) == "LIST") return part_list();
  return std::string(not_built) + " Parts of the guide: " + part_list() + ".";
}

}  // namespace qm_mcp::project_tools
