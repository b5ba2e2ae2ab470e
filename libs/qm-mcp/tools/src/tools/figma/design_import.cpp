/*
 * Builds a storyboard on the timeline from design frames, or places one frame as a single picture.
 * For an import, the link is resolved to frames, which are put in reading order and fetched whole;
 * each then gets a beat of equal length. Their layers are first translated into commands or
 * picture requests, the pictures are downloaded together, and the clips are added one by one. The
 * clip ids reported by those runs drive the later steps: lane order, entrances, groups and media
 * folders. Edits go through a ToolRunner, and build_design_import folds them into one undo step.
 */
#include "tools/figma/design_import.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/figma/design_access.hpp"
#include "tools/figma/design_nodes.hpp"
#include "tools/json_access.hpp"
#include "tools/modules/document_steps.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/media/media_folders.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"

namespace qm_mcp::figma {

using nlohmann::json;
using qm_core::commands::CommandCall;
namespace cmd = qm_core::commands;

namespace {

constexpr std::string_view kImportLabel = "Import from Figma";
constexpr std::string_view kNote =
    "Each frame is a beat; every element has a simple entrance. Direct the motion from here "
    "(recipes, keyframes, camera, transitions between beats).";
// Entrance timing in microseconds: each further layer of a frame waits 60 ms more, up to 900 ms,
// then fades in over 350 ms and moves into place over 600 ms. The latest entrance therefore ends
// 1.5 s into its beat.
constexpr std::int64_t kStaggerUs = 60'000;
constexpr std::int64_t kLastDelayUs = 900'000;
constexpr std::int64_t kFadeUs = 350'000;
constexpr std::int64_t kRiseUs = 600'000;

// The pointer refers into `value`, so a temporary JSON value must be stored before its members are
// looked up. A value that isn't an object reads as having no members, so callers needn't check its
// type first.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// The flag when it is true or false; none for any other value.
std::optional<bool> flag(const json& args, std::string_view key) {
  const json* m = member(args, key);
  if (m && m->is_boolean()) return m->get<bool>();
  return std::nullopt;
}

// A number written as a string counts as absent, and the caller's default applies.
std::optional<double> number(const json& args, std::string_view key) {
  const json* m = member(args, key);
  if (m && m->is_number()) return m->get<double>();
  return std::nullopt;
}

// IEEE 754 total order (JSON numbers are never NaN, but −0 sorts before +0).
bool total_less(double a, double b) {
  // Read as integers, the bits of negative doubles sort backwards. For a set sign bit the shifts
  // give a mask of the 63 lower bits, and flipping those restores the order; positive values get a
  // zero mask. So −0 maps to -1 and +0 to 0.
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

// A sum can overflow only when both operands have the same sign, so the sign of `b` tells which
// end to stop at.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return out;
}

// Overflow stops at the upper end alone, which fits the callers here: they multiply a frame index
// by a positive beat length, so the product can't be negative.
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

// `start`: a whole non-negative number of microseconds; anything else is 0.
std::int64_t start_us(const json& args) { return tools::non_negative_integer(args, "start"); }

// Seconds become microseconds after the clamp: no value gives 2,500,000, and 0 gives 500,000. The
// result is therefore positive, which the beat arithmetic relies on.
std::int64_t beat_us(const json& args) {
  const double seconds = std::clamp(number(args, "beat").value_or(2.5), 0.5, 30.0);
  return static_cast<std::int64_t>(seconds * 1'000'000);
}

const json* bounding_box(const json& node) { return member(node, "absoluteBoundingBox"); }

bool is_solid(const json& paint) {
  const json* type = member(paint, "type");
  return type && type->is_string() && *type == "SOLID";
}

// A value answered by `with_project` through a read-only function.
template <typename F>
Answer read_project(ToolHost& host, F&& read) {
  return host.with_project([&](qm_core::edit::Document& d) -> Answer {
    // The const reference makes a reader that tries to change the document fail to compile.
    return read(static_cast<const qm_core::edit::Document&>(d));
  });
}

// The ids of the clips a tool run added, in order.
std::optional<std::string> last_added_clip(const json& result) {
  // The result carries its JSON as text in the first content item. Just the last of
  // `added_clip_ids` is returned; text that doesn't parse is discarded without an exception and
  // gives none, as does a missing or empty list.
  std::string text = "{}";
  if (const json* content = member(result, "content");
      content && content->is_array() && !content->empty())
    if (const json* t = member(content->front(), "text"); t && t->is_string())
      text = t->get<std::string>();
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  const json* added = member(value, "added_clip_ids");
  if (!added || !added->is_array() || added->empty() || !added->back().is_string())
    return std::nullopt;
  return added->back().get<std::string>();
}

// `calls` must be an array, even for a single command.
Answer run_batch(const ToolRunner& run, std::string_view label, json calls) {
  return run(tool_names::batch, json{{"label", label}, {"calls", std::move(calls)}});
}

// A translated layer with the index of its frame. The items of all frames share one list, so the
// index is what later gives a clip its stagger, group and report row.
struct FrameItem {
  DesignItem item;
  std::size_t frame = 0;
};

// The new back-to-front lane order: the layers' lanes last, in the order their clips were
// added, and every other lane before them in its present order.
Answer lane_order(ToolHost& host, const std::vector<ImportedLayer>& layers) {
  return read_project(host, [&](const qm_core::edit::Document& d) -> Answer {
    using qm_core::model::timeline::LaneKey;
    const auto& timeline = d.project().timeline;
    std::vector<LaneKey> ours;
    for (const ImportedLayer& layer : layers) {
      const auto found =
          std::find_if(timeline.clips.begin(), timeline.clips.end(),
                       [&](const auto& c) { return c.id.to_string() == layer.clip_id; });
      if (found == timeline.clips.end()) continue;
      const LaneKey key{found->track, found->lane_index};
      // Moving a repeated lane to the end lets its latest clip decide its place: clips on lanes A,
      // B, A give the order B, A. It also keeps a lane from being listed twice.
      std::erase(ours, key);
      ours.push_back(key);
    }
    json order = json::array();
    for (const LaneKey& key : timeline.lane_stack())
      if (std::find(ours.begin(), ours.end(), key) == ours.end())
        order.push_back(qm_core::rec::to_tree(key));
    for (const LaneKey& key : ours) order.push_back(qm_core::rec::to_tree(key));
    return order;
  });
}

// Builds the calls without running them. The counters are kept per frame, so the stagger starts
// again at zero with each beat.
json entrance_calls(const std::vector<ImportedLayer>& layers, bool animate) {
  json calls = json::array();
  std::map<std::size_t, std::int64_t> counters;
  for (const ImportedLayer& layer : layers) {
    std::int64_t& counter = counters[layer.frame_index];
    // The layer with counter 3 waits 180,000 µs; from counter 15 on, the wait stays at 900,000 µs.
    // This keeps a frame with many layers from still filling in late in its beat.
    const std::int64_t delay = std::min(counter * kStaggerUs, kLastDelayUs);
    ++counter;
    const json ids = json::array({layer.clip_id});
    if (!text::trim(layer.label).empty())
      calls.push_back({{"command", CommandCall::name_of<cmd::clip::clip_modify::ClipModify>()},
                       {"args", {{"clip_ids", ids}, {"label", layer.label}}}});
    const double o = std::clamp(layer.opacity, 0.0, 1.0);
    if (animate) {
      // The key at `delay` repeats the starting value, so the layer stays invisible until its turn
      // and then fades. The last key carries the layer's own opacity, so this branch needs no
      // separate opacity change.
      calls.push_back(
          {{"command", CommandCall::name_of<cmd::clip::keyframes::KeyframeSet>()},
           {"args",
            {{"clip_ids", ids},
             {"property", "opacity"},
             {"keys", json::array({{{"time", 0}, {"value", 0.0}, {"easing", "linear"}},
                                   {{"time", delay}, {"value", 0.0}, {"easing", "ease_out"}},
                                   {{"time", delay + kFadeUs}, {"value", o}}})}}}});
      // A layer whose rect has no numeric `y` just fades. Otherwise it waits 0.02 off its final
      // `y`, in the rect's own units, and ends exactly on it.
      if (const json* y = member(layer.rect, "y"); y && y->is_number()) {
        const double to = y->get<double>();
        calls.push_back(
            {{"command", CommandCall::name_of<cmd::clip::keyframes::KeyframeSet>()},
             {"args",
              {{"clip_ids", ids},
               {"property", "y"},
               {"keys",
                json::array({{{"time", 0}, {"value", to + 0.02}, {"easing", "linear"}},
                             {{"time", delay}, {"value", to + 0.02}, {"easing", "expo_out"}},
                             {{"time", delay + kRiseUs}, {"value", to}}})}}}});
      }
    } else if (o < 0.999) {
      // Needed just for layers that are visibly see-through, since without keyframes nothing else
      // would set their opacity.
      calls.push_back({{"command", CommandCall::name_of<cmd::clip::clip_modify::ClipModify>()},
                       {"args", {{"clip_ids", ids}, {"opacity", o}}}});
    }
  }
  return calls;
}

// Groups and media folders, one of each per frame; the group count, or a message text.
std::expected<std::size_t, std::string> organise(ToolHost& host, const ToolRunner& run,
                                                 const std::vector<json>& frames,
                                                 const std::vector<ImportedLayer>& layers) {
  // Folder names and each clip's media id are read in one go, before the batch changes them.
  // `media` below points into `facts`, which must stay alive until the loop is done.
  auto facts = read_project(host, [](const qm_core::edit::Document& d) -> Answer {
    json media = json::object();
    for (auto& [clip, media_id] : clip_media_ids(d.project().timeline.clips))
      media[clip] = media_id;
    return json{{"folders", d.project().folders}, {"media", std::move(media)}};
  });
  if (!facts) return std::unexpected(std::move(facts.error()));
  std::set<std::string> existing = folder_name_set(member(*facts, "folders"));
  const json* media = member(*facts, "media");

  json calls = json::array();
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  std::size_t groups = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::vector<const ImportedLayer*> own;
    for (const ImportedLayer& layer : layers)
      if (layer.frame_index == i) own.push_back(&layer);
    if (own.empty()) continue;
    const std::string name = frame_title(frames[i], i);
    // A single layer gets no group, but its picture still goes into the frame's folder.
    if (own.size() >= 2) {
      json ids = json::array();
      for (const ImportedLayer* layer : own) ids.push_back(layer->clip_id);
      calls.push_back({{"command", CommandCall::name_of<cmd::clip::clip_group::ClipGroupCreate>()},
                       {"args", {{"clip_ids", std::move(ids)}, {"name", name}}}});
      ++groups;
    }
    std::vector<std::string> media_ids;
    for (const ImportedLayer* layer : own)
      if (const json* m = media ? member(*media, layer->clip_id) : nullptr; m && m->is_string())
        media_ids.push_back(m->get<std::string>());
    // A frame without any layer that has a media id gets no folder.
    if (media_ids.empty()) continue;
    const std::string folder = "Figma/" + name;
    // The insert records names as they are planned, so two frames titled "Home" share "Figma/Home"
    // and it is created once. A folder that was already in the project isn't created again.
    if (existing.insert(folder).second)
      calls.push_back({{"command", CommandCall::name_of<cmd::media::media_folders::FolderCreate>()},
                       {"args", {{"path", folder}}}});
    folders.emplace_back(folder, std::move(media_ids));
  }
  // The moves are appended after the loop, so in the batch every folder creation stands before the
  // first move into a folder.
  for (auto& [folder, media_ids] : folders)
    calls.push_back({{"command", CommandCall::name_of<cmd::media::media_folders::MediaMove>()},
                     {"args", {{"folder", folder}, {"media_ids", media_ids}}}});
  if (!calls.empty())
    if (auto done = run_batch(run, "Organise Figma import", std::move(calls)); !done)
      return std::unexpected(std::move(done.error()));
  return groups;
}

// Runs the import in a fixed order: canvas shape, translation, downloads, clips, lane order,
// entrances, groups. Each stage uses results of earlier ones, so they can't be swapped freely. An
// error return leaves the edits made so far in place; folding them into one undo step is the
// caller's part.
Answer build_and_apply(ToolHost& host, const json& args, const ToolRunner& run, double scale,
                       const std::vector<json>& frames, std::string_view file_key) {
  if (frames.empty()) return std::unexpected(std::string("no frames to import"));
  const std::int64_t beat = beat_us(args);
  const std::int64_t start = start_us(args);
  const bool animate = flag(args, "animate").value_or(true);

  const json* first_box = bounding_box(frames.front());
  const std::string aspect =
      nearest_aspect(first_box ? number_or(*first_box, "width", 1920) : 1920,
                     first_box ? number_or(*first_box, "height", 1080) : 1080);

  // Asked before the import adds its first clip, since afterwards the timeline would no longer
  // count as empty. An explicit `set_aspect` overrides the answer either way.
  auto empty = read_project(host, [](const qm_core::edit::Document& d) -> Answer {
    return json(d.project().timeline.clips.empty());
  });
  if (!empty) return empty;
  bool set_aspect = !empty->is_boolean() || empty->get<bool>();
  if (auto given = flag(args, "set_aspect")) set_aspect = *given;
  if (set_aspect)
    if (auto done = run(CommandCall::name_of<cmd::project::project_set_aspect::ProjectSetAspect>(),
                        json{{"aspect", aspect}});
        !done)
      return done;

  // Read after the possible shape change, and from the project instead of from `aspect`, because
  // the canvas keeps its old shape when `set_aspect` is off.
  auto sides = read_project(host, [](const qm_core::edit::Document& d) -> Answer {
    const auto [w, h] = d.project().aspect.sides();
    return json::array({w, h});
  });
  if (!sides) return sides;
  double canvas_width = 1920, canvas_height = 1080;
  if (sides->is_array() && sides->size() == 2 && (*sides)[0].is_number() &&
      (*sides)[1].is_number()) {
    const double w = (*sides)[0].get<double>(), h = (*sides)[1].get<double>();
    // Scales the shape so that its shorter side is 1080: 16:9 gives k = 120 and 1920 × 1080, while
    // 9:16 gives 1080 × 1920. The lower bound of 1 avoids a division by zero.
    const double k = 1080 / std::max(std::min(w, h), 1.0);
    canvas_width = k * w;
    canvas_height = k * h;
  }

  std::vector<FrameItem> items;
  std::vector<RasterRequest> rasters;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const json& frame = frames[i];
    const json* box = bounding_box(frame);
    const json& b = box ? *box : json::object();
    // A frame without a size takes the canvas size and so gets scale 1. The floor of 1 keeps the
    // divisions below from meeting zero.
    const double fw = std::max(number_or(b, "width", canvas_width), 1.0);
    const double fh = std::max(number_or(b, "height", canvas_height), 1.0);
    // The smaller ratio makes the whole frame fit, and the remainder is split into equal margins.
    // On a 1920 × 1080 canvas, a 1440 × 900 frame gets min(1.333, 1.2) = 1.2, so it is 1728 wide
    // with 96 on each side and none above or below.
    const double s = std::min(canvas_width / fw, canvas_height / fh);
    const DesignFit fit{number_or(b, "x", 0),
                        number_or(b, "y", 0),
                        s,
                        (canvas_width - fw * s) / 2,
                        (canvas_height - fh * s) / 2,
                        canvas_width,
                        canvas_height};
    // With a start of 0 and 2.5 s beats, the third frame (i = 2) starts at 5,000,000 µs. A huge
    // start stops at the largest value instead of wrapping to a negative time.
    const std::int64_t beat_start =
        saturating_add(start, saturating_mul(static_cast<std::int64_t>(i), beat));

    std::vector<DesignItem> own;
    // A solid fill becomes a rectangle lasting the whole beat. It is put in the list ahead of the
    // frame's children, so its clip is added first and its lane ends up behind theirs.
    if (const json* fill = first_visible_fill(frame); fill && is_solid(*fill)) {
      const json color = fill->contains("color") ? (*fill)["color"] : json();
      const DesignColor c = design_color(color, number_or(*fill, "opacity", 1));
      json shape = json::object();
      shape["shape"] = "rectangle";
      shape["start"] = beat_start;
      shape["duration"] = beat;
      shape["rect"] = design_rect(fit, box);
      shape["fill"] = c.hex;
      shape["corner_radius"] = 0;
      own.push_back(
          {"Background",
           json{{"command", CommandCall::name_of<cmd::clip::clip_add_content::ClipAddShape>()},
                {"args", std::move(shape)}},
           c.alpha});
    }
    translate_design_children(frame, fit, beat_start, beat, own, rasters);
    for (DesignItem& item : own) items.push_back({std::move(item), i});
  }

