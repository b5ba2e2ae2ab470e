// Finding a catalogue item's layers from one of them, expanding the item afresh, and reading the
// words a person typed on its layers back into its values, so a later rebuild keeps them.
#include "commands/preset/items.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "logic/group_lists.hpp"
#include "qm/core/catalog/preset_values.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::preset {

namespace {

using nlohmann::json;

// The group (level 0) or sub-group (level k: the k-th part) a level names.
GroupId level_group(const model::clip::ClipGroup& g, std::size_t level) {
  // Level 0 is the outer group and level k is parts[k - 1], so the level passed in must not exceed
  // the number of parts.
  return level == 0 ? g.id : g.parts[level - 1].id;
}

// The pointers lead into the caller's clips, so the result is usable only while that storage stays
// alive and unmoved.
std::vector<const Clip*> members_of(std::span<const Clip> clips, const GroupId& group) {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (c.group && c.group->contains(group)) out.push_back(&c);
  return out;
}

// One preset reference marks one applied item, so a count of exactly 1 is what lets
// preset_item_layers accept a level as a single item.
std::size_t carrying(std::span<const Clip* const> clips) {
  return static_cast<std::size_t>(std::count_if(
      clips.begin(), clips.end(), [](const Clip* c) { return c->preset_ref.has_value(); }));
}

ItemLayers copies(std::span<const Clip* const> clips, std::size_t level) {
  ItemLayers out;
  out.level = level;
  for (const Clip* c : clips) out.layers.push_back(*c);
  return out;
}

// Similar layers pair a layer of one expansion with its place in another: the same flex slot on
// the same track, or both outside flex layouts.
bool similar(const Clip& to, const Clip& c) {
  // Two layers outside flex layouts are similar whatever their track, so only their order tells
  // them apart; that is why callers pair this test with a running count.
  if (to.flex) return c.flex && c.flex->slot == to.flex->slot && c.track == to.track;
  return !c.flex;
}

// n counts from 0 and goes down only on similar layers, because the && skips the decrement for the
// others. Null means the list holds n or fewer similar layers.
const Clip* nth_similar(std::span<const Clip> list, const Clip& to, std::size_t n) {
  for (const Clip& c : list)
    if (similar(to, c) && n-- == 0) return &c;
  return nullptr;
}

// The index keeps the marks of different values apart (§0§, §1§), so a layer showing one can be
// traced back to the value that filled it.
std::string placeholder(std::size_t i) { return fmt::format("§{}§", i); }

}  // namespace

// The pointer leads into the clip's own content: it must not outlive the clip or a change of its
// content.
const std::string* layer_text(const Clip& c) {
  if (!c.content) return nullptr;
  const auto* t = std::get_if<model::clip::TextContent>(&*c.content);
  return t ? &t->text : nullptr;
}

// Sizes are compared first because std::equal reads b for the whole length of a. The casts to
// unsigned char are needed since std::tolower is undefined for negative values, which the bytes of
// non-ASCII text can be.
bool same_words(std::string_view a, std::string_view b) {
  a = text::utf8::trim_ascii_space(a);
  b = text::utf8::trim_ascii_space(b);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Tries the levels from the outer group inward and takes the first whose members hold exactly one
// reference. With two items side by side in one group, level 0 counts 2 and is passed over, and
// the sub-group around the clip, counting 1, is returned.
std::expected<ItemLayers, CoreError> preset_item_layers(std::span<const Clip> clips,
                                                        const ClipId& id) {
  const Clip* clip = nullptr;
  for (const Clip& c : clips)
    if (c.id == id) {
      clip = &c;
      break;
    }
  if (!clip) return std::unexpected(CoreError::not_found("clip", id));
  if (!clip->group) {
    ItemLayers out;
    out.layers.push_back(*clip);
    return out;
  }
  const auto& g = *clip->group;
  // Level 0 is present even when the group has no parts. Parts flagged inner are left out: with
  // three parts of which the second is inner, the levels are 0, 1 and 3.
  std::vector<std::size_t> levels{0};
  for (std::size_t k = 1; k <= g.parts.size(); ++k)
    if (!g.parts[k - 1].inner) levels.push_back(k);

  for (std::size_t level : levels) {
    const auto members = members_of(clips, level_group(g, level));
    if (carrying(members) == 1) return copies(members, level);
  }
  // From the innermost level out: the level's members less those inside a sub-item that carries
  // an item of its own.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    ItemLayers out;
    out.level = *it;
    out.layers = model::clip::clips_in_group_or_part_cloned(clips, level_group(g, *it));
    // Nested items are found among this level's own members and dropped before counting, so an
    // item that wraps another can still come down to a single carrier.
    const std::vector<GroupId> noted = model::clip::preset_items_at_depth(out.layers, *it);
    logic::drop_clips_by_item_at_depth(out.layers, *it, noted);
    const auto carriers = std::count_if(out.layers.begin(), out.layers.end(),
                                        [](const Clip& c) { return c.preset_ref.has_value(); });
    // The clip itself may have gone with a dropped sub-item; the remaining layers are then not its
    // item, even if one reference is left.
    const bool mine = std::any_of(out.layers.begin(), out.layers.end(),
                                  [&](const Clip& c) { return c.id == id; });
    if (carriers == 1 && mine) return out;
  }
  return copies(model::clip::clips_of_group(clips, g.id), 0);
}

