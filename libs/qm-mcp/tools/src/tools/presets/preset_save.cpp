// preset_save: a group of the open project kept in the presets folder as a saved preset, with
// the variables an agent opens up, its media bundled beside it and a preview picture.
#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/preset/variables.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/presets/presets.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::presets {

namespace fs = std::filesystem;
namespace mp = qm_core::model::preset;
namespace rec = qm_core::rec;
using mp::VarField;
using mp::VarKind;
using nlohmann::json;
using qm_core::model::clip::Clip;

// One entry of the "variables" argument.
struct VarAsk {
  std::string name;
  std::optional<std::string> label;
  // describe marks kind as required, so this default never stands in for an entry that lacks one.
  VarKind kind = VarKind::Text;
  // When absent, make_variable takes the field that default_field gives for the kind.
  std::optional<VarField> field;
  // Works together with group_id: a layer is set when either one picks it, and giving neither ends
  // in the "sets nothing" error.
  std::vector<std::string> clip_ids;
  std::optional<std::string> group_id;
  std::optional<std::uint16_t> max;
  // Read only for number variables; without it default_range supplies the limits.
  std::optional<std::array<float, 2>> range;
  // Read only for choice variables, and make_variable may add the current value in front.
  std::optional<std::vector<std::string>> options;
  bool operator==(const VarAsk&) const = default;
};

// The pointer only selects the overload and is never read. Both tables are static, so the returned
// reference, and the fields that desc refers to, outlive the call.
const rec::RecordDesc& describe(const VarAsk*) {
  using T = VarAsk;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "What values fill it by."),
      rec::field<&T::label>("label", rec::optional_defaulted, "What people see."),
      rec::field<&T::kind>("kind", rec::required, "What it holds."),
      rec::field<&T::field>("field", rec::optional_defaulted, "The property it sets."),
      rec::field<&T::clip_ids>("clip_ids", rec::defaulted, "The layers it sets."),
      rec::field<&T::group_id>("group_id", rec::optional_defaulted, "A sub-group it sets."),
      rec::field<&T::max>("max", rec::optional_defaulted, "Longest text."),
      rec::field<&T::range>("range", rec::optional_defaulted, "Lowest and highest number."),
      rec::field<&T::options>("options", rec::optional_defaulted, "What a choice offers."),
  };
  static constexpr rec::RecordDesc desc{"PresetVariable", fields, "A variable to save.",
                                        "qm_mcp::presets::VarAsk"};
  return desc;
}