  std::map<std::string, std::string> pictures;
  // The pictures of all frames are fetched together before any clip is added, so a failed request
  // ends the import with at most the canvas shape changed.
  if (!rasters.empty()) {
    std::vector<std::string> ids;
    for (const RasterRequest& r : rasters) ids.push_back(r.node_id);
    auto downloaded = download_frame_pictures(file_key, ids, scale);
    if (!downloaded) return std::unexpected(std::move(downloaded.error()));
    pictures = std::move(*downloaded);
  }

  std::vector<ImportedLayer> layers;
  std::size_t skipped = 0;
  // Clips are added in list order, one run each, because lane_order takes the back-to-front order
  // from it and because each run's answer has to be matched to its own layer.
  for (const FrameItem& entry : items) {
    const json& command = entry.item.command;
    Answer done;
    // An item with a "raster" text isn't a command that can be run. It names the node whose
    // picture is wanted, and is turned into a media_add call with the downloaded path.
    if (const json* raster = member(command, "raster"); raster && raster->is_string()) {
      const auto found = pictures.find(raster->get<std::string>());
      if (found == pictures.end()) {
        ++skipped;
        continue;
      }
      json media = json{{"path", found->second}, {"track", "images"}, {"fit", "cover"}};
      for (const char* key : {"start", "duration", "rect"}) {
        const json* v = member(command, key);
        media[key] = v ? *v : json();
      }
      done = run(tool_names::media_add, std::move(media));
    } else {
      done = run_batch(run, kImportLabel, json::array({command}));
    }
    // A layer that can't be added is counted and passed over, so one bad layer doesn't cost the
    // person the rest of the storyboard.
    if (!done) {
      ++skipped;
      continue;
    }
    const std::optional<std::string> id = last_added_clip(*done);
    if (!id) continue;
    // Batch commands keep their rect inside "args", picture items at the top level. If neither has
    // one it stays null, and the layer gets no vertical entrance.
    json rect;
    if (const json* r = command.contains("args") ? member(command["args"], "rect") : nullptr)
      rect = *r;
    else if (const json* r2 = member(command, "rect"))
      rect = *r2;
    layers.push_back({*id, std::move(rect), entry.frame, entry.item.opacity, entry.item.label});
  }