// New clips are known only by an id that was not there before, so this depends on `others` having
// been gathered before the expansion ran.
std::vector<Clip> ExpandedItem::made() const {
  std::vector<Clip> out;
  for (const Clip& c : project.timeline.clips)
    if (!others.contains(c.id)) out.push_back(c);
  return out;
}

// Works on a copy throughout: a failure while resolving values or expanding returns the error and
// leaves the caller's project as it was.
std::expected<ExpandedItem, CoreError> expand_item(
    const Project& project, std::span<const Clip> leave_out, const PresetEntry& entry,
    const JsonObject& values, const std::optional<ClipId>& target, Time start) {
  Project copy = project;
  std::set<ClipId> gone;
  logic::collect_clip_ids(leave_out, {}, {}, gone);
  std::erase_if(copy.timeline.clips, [&](const Clip& c) { return gone.contains(c.id); });
  std::set<ClipId> others;
  // Taken after the left-out layers are erased and before the expansion adds any, so the set holds
  // just the clips that stand beside the item.
  for (const Clip& c : copy.timeline.clips) others.insert(c.id);

  auto resolved = catalog::presets::resolve_preset_values(entry, values);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  WorkingProject working(std::move(copy));
  if (auto r = expand(entry, start, target, *resolved, working); !r)
    return std::unexpected(std::move(r.error()));
  return ExpandedItem{working.project(), std::move(others)};
}

std::expected<std::vector<Clip>, CoreError> expand_item_clips(
    const Project& project, std::span<const Clip> leave_out, const PresetEntry& entry,
    const JsonObject& values, const std::optional<ClipId>& target, Time start) {
  auto expanded = expand_item(project, leave_out, entry, values, target, start);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  return expanded->made();
}

// Expands the item twice, once with marks in place of its texts to learn which layer shows which
// value, and once with the stored values to learn what the design alone shows. A value "Hello"
// whose mark turns up on the second similar layer, shown there as "HELLO" by the plain expansion,
// becomes "Goodbye" if the item's second similar layer now reads "Goodbye".
std::optional<JsonObject> read_back_text_values(const Project& project,
                                                std::span<const Clip> layers,
                                                const catalog::presets::Catalogue& catalogue) {
  const Clip* holder = nullptr;
  for (const Clip& c : layers)
    if (c.preset_ref) {
      holder = &c;
      break;
    }
  if (!holder) return std::nullopt;
  const auto& ref = *holder->preset_ref;
  const PresetEntry* entry = catalogue.find(ref.id);
  if (!entry) return std::nullopt;
  std::vector<const catalog::presets::PresetValue*> texts;
  for (const auto& v : entry->values)
    if (v.kind == "text") texts.push_back(&v);
  if (texts.empty()) return std::nullopt;

  JsonObject work = ref.values;
  catalog::presets::extract_undeclared_preset_values(*entry, work);
  JsonObject marked = work;
  for (std::size_t i = 0; i < texts.size(); ++i)
    marked.insert_or_assign(texts[i]->name, rec::JsonValue(json(placeholder(i))));
  // front() is valid here because a holder was found, so the list isn't empty. The earliest start
  // is used since the layers of an item may begin at different times.
  Time start = layers.front().start;
  for (const Clip& c : layers) start = std::min(start, c.start);

  auto a = expand_item_clips(project, layers, *entry, marked, ref.target, start);
  auto b = expand_item_clips(project, layers, *entry, work, ref.target, start);
  // Both expansions are needed to judge a value, so if either fails or makes no clips nothing is
  // read back.
  if (!a || !b || a->empty() || b->empty()) return std::nullopt;

  JsonObject out = work;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string mark = placeholder(i);
    const Clip* l = nullptr;
    std::size_t k = 0;
    // The mark has to be the layer's whole text apart from outer spaces. A value the design sets
    // inside a longer sentence isn't found, and keeps its stored words.
    for (const Clip& c : *a) {
      const std::string* t = layer_text(c);
      if (t && text::utf8::trim_ascii_space(*t) == mark) {
        l = &c;
        break;
      }
    }
    if (!l) continue;
    // k is how many similar layers come before the marked one; the same k then finds its
    // counterpart in the plain expansion and in the item.
    for (const Clip& c : *a) {
      if (&c == l) break;
      if (similar(*l, c)) ++k;
    }
    // A value that is missing or isn't a string is compared as empty text.
    const auto w = work.find(texts[i]->name);
    const std::string v = w != work.end() && w->second.get().is_string()
                              ? w->second.get().get<std::string>()
                              : std::string();
    const Clip* m = nth_similar(*b, *l, k);
    const std::string* m_text = m ? layer_text(*m) : nullptr;
    if (!m_text || !same_words(*m_text, v)) continue;  // the design doesn't show the value as it is
    const Clip* n = nth_similar(layers, *l, k);
    const std::string* n_text = n ? layer_text(*n) : nullptr;
    // A difference in letter case or outer spaces alone doesn't count as retyping, so a design
    // that shows words in capitals doesn't overwrite the value with its capitals.
    if (!n_text || same_words(*n_text, v)) continue;
    out.insert_or_assign(texts[i]->name, rec::JsonValue(json(*n_text)));
  }
  if (out == work) return std::nullopt;
  return out;
}