namespace {

std::string_view field_name(VarField field) {
  switch (field) {
    case VarField::Text:
      return "text";
    case VarField::Color:
      return "color";
    case VarField::Stroke:
      return "stroke";
    case VarField::Media:
      return "media";
    case VarField::Size:
      return "size";
    case VarField::Opacity:
      return "opacity";
    case VarField::Radius:
      return "radius";
    case VarField::Blur:
      return "blur";
    case VarField::Visible:
      return "visible";
    case VarField::Font:
      return "font";
    case VarField::Align:
      return "align";
  }
  return "text";
}

// Each pair listed here must also pass kind_sets, otherwise an entry that names no field would be
// refused.
VarField default_field(VarKind kind) {
  switch (kind) {
    case VarKind::Text:
      return VarField::Text;
    case VarKind::Colour:
      return VarField::Color;
    case VarKind::Media:
      return VarField::Media;
    case VarKind::Number:
      return VarField::Size;
    case VarKind::Toggle:
      return VarField::Visible;
    case VarKind::Choice:
      return VarField::Align;
  }
  return VarField::Text;
}

// Number and choice cover several fields, the other kinds fewer. A new field has to be listed here
// before a variable can set it; an unlisted pair makes make_variable refuse the entry.
bool kind_sets(VarKind kind, VarField field) {
  switch (kind) {
    case VarKind::Text:
      return field == VarField::Text;
    case VarKind::Colour:
      return field == VarField::Color || field == VarField::Stroke;
    case VarKind::Media:
      return field == VarField::Media;
    case VarKind::Number:
      return field == VarField::Size || field == VarField::Opacity || field == VarField::Radius ||
             field == VarField::Blur;
    case VarKind::Toggle:
      return field == VarField::Visible;
    case VarKind::Choice:
      return field == VarField::Font || field == VarField::Align;
  }
  return false;
}

// Reached only for number variables saved without a range. Size has no case of its own and takes
// the final 8 to 400.
std::array<float, 2> default_range(VarField field) {
  switch (field) {
    case VarField::Opacity:
      return {0, 100};
    case VarField::Radius:
      return {0, 200};
    case VarField::Blur:
      return {0, 100};
    default:
      return {8, 400};
  }
}

// Compares plain ASCII ranges, so the locale plays no part and accented letters are refused. The
// first character must be a letter: "title_1" passes, "1title" and "_title" don't.
bool good_variable_name(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.empty() || !letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string trimmed(std::string_view s) {
  return std::string(qm_core::text::utf8::trim_white_space(s));
}

// The saved variable for one entry, or the message that ends the tool.
std::expected<mp::PresetVar, std::string> make_variable(const Preset& preset, const VarAsk& ask,
                                                        std::span<const mp::PresetVar> accepted) {
  if (!good_variable_name(ask.name))
    return std::unexpected("variable name " + in_quotes(ask.name) + ": letters, digits and _ only");
  // The comparison is exact, so "Title" and "title" count as two names.
  for (const auto& v : accepted)
    if (v.name == ask.name)
      return std::unexpected("two variables are named " + in_quotes(ask.name));
  const VarField field = ask.field.value_or(default_field(ask.kind));
  if (!kind_sets(ask.kind, field))
    return std::unexpected(text::lower("variable " + in_quotes(ask.name) + ": a " +
                                       std::string(kind_name(ask.kind)) + " variable can't set " +
                                       std::string(field_name(field))));
  // The targets hold positions in preset.clips, so that list must not change until they have been
  // turned into ids below.
  auto targets = variable_targets(preset.clips, ask.clip_ids, ask.group_id, field);
  // Narrowing applies only when a colour variable names a group and no layers; layers listed by id
  // are all kept, whatever their paint.
  if (ask.kind == VarKind::Colour && ask.group_id && ask.clip_ids.empty() && targets.size() >= 2) {
    // Only the layers painted like the biggest one: a card's main colour, not its accents.
    std::size_t biggest = 0;
    // Starts below zero so that even a layer with no area can be the first candidate.
    float biggest_area = -1;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const auto& t = preset.clips[targets[i].first].transform;
      const float area = t.width * t.height;
      // On a tie the later layer wins: areas 100, 400, 400 choose the third.
      if (area >= biggest_area) {
        biggest_area = area;
        biggest = i;
      }
    }
    const auto paint = mp::read_field(field, preset.clips[targets[biggest].first]);
    // The biggest layer matches its own paint, so at least one target stays. With red, white, red
    // and a red one biggest, the white layer is dropped and two remain.
    std::erase_if(targets, [&](const auto& t) {
      return mp::read_field(field, preset.clips[t.first]) != paint;
    });
  }
  // Must come before the default value is read, because front() on an empty list is undefined.
  if (targets.empty())
    return std::unexpected("variable " + in_quotes(ask.name) +
                           " sets nothing: no layer it targets has that property");
  mp::PresetVar out;
  out.name = ask.name;
  out.label = ask.label ? *ask.label : ask.name;
  out.kind = ask.kind;
  for (const auto& [index, f] : targets) out.targets.push_back({preset.clips[index].id, f});
  // The default is what the first target in clip order shows now. variable_targets keeps only
  // clips where this read succeeds, so the empty fallback is just a guard.
  out.default_value = mp::read_field(field, preset.clips[targets.front().first]).value_or("");
  out.max = ask.max;
  if (ask.kind == VarKind::Choice) {
    if (ask.options)
      out.options = *ask.options;
    else if (field == VarField::Align)
      out.options = {"left", "center", "right"};
    // The current value must be one of the choices. Options "left" and "center" on a layer set to
    // "right" become "right", "left", "center"; a font variable without options offers just the
    // present font.
    if (std::find(out.options.begin(), out.options.end(), out.default_value) == out.options.end())
      out.options.insert(out.options.begin(), out.default_value);
  } else {
    if (ask.kind == VarKind::Number) out.range = ask.range ? *ask.range : default_range(field);
    out.optional = ask.kind == VarKind::Media;
  }
  return out;
}

// The preset's file name: its name cut and made safe, with " 2", " 3" ... while taken.
fs::path free_file(const fs::path& folder, std::string_view name) {
  // The first trim keeps leading spaces from using up the 80 characters; the second removes a
  // space that the cut may leave at the end.
  std::string stem =
      trimmed(qm_core::folders::safe_file_name(text::first_chars(trimmed(name), 80)));
  // Covers a name that is blank or has nothing left after the clean-up, which would otherwise give
  // a file called just ".json".
  if (stem.empty()) stem = "Preset";
  fs::path file = folder / (stem + ".json");
  // n belongs to the next candidate, so the first pass tests the bare stem. With "Title.json"
  // taken, the second pass tests "Title 2.json".
  for (int n = 2;; ++n) {
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return file;
    file = folder / (stem + " " + std::to_string(n) + ".json");
  }
}

// The system's reason when it gave one, else a plain input/output error.
std::error_code last_error() {
  // Copied at once, since later library calls may change errno.
  const int e = errno;
  return e != 0 ? std::error_code(e, std::generic_category())
                : std::make_error_code(std::errc::io_error);
}

std::expected<void, std::string> write_file(const fs::path& file, std::string_view text) {
  // Cleared first so that last_error can't report a leftover from some earlier call.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(file_error_text(last_error()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so a full disk may only show here; the check has to
  // follow it, as the destructor would drop the error.
  out.close();
  if (!out) return std::unexpected(file_error_text(last_error()));
  return {};
}

// The preset drawn at 6/10 of its length, as a JPEG beside its file; failures are let go.
void write_preview(ToolHost& host, const qm_core::model::project::Project& project,
                   const Preset& preset, const fs::path& file) {
  // Draws on a copy, so the project's other settings apply while its own clips are swapped for the
  // preset's and the caller's project stays as it was.
  auto shown = project;
  shown.timeline.clips = preset.clips;
  // Multiplies before dividing because these are whole microseconds: 5 us gives 30 / 10 = 3, while
  // dividing first would give 0.
  const auto at = qm_core::Time::from_us(preset.length().us * 6 / 10);
  auto picture = host.render_project_frame(shown, at, 480);
  if (!picture || picture->empty()) return;
  fs::path jpg = file;
  // Replaces only what follows the last dot, so "v1.2.json" becomes "v1.2.jpg" and the picture
  // shares the preset's stem.
  jpg.replace_extension("jpg");
  std::ofstream out(jpg, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(picture->data()),
            static_cast<std::streamsize>(picture->size()));
}

}  // namespace