  // Set once all clips exist, since adding a clip may bring a new lane that the order has to
  // include.
  auto order = lane_order(host, layers);
  if (!order) return order;
  if (auto done = run(CommandCall::name_of<cmd::clip::clip_arrange::LaneStackSet>(),
                      json{{"order", std::move(*order)}});
      !done)
    return done;

  if (json calls = entrance_calls(layers, animate); !calls.empty())
    if (auto done = run_batch(run, "Figma entrances", std::move(calls)); !done) return done;

  std::size_t groups = 0;
  if (flag(args, "group").value_or(true)) {
    auto made = organise(host, run, frames, layers);
    if (!made) return std::unexpected(std::move(made.error()));
    groups = *made;
  }

  // "aspect" is the shape chosen from the first frame, reported even when the canvas was left as
  // it was. "skipped" counts pictures that didn't come and layers whose run failed.
  json out = json::object();
  out["imported_frames"] = frames.size();
  out["aspect"] = aspect;
  out["beats"] = figma_frame_rows(frames, 0, start, beat, layers);
  out["layers"] = layers.size();
  out["groups"] = groups;
  out["skipped"] = skipped;
  out["note"] = kNote;
  return out;
}

}  // namespace

// Frames whose tops fall in the same band of 200 units form a row and go left to right. Tops at 10
// (x 500), 150 (x 0) and 220 (x 0) give bands 0, 0 and 1, so the order is 150, 10, 220. Since the
// second sort is stable, frames with equal band and x keep the top-to-bottom order of the first.
void sort_reading_order(std::vector<FrameRef>& frames) {
  std::stable_sort(frames.begin(), frames.end(),
                   [](const FrameRef& a, const FrameRef& b) { return total_less(a.y, b.y); });
  std::stable_sort(frames.begin(), frames.end(), [](const FrameRef& a, const FrameRef& b) {
    const double ra = std::floor(a.y / 200), rb = std::floor(b.y / 200);
    if (total_less(ra, rb)) return true;
    if (total_less(rb, ra)) return false;
    return total_less(a.x, b.x);
  });
}