std::size_t sync_preset_text_values(Project& project,
                                    const catalog::presets::Catalogue& catalogue) {
  // Outer group ids without repeats, so a group with several references is read once. Loose clips
  // are left out even when they carry a reference.
  std::vector<GroupId> groups;
  for (const Clip& c : project.timeline.clips)
    if (c.preset_ref && c.group &&
        std::find(groups.begin(), groups.end(), c.group->id) == groups.end())
      groups.push_back(c.group->id);
  std::size_t count = 0;
  for (const GroupId& g : groups) {
    // Copies, since the loop below writes into the very clips these were taken from.
    const std::vector<Clip> members = model::clip::clips_of_group_cloned(project.timeline.clips, g);
    auto values = read_back_text_values(project, members, catalogue);
    if (!values) continue;
    for (Clip& c : project.timeline.clips)
      if (c.preset_ref && c.group && c.group->id == g) c.preset_ref->values = *values;
    ++count;
  }
  return count;
}

// Changes nothing itself: it returns the reference changes as a list, built from the project as it
// stands after the edit.
std::optional<edit::ChangeList> preset_text_follow_up(const Project& project,
                                                      const edit::ChangeList& written) {
  // Items whose words this edit retyped; an edit that sets a reference itself decides the values.
  std::vector<ClipId> touched;
  for (const auto& change : written) {
    const auto* cc = std::get_if<edit::change::ClipChanged>(&change);
    if (!cc) continue;
    if (cc->before.preset_ref != cc->after.preset_ref) return std::nullopt;
    const std::string* before = layer_text(cc->before);
    const std::string* after = layer_text(cc->after);
    if (before && after && *before != *after) touched.push_back(cc->after.id);
  }
  if (touched.empty()) return std::nullopt;

  const auto& catalogue = catalog::presets::builtin();
  const auto& clips = project.timeline.clips;
  edit::ChangeList out;
  // Ids of layers whose item was already handled, so retyping two layers of one item in one edit
  // doesn't read that item twice.
  std::set<ClipId> done;
  for (const ClipId& id : touched) {
    if (done.contains(id)) continue;
    auto item = preset_item_layers(clips, id);
    if (!item) continue;
    logic::collect_clip_ids(item->layers, {}, {}, done);
    // The outer group's members, as the project package reads them back too.
    std::vector<Clip> members;
    if (const Clip* self = project.timeline.find_clip(id); self && self->group) {
      members = model::clip::clips_of_group_cloned(clips, self->group->id);
    } else {
      members = item->layers;
    }
    auto values = read_back_text_values(project, members, catalogue);
    if (!values) continue;
    for (const Clip& c : members) {
      // References that already hold the values are skipped, which keeps empty changes out of the
      // list.
      if (!c.preset_ref || c.preset_ref->values == *values) continue;
      Clip after = c;
      after.preset_ref->values = *values;
      edit::push_clip_changed(out, c, std::move(after));
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace qm_core::commands::preset
