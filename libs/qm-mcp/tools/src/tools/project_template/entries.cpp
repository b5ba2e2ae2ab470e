/*
 * Builds the list of JSON tool descriptions for making and changing videos from templates; nothing
 * here runs a tool. definitions() pairs a tool name and its prose with an input schema, made by
 * wrapping property descriptions from typed() in object_schema(). Several descriptions refer to
 * other tools and arguments by their exact names, so renaming one means changing the prose that
 * mentions it too.
 */
#include <string>

#include "tools/project_template/project_template.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::project_template {

using nlohmann::json;

namespace {

// With no second argument, `required` is a null JSON value and the key is left out, which makes
// the properties optional. Passing an array such as ["id"] writes it as given.
json object_schema(json properties, json required = nullptr) {
  json schema = json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  if (!required.is_null()) schema["required"] = std::move(required);
  return schema;
}

// A null description leaves the key out, so typed("string") gives just {"type": "string"}.
json typed(const char* type, const char* description = nullptr) {
  json p = json::object();
  p["type"] = type;
  if (description) p["description"] = description;
  return p;
}

// Shared by the build and draft tools so their `replace` argument reads the same in both.
constexpr const char* replace_text = "Allow replacing other clips on the timeline.";

}  // namespace

json definitions() {
  json list = json::array();
  list.push_back(tools::tool_entry(
      "project_template_list",
      "Whole-video plans you fill in instead of editing by hand. Start here to make a new video. "
      "Returns each template's id, what it's for, and length.",
      object_schema({{"drafts", typed("boolean", "Also list templates still being tested.")}})));
  list.push_back(tools::tool_entry(
      "project_template_get",
      "A template's blanks: for each scene, what to put in it, its limits, and an example fill.",
      object_schema({{"id", typed("string")}}, json::array({"id"}))));
  // Takes no arguments, but still passes an empty object so that "properties" is {} and not null.
  list.push_back(tools::tool_entry(
      "media_overview",
      "Every file in the project's Media: id, file, kind, length, track, and a transcribed file's "
      "numbered spoken lines. Place each by id with clip_add_from_media, never by path.",
      object_schema(json::object())));
  // typed() has no way to limit the values, so the enum is added here before the property goes
  // into the build schema.
  json mode = typed("string");
  mode["enum"] = json::array({"check", "build"});
  // The schema says no more about `fill` than that it is an object. Its inner shape is given in
  // the description text, which has to be kept in step with what the code reads from a fill, such
  // as `lines`.
  list.push_back(tools::tool_entry(
      "project_template_build",
      "Makes the video from a template. mode \"check\" changes nothing and returns a table to "
      "show the person, or `fix` items: fix each one and call again. mode \"build\" builds it in "
      "one undo step, including cuts, layout, captions, music and polish. Never invent words a "
      "person says or numbers.",
      object_schema(
          {{"id", typed("string")},
           {"brief", typed("string", "What the person asked for, with any facts they gave.")},
           {"fill", typed("object",
                          "{take?: media id, scenes: {sceneId: {lines: [line numbers], ...its "
                          "other blanks}}}. project_template_get lists the blanks.")},
           {"mode", mode},
           {"replace", typed("boolean", replace_text)}},
          json::array({"id", "fill", "mode"}))));
  // Only `scene` is required; `fill`, `option` and `remove` are separate optional changes, so the
  // schema also accepts a call that gives none of them.
  list.push_back(tools::tool_entry(
      "project_template_scene_set",
      "Changes one scene of a video built from a template and rebuilds it, as one undo step. "
      "Blanks you leave out stay. Gives `fix` items like project_template_build.",
      object_schema(
          {{"scene", typed("string")},
           {"fill", typed("object", "That scene's blanks to change.")},
           {"option", typed("string",
                            "An option's key from project_template_scene_options: swaps the "
                            "scene's look and keeps its words.")},
           {"remove", typed("boolean", "Takes this scene out of the video.")}},
          json::array({"scene"}))));
  // Needs just the template id, unlike project_template_build, which also requires `fill` and
  // `mode`.
  list.push_back(tools::tool_entry(
      "project_template_draft",
      "Makes a first draft from a template and a transcribed take with no fill: it picks the "
      "lines itself, without AI, for the person to change after. Use project_template_build when "
      "you've chosen the lines yourself.",
      object_schema(
          {{"id", typed("string")},
           {"take", typed("string", "The take's media id (default: the first transcribed video).")},
           {"name", typed("string", "A promo from a recording: the product's name.")},
           {"line",
            typed("string", "A promo from a recording: what it does, in the person's words.")},
           {"replace", typed("boolean", replace_text)}},
          json::array({"id"}))));
  list.push_back(tools::tool_entry(
      "project_template_scene_options",
      "Each scene of a video built from a template: its options, which one is in use, and what "
      "an option still needs.",
      object_schema({{"scene", typed("string", "Only this scene.")}})));
  return list;
}

}  // namespace qm_mcp::project_template