// Compares width divided by height with four ratios and keeps the closest. 1200 × 1000 gives 1.2,
// which is 0.2 from 1:1, 0.4 from 4:5 and 0.58 from 16:9, so "1:1" wins. On a tie the earlier
// candidate stays, and a height under 1 counts as 1.
std::string nearest_aspect(double width, double height) {
  const double r = width / std::max(height, 1.0);
  std::string choice = "16:9";
  double distance = std::abs(16.0 / 9.0 - r);
  for (const auto& [name, ratio] :
       {std::pair{"9:16", 0.5625}, std::pair{"1:1", 1.0}, std::pair{"4:5", 0.8}}) {
    if (std::abs(ratio - r) < distance) {
      choice = name;
      distance = std::abs(ratio - r);
    }
  }
  return choice;
}

// Gives the name used for a frame's clip group and media folder. A slash becomes a space because
// the title is one part of the path "Figma/<title>" and would otherwise split it. " Home / Start"
// becomes "Home Start", and a blank name at index 2 becomes "Frame 3".
std::string frame_title(const json& frame, std::size_t index) {
  std::string name;
  if (const json* n = member(frame, "name"); n && n->is_string()) name = n->get<std::string>();
  for (char& c : name)
    if (c == '\t' || c == '\n' || c == '\r' || c == '/') c = ' ';
  std::string joined;
  std::string word;
  std::size_t at = 0;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += word;
    word.clear();
  };
  while (at < name.size()) {
    const std::size_t from = at;
    // `next` moves `at` past one whole character, so the bytes between `from` and `at` are copied
    // together and a multi-byte character is never cut.
    const char32_t c = qm_core::text::utf8::next(name, at);
    if (qm_core::text::utf8::is_white_space(c))
      flush();
    else
      word.append(name, from, at - from);
  }
  flush();
  // The cut at 60 characters can fall just after a space, hence the second trim.
  std::string out = text::trim(text::first_chars(joined, 60));
  if (out.empty()) out = fmt::format("Frame {}", index + 1);
  return out;
}

