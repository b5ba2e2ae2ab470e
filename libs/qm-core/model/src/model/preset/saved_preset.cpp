/*
 * Builds reusable presets from a project's clips and moves their media in and out of a preset
 * folder. A preset is made from a group or from a single clip, with times shifted to start at zero
 * and just the media its clips use. pack_media then puts the media files into the folder and makes
 * their paths relative, and resolve_media_paths turns such paths back into full ones after
 * loading. The describe functions at the end give the record layout of the preset types by field
 * name.
 */
#include "qm/core/model/preset/saved_preset.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/tree_list.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::preset {

namespace fs = std::filesystem;
using clip::Clip;

namespace {

std::string trimmed(std::string_view s) { return std::string(text::utf8::trim_white_space(s)); }

// Walks the project's media rather than the clips, so an entry shared by several clips is listed
// once and the project's order is kept.
std::vector<media::MediaRef> media_of(const project::Project& project,
                                      const std::vector<Clip>& clips) {
  std::vector<media::MediaRef> out;
  for (const auto& m : project.media)
    if (std::any_of(clips.begin(), clips.end(), [&](const Clip& c) { return c.media_id == m.id; }))
      out.push_back(m);
  return out;
}

// The path as text, bytes that aren't UTF-8 replaced.
std::string path_text(const fs::path& p) { return text::utf8::lossy(p.native()); }

// Works on the path text alone, without touching the disk. Backslashes become forward slashes so
// the stored text has one kind of separator.
std::string relative_text(const fs::path& p, const fs::path& folder) {
  std::string out = path_text(p.lexically_relative(folder));
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Compares whole path components, so "/p/files2/a" isn't inside "/p/files". The folder itself
// counts as inside. Symbolic links aren't followed, as only the text is normalised.
bool inside(const fs::path& p, const fs::path& folder) {
  auto a = p.lexically_normal();
  auto b = folder.lexically_normal();
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++j, ++i) {
    if (j->empty()) continue;  // a trailing separator
    if (i == a.end() || *i != *j) return false;
  }
  return true;
}

// Sizes are compared first, so files of different length are told apart without reading them. A
// file that can't be measured or opened counts as different.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const auto sa = fs::file_size(a, ea);
  const auto sb = fs::file_size(b, eb);
  if (ea || eb || sa != sb) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

}  // namespace

// Copies a group's clips into a new preset, or returns none when the group id matches no clips.
// The project itself isn't changed.
std::optional<Preset> Preset::from_clips(const project::Project& project, std::string_view group_id,
                                         std::string_view name) {
  Preset out;
  out.clips = clip::clips_of_subgroup_rerooted(project.timeline.clips, group_id);
  if (out.clips.empty()) return std::nullopt;
  // Reads the group without a check, so it relies on the rerooted clips still carrying one.
  const std::string group_name = out.clips.front().group->name;
  for (Clip& c : out.clips) c.preset_vars.clear();
  Time first = out.clips.front().start;
  // Shifts the clips together so that the earliest starts at 0 and the gaps stay: starts of 3 s
  // and 5 s become 0 s and 2 s.
  for (const Clip& c : out.clips) first = std::min(first, c.start);
  for (Clip& c : out.clips) c.start = Time::from_us(c.start.us - first.us);
  out.media = media_of(project, out.clips);
  // Filters the project's full stacking order down to the lanes these clips use, which keeps their
  // relative order.
  for (const auto& lane : timeline::lane_stack_order(project.timeline, project.timeline.stack))
    if (std::any_of(out.clips.begin(), out.clips.end(), [&](const Clip& c) {
          return c.track == lane.track && c.lane_index == lane.lane_index;
        }))
      out.stack.push_back(lane);
  out.name = trimmed(name);
  // A blank name falls back to the group's name, then to "Group", so the preset always has one.
  if (out.name.empty()) out.name = group_name.empty() ? "Group" : group_name;
  out.aspect = project.aspect;
  return out;
}

// Makes a preset of one clip, found by the text of its id. The copy starts at 0 and leaves its
// group and link behind, so it stands alone. The stack stays empty, since a single layer has
// nothing to be ordered against.
std::optional<Preset> Preset::from_clip(const project::Project& project, std::string_view clip_id,
                                        std::string_view name) {
  for (const Clip& c : project.timeline.clips) {
    if (c.id.to_string() != clip_id) continue;
    Preset out;
    Clip copy = c;
    copy.start = Time{};
    copy.group.reset();
    copy.link.reset();
    out.clips.push_back(std::move(copy));
    out.media = media_of(project, out.clips);
    out.name = trimmed(name);
    if (out.name.empty()) out.name = c.label ? *c.label : "Layer";
    out.aspect = project.aspect;
    return out;
  }
  return std::nullopt;
}

// The latest end of any clip, not the sum of durations: clips over 0–4 s and 2–7 s give 7 s. A
// preset without clips has length 0.
Time Preset::length() const {
  std::int64_t end = 0;
  for (const Clip& c : clips) end = std::max(end, c.start.us + c.duration.us);
  return Time::from_us(end);
}

// Lists the groups inside the preset with the number of clips in each. A clip in group B within
// group A counts for both A and B; clips without a group are left out.
std::vector<OutlineEntry> Preset::outline() const {
  std::vector<TreeEntry> listed;
  for (const Clip& c : clips) {
    if (!c.group) continue;
    std::vector<std::string> key;
    for (const auto& part : c.group->parts) {
      // The key grows by one id per level, so it is the full path from the outermost group. Groups
      // that share a name stay apart because ids are compared, not names.
      key.push_back(part.id.to_string());
      auto found = std::find_if(listed.begin(), listed.end(),
                                [&](const TreeEntry& l) { return l.path == key; });
      if (found != listed.end())
        ++found->value;
      else
        listed.push_back({key, static_cast<std::uint32_t>(key.size()), part.name, 1});
    }
  }
  std::vector<TreeItem> items;
  list_tree_preorder(listed, items);
  std::vector<OutlineEntry> out;
  out.reserve(items.size());
  for (TreeItem& item : items)
    out.push_back({std::move(item.name), static_cast<std::uint32_t>(item.value), item.depth});
  return out;
}