std::vector<std::string> sounds_left_out(std::span<const Clip> clips,
                                         std::span<const std::string> members,
                                         std::int64_t span_start, std::int64_t span_end) {
  std::vector<std::string> out;
  for (const Clip& c : clips) {
    if (c.track != qm_core::model::clip::TrackKind::SoundEffects) continue;
    const std::string id = c.id.to_string();
    if (std::find(members.begin(), members.end(), id) != members.end()) continue;
    // Both tests are strict, so sounds that merely touch the span don't count. For a span of 1000
    // to 2000, one running from 500 to 1000 is skipped and one starting at 1999 is listed.
    if (c.start.us < span_end && span_start < c.start.us + c.duration.us) out.push_back(id);
  }
  return out;
}

std::vector<std::pair<std::size_t, VarField>> variable_targets(
    std::span<const Clip> clips, std::span<const std::string> members,
    const std::optional<std::string>& group_id, VarField field) {
  std::vector<std::pair<std::size_t, VarField>> out;
  // Walks the clips rather than the ids, so an id given twice yields one target, an unknown id
  // yields none, and the result follows clip order.
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    const std::string id = c.id.to_string();
    bool chosen = std::find(members.begin(), members.end(), id) != members.end();
    if (!chosen && group_id && c.group) {
      // Matches the clip's whole group or any part id_by_text finds in it, so naming the outer
      // group takes in the layers of its sub-groups too.
      chosen = c.group->id.to_string() == *group_id ||
               qm_core::model::clip::id_by_text(c.group->parts, *group_id).has_value();
    }
    if (chosen && mp::read_field(field, c)) out.emplace_back(i, field);
  }
  return out;
}