// Builds the report rows from frame `first` on; beat numbers and times still count from the first
// frame of all. Index 3 with 2.5 s beats and a start of 1 s gives beat 4 at 8,500,000 µs. The
// frame's name is given as the design has it, not as frame_title cleans it.
std::vector<json> figma_frame_rows(const std::vector<json>& frames, std::size_t first,
                                   std::int64_t start, std::int64_t beat,
                                   const std::vector<ImportedLayer>& layers) {
  std::vector<json> rows;
  for (std::size_t j = first; j < frames.size(); ++j) {
    const json* name = member(frames[j], "name");
    const auto placed = std::count_if(layers.begin(), layers.end(),
                                      [&](const ImportedLayer& l) { return l.frame_index == j; });
    json row = json::object();
    row["beat"] = j + 1;
    row["frame"] = name ? *name : json();
    row["layers"] = placed;
    row["start_us"] = saturating_add(saturating_mul(static_cast<std::int64_t>(j), beat), start);
    rows.push_back(std::move(row));
  }
  return rows;
}

// A missing value or one that isn't an array gives an empty set, and entries that aren't texts are
// passed over.
std::set<std::string> folder_name_set(const json* value) {
  std::set<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const json& v : *value)
    if (v.is_string()) out.insert(v.get<std::string>());
  return out;
}

