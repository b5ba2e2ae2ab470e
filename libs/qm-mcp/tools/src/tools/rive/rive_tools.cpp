/*
 * Answers the rive_inspect tool: it turns a path or an https link into a local file, has the
 * reader parse its bytes and sends back the artboards as compact JSON followed by usage advice.
 * Control runs straight down call, and a step that fails leaves at once with an error text.
 * Nothing is kept between calls; the downloader comes in as an argument.
 */
#include "tools/rive/rive_tools.hpp"

#include "project_tools/arms.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/rive/rive_reader.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::rive {

using nlohmann::json;

namespace {

// Goes out in the tool list, before a file is inspected, while guidance below travels with each
// successful answer. Both state the rules on bool poses, talk spans and talk_lane, so a change to
// one belongs in the other too.
constexpr std::string_view description =
    "What a Rive character (.riv) can do: artboards, animations, state machines and inputs "
    "(bool, number, trigger), plus properties bound to the file's view model (marked bound — "
    "they drive the same way). Use only those names on a rive-player layer (media_add a .riv, "
    "or clip_add_code {preset: \"rive-player\", vars: {file, artboard, state_machine, inputs, "
    "talk, talk_input}}). `inputs` is [{at (seconds from the clip start), input, value | fire: "
    "true}]. One bool pose at a time: write the previous bool false at the same at, then the "
    "new true. `talk` holds `talk_input` on only while the voice is loud (\"0.72-1.12, "
    "1.52-2.94\"), on top of the current pose — never the whole clip, and not by merging "
    "transcript words. `talk_lane` is empty for any overlapping speech, `microphone:0` for that "
    "lane, or `none` so this character stays quiet. A second character is another rive-player "
    "layer with its own `talk_lane` (code_edit on that clip). Bones and meshes stay in the Rive "
    "editor. The bone rig is for still images only.";

constexpr std::string_view guidance =
    "The first artboard and its first state machine play unless you name others. Drive only "
    "these input names; inputs marked bound live on the file's view model and drive the same "
    "way. One bool pose at a time (false for the previous, then true). A mouth bool, or a mouth "
    "number if there's no bool, goes in talk_input; talk spans are the loud parts of the voice, "
    "on top of the current pose, not the whole clip and not merged transcript words. talk_lane "
    "picks which voice this character follows, or none.";

// Without a downloader the link is refused as media_add refuses links.
constexpr std::string_view no_download =
    "couldn't download it: links can't be downloaded in this build yet. Download the file, then "
    "pass its path.";

}  // namespace

json definitions() {
  json path = {{"type", "string"},
               {"description", "The .riv file (a path, or an https link straight to it)."}};
  // In nlohmann's brace lists, pairs that start with a string build an object, but {"path"} alone
  // builds the array ["path"], which is the form required needs.
  json schema = {
      {"type", "object"}, {"properties", {{"path", std::move(path)}}}, {"required", {"path"}}};
  json list = json::array();
  list.push_back(tools::tool_entry("rive_inspect", std::string(description), std::move(schema)));
  return list;
}

std::optional<Answer> call(std::string_view name, const json& args, const LinkDownload& download) {
  if (name != "rive_inspect") return std::nullopt;
  const std::string* given = tools::text_member(args, "path");
  if (!given) return std::unexpected(std::string("path is required"));
  std::string path;
  if (given->size() >= 8 && given->starts_with("https://")) {
    if (!download) return std::unexpected(std::string(no_download));
    auto saved = download(*given);
    if (!saved) return std::unexpected(std::move(saved.error()));
    path = std::move(*saved);
  } else if (safe_path::is_address(*given)) {
    return std::unexpected("only https links can be fetched; " + *given + " is no file");
  } else {
    path = project_tools::located_path(*given);
  }
  auto bytes = read_whole_file(path);
  // Names the located or downloaded path, which can differ from the text the caller typed.
  if (!bytes) return std::unexpected("couldn't read " + path + ": " + bytes.error());
  auto read = rive_json(*bytes);
  if (!read) return std::unexpected(std::move(read.error()));
  json answer = json::object();
  // The artboards are moved out because read isn't used again; without that member the answer
  // carries null.
  answer["artboards"] = read->contains("artboards") ? std::move((*read)["artboards"]) : json();
  answer["path"] = path;
  return dispatch::text_result(dispatch::compact_json(answer) + "\n\n" + std::string(guidance));
}

}  // namespace qm_mcp::rive