// Puts the media files into the preset's files folder and rewrites each path relative to the
// preset folder. It stops at the first file error, and entries handled before that keep their new
// paths. Packing again is cheap, as files already in place only get their path rewritten.
std::expected<void, std::error_code> Preset::pack_media(const fs::path& folder) {
  const fs::path files = folder / preset_files_folder;
  for (auto& m : media) {
    // A path that doesn't begin with a slash is taken as relative to the preset folder.
    const fs::path source = m.path.starts_with('/') ? fs::path(m.path) : folder / m.path;
    if (inside(source, files)) {
      m.path = relative_text(source, folder);
      continue;
    }
    std::error_code ec;
    // A source that isn't there, or isn't a plain file, is no error: the entry keeps the path it
    // had.
    if (!fs::is_regular_file(source, ec)) continue;
    fs::create_directories(files, ec);
    if (ec) return std::unexpected(ec);
    const fs::path file_name = source.filename().empty() ? fs::path("file") : source.filename();
    const std::string stem = path_text(file_name.stem());
    const std::string suffix = file_name.has_extension() ? path_text(file_name.extension()) : "";
    fs::path candidate = files / file_name;
    // Looks for a free name: "clip.mp4", then "clip 2.mp4", then "clip 3.mp4". A file there with
    // the same bytes ends the search too, so equal media is stored once.
    for (int counter = 2;; ++counter) {
      std::error_code e;
      if (!fs::exists(candidate, e) && !e) break;
      if (same_bytes(candidate, source)) break;
      candidate = files / (stem + " " + std::to_string(counter) + suffix);
    }
    // If the name exists by now, the search ended on an identical file, and there is nothing to
    // write.
    if (std::error_code e; !fs::exists(candidate, e)) {
      std::error_code link;
      // A hard link takes no extra space but can't cross file systems, so a plain copy follows
      // when linking fails. Only a failed copy is reported.
      fs::create_hard_link(source, candidate, link);
      if (link) {
        std::error_code copy;
        fs::copy_file(source, candidate, copy);
        if (copy) return std::unexpected(copy);
      }
    }
    m.path = relative_text(candidate, folder);
  }
  return {};
}

// The counterpart of pack_media's relative paths. Paths that begin with a slash stay as they are,
// so a second call with an absolute folder changes nothing.
void Preset::resolve_media_paths(const fs::path& folder) {
  for (auto& m : media)
    if (!m.path.starts_with('/')) m.path = path_text(folder / m.path);
}

// The pointer is never read; its type alone picks the overload. The tables are static because the
// returned reference must outlive the call.
const rec::RecordDesc& describe(const VarTarget*) {
  using T = VarTarget;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip>("clip", rec::required, "The layer it sets."),
      rec::field<&T::field>("field", rec::required, "The property it sets there."),
  };
  static constexpr rec::RecordDesc desc{"VarTarget", fields, "One place a variable sets.",
                                        "qm_core::model::preset::VarTarget"};
  return desc;
}

// `max`, `range` and `options` narrow text, number and choice values in turn, which are the same
// limits check_value applies. The stored name of `default_value` is "default", a word C++
// reserves.
const rec::RecordDesc& describe(const PresetVar*) {
  using T = PresetVar;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "The name values are given by."),
      rec::field<&T::label>("label", rec::required, "What people see."),
      rec::field<&T::kind>("kind", rec::required, "What it holds."),
      rec::field<&T::targets>("targets", rec::required, "The layer fields it sets."),
      rec::field<&T::default_value>("default", rec::defaulted, "The value as designed."),
      rec::field<&T::max>("max", rec::optional_defaulted, "Longest text.", rec::skip_none),
      rec::field<&T::optional>("optional", rec::defaulted, "May be left blank.", rec::skip_false),
      rec::field<&T::range>("range", rec::optional_defaulted, "Lowest and highest number.",
                            rec::skip_none),
      rec::field<&T::options>("options", rec::defaulted, "What a choice offers.", rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"PresetVar", fields,
                                        "A saved preset's variable and the layers it sets.",
                                        "qm_core::model::preset::PresetVar"};
  return desc;
}

// The zero start promised for `clips` comes from from_clips and from_clip, which shift the times.
// Paths in `media` are relative to the preset folder after pack_media and full after
// resolve_media_paths. Code that builds a preset some other way has to keep to the same rules.
const rec::RecordDesc& describe(const Preset*) {
  using T = Preset;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::version>("version", rec::required, "Format version (2)."),
      rec::field<&T::name>("name", rec::required, "The preset's name."),
      rec::field<&T::use_when>("use_when", rec::optional_defaulted, "When to use it.",
                               rec::skip_none),
      rec::field<&T::clips>("clips", rec::required, "Its layers; the earliest starts at 0."),
      rec::field<&T::media>("media", rec::defaulted, "The media its layers show."),
      rec::field<&T::aspect>("aspect", rec::optional_defaulted, "The canvas it was made on.",
                             rec::skip_none),
      rec::field<&T::variables>("variables", rec::defaulted, "Its variables.", rec::skip_empty),
      rec::field<&T::stack>("stack", rec::defaulted, "Its lanes in stacking order.",
                            rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"Preset", fields,
                                        "A saved preset: layers, media and variables for reuse.",
                                        "qm_core::model::preset::Preset"};
  return desc;
}

}  // namespace qm_core::model::preset
