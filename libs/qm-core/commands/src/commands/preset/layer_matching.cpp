// The pieces of a rebuild: the layers of a fresh expansion paired with the item's layers as they
// are and as the design alone would give them, their ids carried over, and what a person changed
// by hand (timing, placement, fields, content fields) carried onto the new layers.
#include "commands/preset/items.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "qm/core/flex/apply.hpp"
#include "qm/core/model/clip/clip_steps.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::commands::preset {

namespace {

using model::clip::TrackKind;
using nlohmann::json;

// A layer without text matches nothing here, not even another layer without text.
bool same_text(const Clip& a, const Clip& b) {
  const std::string* x = layer_text(a);
  const std::string* y = layer_text(b);
  return x && y && *x == *y;
}

// Two layers outside flex layouts both give none, and so compare as having equal slots.
std::optional<std::uint32_t> slot_of(const Clip& c) {
  return c.flex ? std::optional(c.flex->slot) : std::nullopt;
}

// Place means track and lane, not the position on the canvas.
bool same_place(const Clip& a, const Clip& b) {
  return a.track == b.track && a.lane_index == b.lane_index;
}

// Relies on the order of the TrackKind enumerators: moving one across Effects changes which layers
// are paired by their media.
bool picture_track(TrackKind t) { return t <= TrackKind::Effects; }

using Comparison = bool (*)(const Clip&, const Clip&);
// In the order the matching passes try them; the first layer is the old one.
constexpr Comparison comparisons[] = {
    [](const Clip& a, const Clip& b) {  // slot match
      // An old layer with words must also find the same words; one without text needs only its
      // place and slot.
      return same_place(a, b) && slot_of(a) == slot_of(b) && (!layer_text(a) || same_text(a, b));
    },
    [](const Clip& a, const Clip& b) { return same_place(a, b) && same_text(a, b); },
    [](const Clip& a, const Clip& b) { return same_text(a, b) && a.track == b.track; },
    [](const Clip& a, const Clip& b) { return same_place(a, b); },
    [](const Clip& a, const Clip& b) { return a.flex && b.flex && a.flex->slot == b.flex->slot; },
    [](const Clip& a, const Clip& b) { return a.track == b.track && a.kind == b.kind; },
};

// The matching passes: each pass walks the new layers in order and gives each one not yet
// matched the first remaining old layer the comparison holds for. Per new layer, the index of
// its old layer.
std::vector<std::optional<std::size_t>> identity_matches(std::span<const Clip> old_layers,
                                                         std::span<const Clip> fresh) {
  // Indices of the old layers not yet given away. One leaves the list when it is matched, so no
  // old layer serves two new ones.
  std::vector<std::size_t> open(old_layers.size());
  for (std::size_t i = 0; i < open.size(); ++i) open[i] = i;
  std::vector<std::optional<std::size_t>> out(fresh.size());
  // The comparisons form the outer loop so that a strict match for a late layer is settled before
  // a looser one could hand its old layer to an earlier layer.
  for (Comparison holds : comparisons)
    for (std::size_t n = 0; n < fresh.size(); ++n) {
      if (out[n]) continue;
      for (std::size_t o : open)
        if (holds(old_layers[o], fresh[n])) {
          out[n] = o;
          // Erasing invalidates the iterators of the loop over `open`, so the break must follow at
          // once.
          std::erase(open, o);
          break;
        }
    }
  return out;
}

// The sum of the differences in x, y, width and height; rotation and opacity play no part.
float distance(const Clip& a, const Clip& b) {
  const auto& s = a.transform;
  const auto& t = b.transform;
  return std::fabs(s.x - t.x) + std::fabs(s.y - t.y) + std::fabs(s.width - t.width) +
         std::fabs(s.height - t.height);
}

void take(std::vector<std::size_t>& open, std::size_t i) { std::erase(open, i); }

// Adds what the person changed to the fresh timing instead of copying the current one. A layer
// stretched by hand from 3 s to 5 s whose new design lasts 4 s ends up 6 s long.
void carry_timing(const Clip& current, const Clip& old_layer, Clip& fresh) {
  const std::int64_t moved = qm_core::time::saturating_sub(current.start.us, old_layer.start.us);
  // A start moved before the beginning of the timeline is held at 0.
  fresh.start = Time::from_us(
      std::max<std::int64_t>(0, qm_core::time::saturating_add(fresh.start.us, moved)));
  if (current.duration != old_layer.duration) {
    const std::int64_t longer =
        qm_core::time::saturating_sub(current.duration.us, old_layer.duration.us);
    // The design's keys follow the new length: an exit still ends the layer, and no key is
    // left past its end.
    Clip timing = fresh;
    // With no keys in `timing`, retime_layer can't match them by count and falls back to moving
    // the keys of the second half by the change of length.
    timing.keyframes.clear();
    // However much the layer was shortened by hand, at least 100,000 µs (0.1 s) remain.
    timing.duration = Time::from_us(
        std::max<std::int64_t>(100'000, qm_core::time::saturating_add(fresh.duration.us, longer)));
    fresh = retime_layer(fresh, timing);
  }
}

// Offsets and rotation are carried as differences and sizes as ratios: a width taken by hand from
// 0.4 to 0.6 turns a fresh 0.5 into 0.75. Opacity is copied as it is.
bool carry_placement(const Clip& current, const Clip& old_layer, Clip& fresh) {
  const auto& c = current.transform;
  const auto& o = old_layer.transform;
  if (c == o) return false;
  auto& n = fresh.transform;
  n.x += c.x - o.x;
  n.y += c.y - o.y;
  // An old width or height of zero has no ratio, so the fresh size stays.
  if (o.width > 0) n.width *= c.width / o.width;
  if (o.height > 0) n.height *= c.height / o.height;
  n.rotation += c.rotation - o.rotation;
  n.opacity = c.opacity;
  return true;
}

// The pointer leads into `o` and is null when the key is missing, which callers tell apart from a
// key holding null.
const json* member(const json& o, const std::string& key) {
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

}  // namespace

bool fit_rebuilt_clips(std::span<const Clip> item, std::vector<Clip>& rebuilt, float canvas_w,
                       float canvas_h) {
  bool changed = false;
  // Matching comes before any group path is changed, and each match names the item layer whose
  // path the fresh one takes.
  const auto matches = identity_matches(item, rebuilt);
  for (std::size_t n = 0; n < rebuilt.size(); ++n) {
    if (!matches[n]) continue;
    auto& group = rebuilt[n].group;
    const auto& from = item[*matches[n]].group;
    if (group && from && group->parts != from->parts) {
      group->parts = from->parts;
      changed = true;
    }
  }
  // Checked after the paths were copied, since a layout may have arrived with the item's parts.
  const bool laid_out = std::any_of(rebuilt.begin(), rebuilt.end(), [](const Clip& c) {
    return c.group &&
           (c.group->layout || std::any_of(c.group->parts.begin(), c.group->parts.end(),
                                           [](const auto& p) { return p.layout.has_value(); }));
  });
  if (laid_out) {
    // The solver reports nothing back here, so a copy from before it is compared to learn whether
    // it moved something.
    const std::vector<Clip> before = rebuilt;
    relayout_by_tree(rebuilt, canvas_w, canvas_h);
    changed = changed || before != rebuilt;
  }
  return changed;
}

namespace {

// What the flex solver measures of a text: a change here moves the layout.
bool measured_alike(const Clip& a, const Clip& b) {
  const auto* x = a.content ? std::get_if<model::clip::TextContent>(&*a.content) : nullptr;
  const auto* y = b.content ? std::get_if<model::clip::TextContent>(&*b.content) : nullptr;
  // Two layers without text measure alike; a text against a layer of another kind doesn't.
  if (!x || !y) return !x == !y;
  return x->text == y->text && x->spans == y->spans && x->size == y->size && x->font == y->font &&
         x->weight == y->weight && x->italic == y->italic && x->tracking == y->tracking &&
         x->line_height == y->line_height && x->max_lines == y->max_lines && x->sizing == y->sizing;
}

}  // namespace

// The checks run from cheap to costly and stop at the first reason found. An expansion without
// flex layers returns false before the aspect is even looked at.
bool relayout_needed(std::span<const Clip> compared, std::span<const Clip> old_rebuild,
                     std::span<const Clip> fresh, float canvas_w, float canvas_h,
                     bool same_aspect) {
  if (std::none_of(fresh.begin(), fresh.end(), [](const Clip& c) { return c.flex.has_value(); }))
    return false;
  if (!same_aspect) return true;
  // Per flex slot and track, the k-th layer of the item against the k-th of the design alone.
  const auto in_slot = [](std::span<const Clip> list, const Clip& like) {
    std::vector<const Clip*> out;
    for (const Clip& c : list)
      if (c.flex && c.flex->slot == like.flex->slot && c.track == like.track) out.push_back(&c);
    return out;
  };
  // Transforms are compared as fractions of the canvas, so on a width of 1080 the limit is about
  // 0.00046. A canvas size of zero or less gives a limit of 0, and then any compared layer counts
  // as resized.
  const float half_px_w = canvas_w > 0 ? 0.5f / canvas_w : 0.0f;
  const float half_px_h = canvas_h > 0 ? 0.5f / canvas_h : 0.0f;
  for (const Clip& c : compared) {
    if (!c.flex) continue;
    const auto mine = in_slot(compared, c);
    const auto designed = in_slot(old_rebuild, c);
    if (mine.size() != designed.size()) return true;  // a layer added or deleted by hand
    // c is an element of `compared`, the list `mine` points into, so its address is found. As both
    // lists have equal sizes, k is a valid index into `designed` too.
    const std::size_t k =
        static_cast<std::size_t>(std::find(mine.begin(), mine.end(), &c) - mine.begin());
    const Clip& o = *designed[k];
    // The negated comparisons below make a size that isn't a number count as changed as well.
    if (!measured_alike(c, o)) return true;
    // A size changed by hand by half a canvas pixel or more.
    if (!(std::fabs(c.transform.width - o.transform.width) < half_px_w) ||
        !(std::fabs(c.transform.height - o.transform.height) < half_px_h))
      return true;
  }
  // A slot of the design that none of the item's layers holds any more.
  for (const Clip& o : old_rebuild)
    if (o.flex && in_slot(compared, o).empty()) return true;
  // Reached when each flex layer measured as designed and no slot of the design stands empty.
  return false;
}

void relayout_by_tree(std::span<Clip> layers, float canvas_w, float canvas_h) {
  // The first tree found among the layers is solved for the whole span.
  if (auto tree = model::clip::first_flex_tree(std::span<const Clip>(layers)))
    flex::apply_clip_layouts(layers, *tree, {}, canvas_w, canvas_h);
}

// Matched layers keep their old ids so that references to them by id still hold after the rebuild.
// Unmatched ones keep the ids the expansion gave them.
void carry_layer_identity(std::span<const Clip> old_layers, std::vector<Clip>& fresh, bool keep) {
  // The first grouped old layer names the group for each grouped fresh layer. Group parts are left
  // alone, and fresh layers without a group don't get one.
  for (const Clip& o : old_layers)
    if (o.group) {
      for (Clip& n : fresh)
        if (n.group) {
          n.group->id = o.group->id;
          n.group->name = o.group->name;
        }
      break;
    }
  // An old layer is matched at most once, so its id can't land on two fresh layers.
  const auto matches = identity_matches(old_layers, fresh);
  for (std::size_t n = 0; n < fresh.size(); ++n)
    if (matches[n]) fresh[n].id = old_layers[*matches[n]].id;
  // With a single layer on both sides there is no arrangement to respect, so the old transform is
  // taken whole. A flex layer is excepted, as its layout decides its place.
  if (keep && old_layers.size() == 1 && fresh.size() == 1 && !old_layers[0].flex)
    fresh[0].transform = old_layers[0].transform;
}

// Tries same place and words, then same track and words, then same place, and last the nearest by
// distance. The result is an index into `list`, not into `candidates`. With `loose` the kind is
// ignored and the last step ignores the track too, so some match is found whenever there are
// candidates.
std::optional<std::size_t> best_layer_match(const Clip& l, std::span<const std::size_t> candidates,
                                            std::span<const Clip> list, bool loose) {
  const auto first = [&](auto&& holds) -> std::optional<std::size_t> {
    for (std::size_t i : candidates)
      if (holds(list[i])) return i;
    return std::nullopt;
  };
  const auto kind_ok = [&](const Clip& c) { return loose || c.kind == l.kind; };
  if (auto f =
          first([&](const Clip& c) { return kind_ok(c) && same_place(c, l) && same_text(c, l); }))
    return f;
  if (candidates.empty()) return std::nullopt;
  if (auto f =
          first([&](const Clip& c) { return kind_ok(c) && c.track == l.track && same_text(c, l); }))
    return f;
  if (auto f = first([&](const Clip& c) { return kind_ok(c) && same_place(c, l); })) return f;
  std::optional<std::size_t> best;
  float best_d = 0;
  for (std::size_t i : candidates) {
    const Clip& c = list[i];
    if (!loose && (c.track != l.track || c.kind != l.kind)) continue;
    const float d = distance(c, l);
    // The strict comparison lets the earlier candidate win a tie, which keeps the pairing the same
    // from run to run.
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// Goes from current to old and from old to fresh: the current layers show the person's work, while
// old and fresh are both plain expansions. A current layer without an old one was added by hand;
// an old layer left without a current one was deleted by hand.
ItemPairing pair_item_layers(std::span<const Clip> current, std::span<const Clip> old_layers,
                             std::span<const Clip> fresh) {
  ItemPairing out;
  std::vector<std::size_t> open_old(old_layers.size()), open_new(fresh.size());
  for (std::size_t i = 0; i < open_old.size(); ++i) open_old[i] = i;
  for (std::size_t i = 0; i < open_new.size(); ++i) open_new[i] = i;

  // The media can tell a picture layer apart wherever it was moved, provided the old layers hold
  // the same media.
  const auto by_media = [&](const Clip& c) {
    return picture_track(c.track) && c.media_id &&
           std::any_of(old_layers.begin(), old_layers.end(),
                       [&](const Clip& o) { return o.media_id == c.media_id; });
  };
  // An old layer stands for another current layer when that one sits where it sits (or shows
  // its media) and this one doesn't.
  const auto claims = [&](const Clip& c, const Clip& o) {
    // Once media is involved on either side, place no longer counts: a different picture in the
    // same lane doesn't claim the old layer.
    if (by_media(c) || (picture_track(o.track) && o.media_id))
      return c.media_id && c.media_id == o.media_id;
    return same_place(c, o);
  };
  for (std::size_t ci = 0; ci < current.size(); ++ci) {
    const Clip& c = current[ci];
    std::optional<std::size_t> o;
    // A layer with known media is matched strictly by track and kind. The others are matched
    // loosely, and so must first give up old layers that belong to someone else.
    if (by_media(c)) {
      o = best_layer_match(c, open_old, old_layers, false);
    } else {
      // Suppose the old item has one picture m1 and the current one has an added m9 before m1. For
      // m9 the old layer is claimed by the other current layer, so `free` stays empty and m9 is
      // noted as added instead of taking the place of m1.
      std::vector<std::size_t> free;
      for (std::size_t i : open_old) {
        bool other = false;
        if (!claims(c, old_layers[i]))
          for (std::size_t d = 0; d < current.size() && !other; ++d)
            other = d != ci && claims(current[d], old_layers[i]);
        if (!other) free.push_back(i);
      }
      o = best_layer_match(c, free, old_layers, true);
    }
    if (!o) {
      out.added_by_hand.push_back(ci);
      continue;
    }
    // The old layer is used up even when no fresh layer answers to it. Such a current layer
    // appears neither in the triples nor among those added by hand.
    take(open_old, *o);
    if (auto n = best_layer_match(old_layers[*o], open_new, fresh, false)) {
      take(open_new, *n);
      out.triples.push_back({ci, *o, *n});
    }
  }
  // What is left in open_old has no current layer. Its fresh counterpart is recorded so that a
  // deleted layer can be kept from coming back.
  for (std::size_t o : std::vector(open_old))
    if (auto n = best_layer_match(old_layers[o], open_new, fresh, false)) {
      take(open_new, *n);
      out.deleted_by_hand.push_back(*n);
    }
  // Per slot, the number of old layers less the number of current ones. The looser pairing above
  // can hide a deletion within a slot, and this count brings it out: 3 old against 2 current
  // leaves 1.
  std::map<std::uint32_t, std::int64_t> slots;
  for (const Clip& o : old_layers)
    if (o.flex) ++slots[o.flex->slot];
  for (const Clip& c : current)
    if (c.flex && slots.contains(c.flex->slot)) --slots[c.flex->slot];
  // Takes the surplus from the last fresh layers of the slot. One already listed still counts
  // towards it, so no layer is listed twice and no extra one is marked.
  for (auto [slot, d] : slots)
    for (std::size_t i = fresh.size(); i-- > 0 && d > 0;)
      if (fresh[i].flex && fresh[i].flex->slot == slot) {
        if (std::find(out.deleted_by_hand.begin(), out.deleted_by_hand.end(), i) ==
            out.deleted_by_hand.end())
          out.deleted_by_hand.push_back(i);
        --d;
      }
  return out;
}

// Flex layers are paired by slot, track and order, since the layout rather than the person decides
// where they sit; the rest go through pair_item_layers. The result tells whether hand edits were
// carried, not whether the final layout moved something.
bool refit_rebuilt_layers(std::span<const Clip> current, std::span<const Clip> old_layers,
                          std::vector<Clip>& fresh, float canvas_w, float canvas_h, bool guard,
                          bool style) {
  bool carried = false;
  // The return type follows the list, giving a pointer to const for the old layers and a writable
  // one for the fresh.
  const auto kth = [](auto&& list, const Clip& like, std::size_t k) -> decltype(&list[0]) {
    for (auto& c : list)
      if (c.flex && c.flex->slot == like.flex->slot && c.track == like.track && k-- == 0) return &c;
    return nullptr;
  };
  for (std::size_t ci = 0; ci < current.size(); ++ci) {
    const Clip& c = current[ci];
    if (!c.flex) continue;
    // This layer's rank among the current layers of its slot and track, counted over those before
    // it.
    std::size_t k = 0;
    for (std::size_t j = 0; j < ci; ++j)
      if (current[j].flex && current[j].flex->slot == c.flex->slot && current[j].track == c.track)
        ++k;
    const Clip* o = kth(old_layers, c, k);
    Clip* n = kth(fresh, c, k);
    if (!o || !n) continue;
    const Clip before = *n;
    // No placement is carried for a flex layer, as the layout below sets it. Passing true for
    // `size` likewise keeps the text size and line limit of the new design.
    carry_timing(c, *o, *n);
    merge_hand_edits(c, *o, *n, true, style, guard);
    carried = carried || !(before == *n);
  }
  const ItemPairing pairs = pair_item_layers(current, old_layers, fresh);
  for (const auto& t : pairs.triples) {
    // Flex layers take part in the pairing so that they use up their counterparts, but their edits
    // were already carried above.
    if (current[t.current].flex) continue;
    Clip& n = fresh[t.fresh];
    const Clip before = n;
    carry_timing(current[t.current], old_layers[t.old], n);
    carry_placement(current[t.current], old_layers[t.old], n);
    merge_hand_edits(current[t.current], old_layers[t.old], n, false, style, guard);
    carried = carried || !(before == n);
  }
  // Comes last because carried words and type change what the layout measures.
  relayout_by_tree(fresh, canvas_w, canvas_h);
  return carried;
}

// A three-way merge over the serialized layers: a field is carried when the current layer differs
// from the old one. It writes to `fresh` only at the end, so a return of false means that layer is
// unchanged.
bool merge_hand_edits(const Clip& current, const Clip& old_layer, Clip& fresh, bool size,
                      bool style, bool guard) {
  const json c = rec::to_tree(current);
  const json o = rec::to_tree(old_layer);
  json n = rec::to_tree(fresh);
  if (!c.is_object() || !o.is_object() || !n.is_object()) return false;
  // Fields not merged as plain values: identity, place and grouping belong to the new layer,
  // timing and transform are carried by their own functions, and content is merged field by field
  // below.
  static const std::set<std::string> own{"id",        "flex",      "track",      "start",
                                         "group",     "label",     "content",    "duration",
                                         "keyframes", "transform", "lane_index", "preset_ref"};
  bool carried = false;
  for (const auto& [key, value] : c.items()) {
    if (own.contains(key)) continue;
    if (const json* ov = member(o, key); ov && rec::json_equal(*ov, value)) continue;
    n[key] = value;
    carried = true;
  }
  const json* cc = member(c, "content");
  const json* oc = member(o, "content");
  json* nc = n.contains("content") ? &n["content"] : nullptr;
  if (cc && oc && nc && cc->is_object() && oc->is_object() && nc->is_object()) {
    for (const auto& [key, value] : cc->items()) {
      if (size && (key == "size" || key == "max_lines")) continue;
      if (style && (key == "stroke_width" || key == "corner_radius")) continue;
      // A guarded field is carried only where the new design left it as the old one had it. With
      // old "A" and current "B", a fresh "A" becomes "B", but a fresh "C" stays "C", since the new
      // value should show.
      const bool guarded = guard || (!style && key == "text");
      const json* ov = member(*oc, key);
      if (ov && rec::json_equal(*ov, value)) continue;
      if (guarded) {
        const json* nv = member(*nc, key);
        if (!ov || !nv || !rec::json_equal(*ov, *nv)) continue;
      }
      (*nc)[key] = value;
      carried = true;
    }
  }
  if (!carried) return false;
  // The merged tree must read back as a valid clip; if it doesn't, the edits are dropped together
  // rather than in part.
  auto read = rec::from_tree<Clip>(std::move(n));
  if (!read) return false;
  fresh = std::move(*read);
  return true;
}

// Arrays of equal length are walked by index and objects by key. {"x":[1,2]} against {"x":[1,3]}
// gives the path x, 1, while against {"x":[1,2,3]} it gives x alone, because arrays of different
// lengths are reported whole. `path` is a shared buffer, so each push needs its pop.
void collect_changed_paths(const json& a, const json& b, JsonPath& path,
                           std::vector<JsonPath>& out) {
  if (a.is_array() && b.is_array() && a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      path.emplace_back(i);
      collect_changed_paths(a[i], b[i], path, out);
      path.pop_back();
    }
    return;
  }
  if (a.is_object() && b.is_object()) {
    // The keys of both sides in sorted order, so added and removed keys are both seen and the
    // paths come out in a steady order.
    std::set<std::string> keys;
    for (const auto& [k, v] : a.items()) keys.insert(k);
    for (const auto& [k, v] : b.items()) keys.insert(k);
    // Stands in for a key one side lacks, so a missing key and one holding null count as equal.
    static const json null_value;
    for (const std::string& k : keys) {
      const json* x = member(a, k);
      const json* y = member(b, k);
      path.emplace_back(k);
      collect_changed_paths(x ? *x : null_value, y ? *y : null_value, path, out);
      path.pop_back();
    }
    return;
  }
  if (!rec::json_equal(a, b)) out.push_back(path);
}

Clip retime_layer(const Clip& layer, const Clip& timing) {
  Clip out = layer;
  out.start = timing.start;
  out.duration = timing.duration;
  // A text's own motion is timed by the design for the design's length.
  if (out.content && timing.content)
    if (auto* text = std::get_if<model::clip::TextContent>(&*out.content))
      if (const auto* design = std::get_if<model::clip::TextContent>(&*timing.content)) {
        text->animator = design->animator;
        text->effect = design->effect;
      }
  const std::int64_t old_length = layer.duration.us;
  const std::int64_t new_length = std::max<std::int64_t>(timing.duration.us, 0);
  // Negative when the layer gets shorter.
  const std::int64_t shift = time::saturating_sub(new_length, old_length);
  std::map<model::animation::AnimProp, std::vector<Time>> design_times;
  for (const auto& k : timing.keyframes) design_times[k.property].push_back(k.time);
  std::map<model::animation::AnimProp, std::size_t> own_count, seen;
  for (const auto& k : layer.keyframes) ++own_count[k.property];
  // Keys are handled per property: n is the key's rank within its own property, and gives it the
  // n-th of the sorted design times when the counts agree.
  for (auto& k : out.keyframes) {
    std::vector<Time>& times = design_times[k.property];
    std::sort(times.begin(), times.end());
    const std::size_t n = seen[k.property]++;
    std::int64_t at = k.time.us;
    // From 4 s to 3 s without matching keys, a key at 0.5 s stays and one at 3.5 s moves to 2.5 s,
    // so an entrance keeps to the start and an exit to the end. A key at exactly the half stays.
    if (times.size() == own_count[k.property])
      at = times[n].us;
    else if (at > old_length / 2)
      at = time::saturating_add(at, shift);
    // Clamping can bring several keys to the same time; the stable sort below then keeps their
    // order.
    k.time = Time::from_us(std::clamp<std::int64_t>(at, 0, new_length));
  }
  // Keys of one property stay in time order (a shorter layer can move later keys earlier): each
  // property's keys are sorted among the places they hold.
  std::map<model::animation::AnimProp, std::vector<std::size_t>> places;
  for (std::size_t i = 0; i < out.keyframes.size(); ++i)
    places[out.keyframes[i].property].push_back(i);
  // In the same cut from 4 s to 3 s, keys at 2 s and 2.5 s become 2 s and 1.5 s, which are out of
  // order. Sorting within the positions the property already holds leaves the keys of other
  // properties where they are.
  for (const auto& [property, at] : places) {
    std::vector<model::animation::Keyframe> keys;
    for (std::size_t i : at) keys.push_back(out.keyframes[i]);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    for (std::size_t j = 0; j < at.size(); ++j) out.keyframes[at[j]] = keys[j];
  }
  return out;
}

}  // namespace qm_core::commands::preset