Answer build_design_import(ToolHost& host, const json& args, const ToolRunner& run, double scale,
                           const std::vector<json>& frames, std::string_view file_key) {
  // Every step the import makes becomes one undo step, also when a later step fails.
  auto depth =
      host.with_project([](qm_core::edit::Document& d) -> Answer { return d.undo_steps().size(); });
  Answer out = build_and_apply(host, args, run, scale, frames, file_key);
  // Runs for success and failure alike, before the outcome is returned. Without a readable depth
  // there is no point to fold back to, so the steps stay separate; the squash's own result is
  // dropped so that it can't replace the import's.
  if (depth && depth->is_number_unsigned())
    (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
      d.squash_since(depth->get<std::size_t>(), std::string(kImportLabel));
      return json();
    });
  return out;
}

// Needs two rounds of requests: the first finds the frames under the link, the second fetches the
// chosen ones whole. Arguments and link are checked before the network is used.
Answer run_figma_import(ToolHost& host, const json& args, const ToolRunner& run) {
  const json* url = member(args, "url");
  if (!url || !url->is_string()) return std::unexpected(std::string("url is required"));
  const std::optional<DesignLink> link = parse_design_link(url->get<std::string>());
  if (!link) return std::unexpected(std::string("that isn't a Figma file link"));

  json node;
  if (!link->node_id) {
    // A link without a node means the file's first page. Two levels of depth reach the page's
    // direct children, which is all the search for frames looks at.
    auto answer = design_api_get(fmt::format("files/{}?depth=2", link->file_key));
    if (!answer) return answer;
    const json::json_pointer page("/document/children/0");
    if (!answer->contains(page)) return std::unexpected(std::string("the file has no pages"));
    node = (*answer)[page];
  } else {
    auto answer =
        design_api_get(fmt::format("files/{}/nodes?ids={}", link->file_key, *link->node_id));
    if (!answer) return answer;
    const json* nodes = member(*answer, "nodes");
    const json* entry = nodes ? member(*nodes, *link->node_id) : nullptr;
    const json* document = entry ? member(*entry, "document") : nullptr;
    if (!document) return std::unexpected(std::string("that Figma node wasn't found"));
    node = *document;
  }

  const auto frame_type = [](const json& n) {
    const json* t = member(n, "type");
    return t && t->is_string() && (*t == "FRAME" || *t == "COMPONENT" || *t == "INSTANCE");
  };
  const auto id_of = [](const json& n) {
    const json* id = member(n, "id");
    return id && id->is_string() ? id->get<std::string>() : std::string{};
  };
  // A linked frame stands alone and is taken even if hidden. For a page or another container, its
  // direct children are searched and hidden ones left out; frames nested deeper aren't found.
  std::vector<FrameRef> frames;
  if (frame_type(node)) {
    frames.push_back({0, 0, id_of(node)});
  } else if (const json* children = member(node, "children"); children && children->is_array()) {
    for (const json& child : *children) {
      if (!frame_type(child) || !is_visible(child)) continue;
      const json* box = bounding_box(child);
      frames.push_back(
          {box ? number_or(*box, "y", 0) : 0, box ? number_or(*box, "x", 0) : 0, id_of(child)});
    }
  }
  if (frames.empty())
    return std::unexpected(
        std::string("no frames there; link a frame, a section or a page of frames"));
  // Sorted before the cut, so that a page with more than kMaxFrames frames keeps the first ones in
  // reading order.
  sort_reading_order(frames);
  if (frames.size() > kMaxFrames) frames.resize(kMaxFrames);

  std::string ids;
  for (const FrameRef& f : frames) {
    if (!ids.empty()) ids += ',';
    ids += f.node_id;
  }
  auto answer = design_api_get(fmt::format("files/{}/nodes?ids={}", link->file_key, ids));
  if (!answer) return answer;
  std::vector<json> documents;
  const json* nodes = member(*answer, "nodes");
  // Walks `frames`, not the answer, because the beats must follow reading order and not the order
  // of the answer's keys. A frame the answer lacks is dropped, so later frames move up one beat;
  // if none is left, build_and_apply refuses.
  for (const FrameRef& f : frames) {
    const json* entry = nodes ? member(*nodes, f.node_id) : nullptr;
    if (const json* document = entry ? member(*entry, "document") : nullptr)
      documents.push_back(*document);
  }
  return build_design_import(host, args, run, number(args, "scale").value_or(2), documents,
                             link->file_key);
}

