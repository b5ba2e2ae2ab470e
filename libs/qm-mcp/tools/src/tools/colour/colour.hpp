// The colour tools: automatic colour, white balance and colour keys from a point, a view of a
// colour layer's selection, matching clips to a reference, grade copying, ".cube" export, the
// scopes as numbers and saved looks; with the lookups, the clip measurement and the point colour
// they share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/grade_bake.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/colour/colour_stats.hpp"

namespace qm_mcp::color {

using qm_core::model::clip::Clip;
using qm_core::model::clip::ColorGrade;
using qm_core::model::project::Project;

template <class T>
using Result = std::expected<T, std::string>;

// The nine tool entries, in catalogue order.
nlohmann::json definitions();
// The answer of one of the nine tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

Answer color_auto(ToolHost& host, const nlohmann::json& args);
Answer color_white_balance(ToolHost& host, const nlohmann::json& args);
Answer color_key_pick(ToolHost& host, const nlohmann::json& args);
Answer color_key_view(ToolHost& host, const nlohmann::json& args);
Answer color_match(ToolHost& host, const nlohmann::json& args);
Answer grade_apply(ToolHost& host, const nlohmann::json& args);
Answer grade_export_lut(ToolHost& host, const nlohmann::json& args);
Answer scope_read(ToolHost& host, const nlohmann::json& args);
Answer looks(ToolHost& host, const nlohmann::json& args);

// ---- lookups ----

// A copy of the open project; the host's text, or "no project is open".
Result<Project> open_project(ToolHost& host);
// The clips whose id text `clip_ids` lists, in timeline order, each once.
std::vector<qm_core::ClipId> selected_clip_ids(std::span<const Clip> clips,
                                               const nlohmann::json& args);
// The clip the argument `name` names: "<name> is required" or "no clip with the id in <name>".
Result<const Clip*> clip_argument(std::span<const Clip> clips, const nlohmann::json& args,
                                  std::string_view name);
// `clip_modify` of that one clip's grade and nothing else.
qm_core::commands::CommandCall grade_command(const qm_core::ClipId& id, const ColorGrade& grade);
// The calls as one undo step under `label`, then `project_changed`; the step's error otherwise.
Result<void> apply_step(ToolHost& host, std::string_view label,
                        const std::vector<qm_core::commands::CommandCall>& calls);
// The clip's grade, or the neutral grade.
ColorGrade grade_or_neutral(const Clip& clip);
bool is_color_layer(const Clip& clip);

// ---- grades for pixels ----

// A grade prepared with its LUT file, which stays loaded as long as the grade is used; a LUT
// that can't be read is left out.
struct PixelGrade {
  std::shared_ptr<const void> lut_data;
  qm_core::logic::grade_bake::PreparedGrade prepared;
};
PixelGrade prepare_with_lut(const ColorGrade& grade);
using PixelFunction = Rgb (*)(const qm_core::logic::grade_bake::PreparedGrade&, Rgb);
// The per-colour stage: footage, LUT, exposure, the tone sliders, wheels, curves and hsl.
Rgb grade_base_pixel(const qm_core::logic::grade_bake::PreparedGrade& grade, Rgb rgb);
// The whole grade: that stage, then the look's sliders and the detail passes.
Rgb grade_pixel(const qm_core::logic::grade_bake::PreparedGrade& grade, Rgb rgb);

// ---- measuring ----

struct LayerGrade {
  ColorGrade grade;
  float strength = 0;
};
// A colour layer's grade and strength at timeline time `at`; none when it adds nothing.
std::optional<LayerGrade> layer_at(const Clip& layer, qm_core::Time at);

// Samples of three frames (15, 50 and 85 % into the clip) of the clip's own media, through
// `pixel` of `grade` and, with `with_layers`, the colour layers over it then.
Result<ColorStats> measure_clip(const Project& project, const Clip& clip, const PixelGrade& grade,
                                PixelFunction pixel, bool with_layers);

// ---- pictures ----

struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // rows of width × 3 bytes
};
// A PNG or JPEG picture, told apart by its content; the reader's text when it can't be read.
Result<RgbPicture> decode_picture(std::span<const std::uint8_t> bytes);
// The mean colour of the up to 7 × 7 pixels around the point (fractions of the picture).
Rgb window_colour(const RgbPicture& picture, double x, double y);
Result<Rgb> point_colour(std::span<const std::uint8_t> bytes, double x, double y);
// The project as it shows under `layer`: without it and the colour layers stacked above it.
Project project_under_layer(const Project& project, const Clip& layer);

// ---- saved looks ----

struct SavedLook {
  std::string name;
  ColorGrade grade;
};
std::filesystem::path looks_dir();
std::optional<std::filesystem::path> look_path(std::string_view name);
std::optional<std::filesystem::path> look_path_of(SavedLook look);
std::vector<SavedLook> list_looks();
// The first look whose name matches with only A to Z folded; none otherwise.
const SavedLook* find_look(std::span<const SavedLook> looks, std::string_view name);
// {"name", "grade"} per look, in order.
nlohmann::json look_rows(std::span<const SavedLook> looks);
Result<void> save_look(SavedLook look);
bool remove_look_file(const std::filesystem::path& path);
Result<std::string> name_argument(const nlohmann::json& args);
nlohmann::json looks_result();
// The text of a look file and the look read back from one.
std::string look_file_text(const SavedLook& look);
std::optional<SavedLook> read_look_file(std::string_view text);

// ---- steps over clips and lists ----

// The elements of a JSON array that are strings, as views of their text.
std::vector<std::string_view> json_str_refs_of(const nlohmann::json& array);
// The clips whose id text is one of `texts`, in project order, each once.
std::vector<qm_core::ClipId> clip_ids_in_list(std::span<const Clip> clips,
                                              std::span<const std::string_view> texts);
// Every other clip that plays the source's media; none when the source plays none.
std::vector<qm_core::ClipId> same_media_clips(std::span<const Clip> clips, const Clip& source);
// Every other clip with media on the source's track and lane.
std::vector<qm_core::ClipId> same_lane_clips(std::span<const Clip> clips, const Clip& source);
// One grade command per clip, in order.
std::vector<qm_core::commands::CommandCall> grade_commands(std::span<const qm_core::ClipId> ids,
                                                           const ColorGrade& grade);
// Sample i of n at the middle of its part of [start, start + length), for i from a to b − 1,
// in whole microseconds toward zero.
std::vector<std::int64_t> sample_times(std::int64_t start, std::int64_t length, std::size_t n,
                                       std::size_t a, std::size_t b);
// The colour layers other than `clip` that cover `at` (start ≤ at < end), with their grades.
std::vector<LayerGrade> color_layers_at(std::span<const Clip> clips, const Clip& clip,
                                        qm_core::Time at);
// The id text of the first clip, in list order, whose id isn't among `known`.
std::optional<std::string> first_new_clip_id(std::span<const Clip> clips,
                                             const std::unordered_set<std::string>& known);
// Colour texts in one form: trimmed, every leading "#" gone, ASCII letters upper-cased; the
// extra one last. Appended to `out`.
void colour_text_keys(std::span<const std::string> colours, std::optional<std::string_view> extra,
                      std::vector<std::string>& out);

// ---- small steps ----

// A JSON integer as a signed 64-bit value; none for anything else or one out of range.
std::optional<std::int64_t> integer_of(const nlohmann::json* value);
// Halves away from zero.
float rounded(float v);
// "#RRGGBB" of a colour 0 to 1.
std::string hex_colour(Rgb c);
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace qm_mcp::color