// Works in stages: copy the project, build the preset from the group, add the variables, then
// write the media, file and preview. Every argument is checked before the first write, so a
// refused variable leaves the presets folder untouched.
Answer preset_save(ToolHost& host, const json& args) {
  const std::string* group_id = tools::text_member(args, "group_id");
  if (!group_id) return std::unexpected(std::string("group_id is required"));
  std::optional<qm_core::model::project::Project> project;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    // Copies the project out so that the slow steps, packing and drawing, run after the callback
    // has returned.
    project = d.project();
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // Catches the case where the call succeeded without the callback having filled the copy.
  if (!project) return std::unexpected(std::string("no project is open"));

  const std::string* name = tools::text_member(args, "name");
  auto made = Preset::from_clips(*project, *group_id, name ? *name : std::string());
  if (!made) return std::unexpected("no group or sub-group " + *group_id + " in the project");
  Preset preset = std::move(*made);
  if (const std::string* use_when = tools::text_member(args, "use_when")) {
    // A blank text is ignored, leaving whatever from_clips put there.
    if (std::string t = trimmed(*use_when); !t.empty()) preset.use_when = std::move(t);
  }

  std::vector<VarAsk> asks;
  if (const json* given = tools::member(args, "variables")) {
    // The list is read as a whole, so one malformed entry refuses all of them.
    auto read_asks = rec::from_tree<std::vector<VarAsk>>(*given);
    if (!read_asks) return std::unexpected(variables_error_text(read_asks.error().message));
    asks = std::move(*read_asks);
  }
  for (const VarAsk& ask : asks) {
    auto v = make_variable(preset, ask, preset.variables);
    if (!v) return std::unexpected(std::move(v.error()));
    // Added one by one, so that make_variable sees the earlier entries and catches a name repeated
    // within the same request.
    preset.variables.push_back(std::move(*v));
  }

  const fs::path folder = qm_core::folders::presets_dir();
  std::error_code ec;
  // A folder that already exists is no error here.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(file_error_text(ec));
  const fs::path file = free_file(folder, preset.name);
  // Media is packed into a copy, so the preset that the preview and the answer use below keeps the
  // clips it was built with.
  Preset stored = preset;
  if (auto packed = stored.pack_media(folder); !packed)
    return std::unexpected(file_error_text(packed.error()));
  // The text is made from the packed copy, so packing has to come first.
  if (auto written = write_file(file, rec::to_text(stored, rec::Style::pretty)); !written)
    return std::unexpected(std::move(written.error()));

  std::vector<std::string> members;
  for (const Clip& c : preset.clips) members.push_back(c.id.to_string());
  // Measured on the project's own clips, so the span and the sound effects compared with it share
  // one timeline. It stays empty when no clip matches, and then no sounds are listed.
  std::optional<std::pair<std::int64_t, std::int64_t>> span;
  for (const Clip& c : project->timeline.clips) {
    if (std::find(members.begin(), members.end(), c.id.to_string()) == members.end()) continue;
    const std::int64_t end = c.start.us + c.duration.us;
    // Grows to cover each member: clips at 2 to 5 s and 4 to 9 s give 2 to 9 s.
    span = span ? std::pair{std::min(span->first, c.start.us), std::max(span->second, end)}
                : std::pair{c.start.us, end};
  }
  std::vector<std::string> left_out;
  if (span) left_out = sounds_left_out(project->timeline.clips, members, span->first, span->second);
  // Comes after the preset file is written and returns nothing, so a failed drawing can't turn a
  // finished save into an error.
  write_preview(host, *project, preset, file);

  json variables = json::array();
  // The layer count is taken after colour narrowing, so it can be smaller than the group.
  for (const auto& v : preset.variables)
    variables.push_back(
        json{{"name", v.name}, {"kind", kind_name(v.kind)}, {"layers", v.targets.size()}});
  json parts = json::array();
  for (const auto& part : preset.outline())
    parts.push_back(json{{"name", part.name}, {"depth", part.depth}, {"layers", part.layers}});
  json out = json::object();
  // A path need not be valid UTF-8, which the JSON library requires when it writes text out.
  out["saved"] = qm_core::text::utf8::lossy(file.native());
  out["name"] = preset.name;
  out["layers"] = preset.clips.size();
  out["parts"] = std::move(parts);
  out["variables"] = std::move(variables);
  // Has to be decided before left_out is moved into the answer below; afterwards the emptiness
  // test would mean nothing.
  out["note"] = left_out.empty()
                    ? json(nullptr)
                    : json(
                          "Sound effects play with this group but aren't in it, so they weren't "
                          "saved. To keep them, add them with clip_group_add and save again.");
  out["sounds_left_out"] = std::move(left_out);
  return dispatch::json_text_result(out);
}

}  // namespace qm_mcp::presets