// Answers the local path of the saved picture and doesn't touch the project. The scale defaults to
// 3 here, against 2 for an import, and is kept to 1..4 by download_frame_pictures.
std::expected<std::string, std::string> run_figma_frame_image(const json& args) {
  const json* url = member(args, "url");
  if (!url || !url->is_string()) return std::unexpected(std::string("url is required"));
  const std::optional<DesignLink> link = parse_design_link(url->get<std::string>());
  if (!link) return std::unexpected(std::string("that isn't a Figma file link"));
  if (!link->node_id)
    return std::unexpected(std::string("link a frame or layer (a URL with node-id)"));
  auto pictures =
      download_frame_pictures(link->file_key, {*link->node_id}, number(args, "scale").value_or(3));
  if (!pictures) return std::unexpected(std::move(pictures.error()));
  // A successful call can still lack the picture, as download_frame_pictures leaves out nodes that
  // weren't rendered or fetched.
  const auto found = pictures->find(*link->node_id);
  if (found == pictures->end())
    return std::unexpected(std::string("Figma didn't render that node"));
  return found->second;
}

// Supplies the runner that sends each step through the tool dispatcher on the same host. It holds
// `host` by reference, which is fine as it is used just during this call.
Answer figma_import(ToolHost& host, const json& args) {
  const ToolRunner run = [&host](std::string_view name, json arguments) {
    return dispatch::run_tool(host, name, std::move(arguments));
  };
  auto value = run_figma_import(host, args, run);
  if (!value) return value;
  return dispatch::json_text_result(*value);
}

Answer figma_frame_image(ToolHost& host, const json& args) {
  auto path = run_figma_frame_image(args);
  if (!path) return std::unexpected(std::move(path.error()));
  json media = json{{"path", *path}, {"track", "images"}};
  // `start` is passed on as given and left out when absent, so media_add checks it and applies its
  // own default.
  if (const json* start = member(args, "start")) media["start"] = *start;
  return dispatch::run_tool(host, tool_names::media_add, std::move(media));
}

// The description names only tools this build offers.
json figma_frame_image_entry() {
  // The schema carries defaults as prose alone; the working value of `scale` is in
  // run_figma_frame_image, so the two must be changed together.
  json properties = json::object();
  properties["url"] = json{{"type", "string"}};
  properties["scale"] = json{{"type", "number"}};
  properties["start"] = json{{"type", "integer"}, {"description", "µs (default 0)."}};
  return tools::tool_entry(
      "figma_frame_image",
      "One Figma frame or layer (a link with node-id) as a single sharp picture on the timeline, "
      "rendered at `scale` (default 3, up to 4). Use it for product UI you want to fly a camera "
      "over, "
      "tilt in 3D or crop into; figma_import is for storyboards of editable layers. "
      "Needs the person's Figma token.",
      json{{"type", "object"},
           {"properties", std::move(properties)},
           {"required", json::array({"url"})}});
}

json figma_import_entry() {
  // The defaults named in these texts are applied elsewhere: `beat` in beat_us, `start` in
  // start_us, the flags in build_and_apply and `scale` in run_figma_import. A changed default has
  // to be changed in both places, or callers are told the wrong one.
  json properties = json::object();
  properties["url"] = json{{"type", "string"}};
  properties["beat"] =
      json{{"type", "number"}, {"description", "Seconds per frame (default 2.5)."}};
  properties["start"] =
      json{{"type", "integer"}, {"description", "µs where the first beat starts (default 0)."}};
  properties["animate"] =
      json{{"type", "boolean"}, {"description", "Add entrances (default true)."}};
  properties["set_aspect"] = json{
      {"type", "boolean"},
      {"description",
       "Match the canvas shape to the first frame (default: only when the timeline is empty — a "
       "resize re-frames existing content)."}};
  properties["group"] = json{
      {"type", "boolean"},
      {"description",
       "Put each frame's layers in a named clip group and its pictures in a Figma/<frame> media "
       "folder (default true)."}};
  properties["scale"] =
      json{{"type", "number"},
           {"description", "Picture render scale for icons and images, 1–4 (default 2)."}};
  return tools::tool_entry(
      "figma_import",
      "Imports a Figma storyboard into the open project: link a frame, a section or a page of "
      "frames "
      "(figma.com/design/… with node-id). Each frame becomes a beat in order (rows top to bottom, "
      "left "
      "to right): text stays editable text with its font, size and colour; rectangles and ellipses "
      "become shapes; icons, images and components come in as crisp pictures at their exact place. "
      "Elements get a staggered entrance. Sets the canvas shape from the first frame. Needs the "
      "person's Figma token (Settings › AI & Transcription › Providers). Then direct the motion: "
      "recipes, "
      "keyframes, "
      "camera, transitions.",
      json{{"type", "object"},
           {"properties", std::move(properties)},
           {"required", json::array({"url"})}});
}

}  // namespace qm_mcp::figma
