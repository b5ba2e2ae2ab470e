/*
 * Decides whether an edit to a clip or to the project may go ahead, and words the refusal when it
 * may not. The clip states before and after are turned into JSON trees, their differences are
 * sorted into edit aspects such as timing or text, and those aspects are held against the clip's
 * protections first and the edit's scope second. An empty result means no objection; otherwise the
 * caller gets an out_of_scope error. The checks only read their arguments, so the caller has to
 * act on the result itself.
 */
#include "qm/core/protect.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::protect {

using json = nlohmann::json;
using model::clip::Clip;

namespace {

// Static, so that member can hand out a reference to it that stays valid.
const json& null_json() {
  static const json none;
  return none;
}

// A missing key reads as null, so a key absent on one side and null on the other compares as two
// nulls. The reference may point into the object, which must therefore outlive it.
const json& member(const json& object, const std::string& name) {
  const auto it = object.find(name);
  return it == object.end() ? null_json() : *it;
}

// Every key of two objects, each once, in byte order.
std::vector<std::string> key_union(const json& a, const json& b) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : a.items()) keys.push_back(k);
  for (const auto& [k, v] : b.items()) keys.push_back(k);
  // std::unique drops only equal neighbours, so the sort has to come first.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

bool same(const json& a, const json& b) { return rec::json_equal(a, b); }

struct KeyAspect {
  std::string_view name;
  EditAspect aspect;
};

// Serves both the top-level keys of a clip and the keys inside its transform. A key that isn't
// listed counts as style, so a new clip field of another nature needs an entry here, or
// protections and scopes will treat it as style.
constexpr KeyAspect key_aspects[] = {
    {"label", EditAspect::text},
    {"preset_ref", EditAspect::text},
    {"start", EditAspect::timing},
    {"track", EditAspect::timing},
    {"speed", EditAspect::timing},
    {"duration", EditAspect::timing},
    {"lane_index", EditAspect::timing},
    {"x", EditAspect::geometry},
    {"y", EditAspect::geometry},
    {"z", EditAspect::geometry},
    {"fit", EditAspect::geometry},
    {"pin", EditAspect::geometry},
    {"crop", EditAspect::geometry},
    {"flex", EditAspect::geometry},
    {"width", EditAspect::geometry},
    {"pivot", EditAspect::geometry},
    {"focus", EditAspect::geometry},
    {"height", EditAspect::geometry},
    {"flip_h", EditAspect::geometry},
    {"flip_v", EditAspect::geometry},
    {"sizing", EditAspect::geometry},
    {"parent", EditAspect::geometry},
    {"focus_x", EditAspect::geometry},
    {"focus_y", EditAspect::geometry},
    {"rotation", EditAspect::geometry},
    {"rotate_x", EditAspect::geometry},
    {"rotate_y", EditAspect::geometry},
    {"echo", EditAspect::animation},
    {"reveal", EditAspect::animation},
    {"skeleton", EditAspect::animation},
    {"keyframes", EditAspect::animation},
    {"zoom_sync", EditAspect::animation},
    {"media_shot", EditAspect::animation},
    {"expressions", EditAspect::animation},
    {"transition_in", EditAspect::animation},
    {"media_id", EditAspect::media},
    {"source_in", EditAspect::media},
    {"duck", EditAspect::audio},
    {"muted", EditAspect::audio},
    {"pitch", EditAspect::audio},
    {"volume", EditAspect::audio},
    {"looped", EditAspect::audio},
    {"fade_in", EditAspect::audio},
    {"denoise", EditAspect::audio},
    {"reverse", EditAspect::audio},
    {"fade_out", EditAspect::audio},
    {"play_once", EditAspect::audio},
    {"duck_under", EditAspect::audio},
    {"keep_pitch", EditAspect::audio},
    {"id", EditAspect::structure},
    {"link", EditAspect::structure},
    {"mask", EditAspect::structure},
    {"kind", EditAspect::structure},
    {"group", EditAspect::structure},
};

// Exact, case-sensitive names of content keys whose change counts as text and not as style.
bool is_text_leaf(std::string_view name) {
  return name == "text" || name == "html" || name == "words" || name == "lines" ||
         name == "markdown";
}

std::string in_quotes(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

std::string label_part(const edit::EditScope& scope) {
  return scope.label ? " " + in_quotes(*scope.label) : std::string();
}

}  // namespace

EditAspect key_aspect(std::string_view name) {
  for (const KeyAspect& k : key_aspects)
    if (k.name == name) return k.aspect;
  return EditAspect::style;
}

// Colour and font words match anywhere in the name and in any case, so "borderColor" and
// "fontSize" both count, but "family" must be the whole name. The cast to unsigned char is needed
// because std::tolower is undefined for negative values.
bool is_brand_key(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("color") != std::string::npos || lower.find("colour") != std::string::npos ||
         lower.find("font") != std::string::npos || lower == "family";
}

// Walks both values together and stops at the first brand difference. The name is that of the
// nearest enclosing object key, and array elements inherit it: "colors" going from ["#000",
// "#fff"] to ["#000", "#111"] is judged by "colors" and gives true. Arrays of different length and
// values of different kinds aren't entered but judged as a whole by that name.
bool brand_changed(const json& a, const json& b, std::string_view name) {
  if (same(a, b)) return false;
  if (a.is_array() && b.is_array() && a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (brand_changed(a[i], b[i], name)) return true;
    return false;
  }
  if (a.is_object() && b.is_object()) {
    for (const std::string& k : key_union(a, b))
      if (brand_changed(member(a, k), member(b, k), k)) return true;
    return false;
  }
  return is_brand_key(name);
}

// Takes the same walk as brand_changed but visits every difference, adding to out without clearing
// it. If "text" and "textColor" both change, the result is text, style and brand.
void content_aspects(const json& a, const json& b, std::string_view name, AspectSet& out) {
  if (same(a, b)) return;
  if (a.is_array() && b.is_array() && a.size() == b.size()) {
    for (std::size_t i = 0; i < a.size(); ++i) content_aspects(a[i], b[i], name, out);
    return;
  }
  if (a.is_object() && b.is_object()) {
    for (const std::string& k : key_union(a, b))
      content_aspects(member(a, k), member(b, k), k, out);
    return;
  }
  if (is_text_leaf(name)) {
    out.insert(EditAspect::text);
    // Returning here keeps a pure wording change from also counting as style.
    return;
  }
  out.insert(EditAspect::style);
  if (is_brand_key(name)) out.insert(EditAspect::brand);
}

// Equal clips give an empty set, which check_clip_change takes as nothing to check. A changed
// start together with a changed transform x gives timing and geometry.
AspectSet clip_aspects(const Clip& before, const Clip& after) {
  if (before == after) return {};
  const json a = rec::to_tree(before);
  const json b = rec::to_tree(after);
  if (!a.is_object() || !b.is_object()) return {EditAspect::style};
  AspectSet out;
  for (const std::string& name : key_union(a, b)) {
    const json& va = member(a, name);
    const json& vb = member(b, name);
    if (same(va, vb)) continue;
    if (name == "content") {
      // Content and transform are opened up because one aspect for the whole key would be too
      // coarse; the other keys map to a single aspect, plus brand where a colour or font differs
      // inside.
      content_aspects(va, vb, "content", out);
    } else if (name == "transform") {
      if (!va.is_object() || !vb.is_object()) continue;
      for (const std::string& n : key_union(va, vb))
        if (!same(member(va, n), member(vb, n)))
          out.insert(n == "opacity" ? EditAspect::style : key_aspect(n));
    } else {
      out.insert(key_aspect(name));
      if (brand_changed(va, vb, name)) out.insert(EditAspect::brand);
    }
  }
  return out;
}

std::string aspect_names(const AspectSet& aspects) {
  std::string out;
  for (std::string_view name : model::project::edit_aspect_names(aspects)) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Picks the most recognisable name for a message: the label, else the first 30 characters of the
// content's text, else the id. An empty label or text is passed over.
std::string clip_description(const Clip& clip) {
  if (clip.label && !clip.label->empty()) return in_quotes(*clip.label);
  if (clip.content) {
    const json c = rec::to_tree(*clip.content);
    if (c.is_object()) {
      const json& text = member(c, "text");
      if (text.is_string() && !text.get_ref<const std::string&>().empty())
        return in_quotes(
            std::string(text::utf8::first_chars(text.get_ref<const std::string&>(), 30)));
    }
  }
  return "clip " + clip.id.to_string();
}

// A null before means the clip is being added, a null after that it is being removed; either
// counts as structure alone, without comparing fields. Protections apply even without a scope and
// are tested first, so a scope that allows an aspect doesn't override a lock on it.
std::optional<edit::CoreError> check_clip_change(
    const Clip* before, const Clip* after,
    std::span<const model::presentation::Protection> protections, const edit::EditScope* scope) {
  if (!before && !after) return std::nullopt;
  const AspectSet changed =
      before && after ? clip_aspects(*before, *after) : AspectSet{EditAspect::structure};
  if (changed.empty()) return std::nullopt;
  const Clip& clip = before ? *before : *after;

  for (const auto& p : protections) {
    if (p.clip_id != clip.id) continue;
    // Only the overlap matters: a protection that keeps text and timing, met by a change of timing
    // and style, refuses the edit and names timing. Without overlap the loop goes on, as the clip
    // may have further protections.
    AspectSet common;
    for (EditAspect a : p.keep)
      if (changed.contains(a)) common.insert(a);
    if (common.empty()) continue;
    const std::string note = p.note ? " (" + *p.note + ")" : std::string();
    return edit::CoreError::out_of_scope(
        clip_description(clip) + " is locked: its " + aspect_names(common) + " stay as they are" +
        note +
        ". Change something else, or ask the person before unlocking it with prop_lock {locked: "
        "false}.");
  }

  if (!scope) return std::nullopt;
  // Skipped for a clip being added, which the scope could hardly list by id beforehand. A list
  // that is present but empty refuses every existing clip, unlike an absent one.
  if (before && scope->clip_ids &&
      std::find(scope->clip_ids->begin(), scope->clip_ids->end(), clip.id) ==
          scope->clip_ids->end())
    return edit::CoreError::out_of_scope(
        clip_description(clip) + " isn't one of the clips this edit's scope" + label_part(*scope) +
        " may change. Leave it, or widen the scope.");
  // An empty allow list sets no limit. Otherwise each changed aspect must be in it: with only text
  // allowed, a change of text and timing is refused as a whole, and the message names timing.
  if (!scope->allow.empty()) {
    const AspectSet allowed(scope->allow.begin(), scope->allow.end());
    AspectSet outside;
    for (EditAspect a : changed)
      if (!allowed.contains(a)) outside.insert(a);
    if (!outside.empty())
      return edit::CoreError::out_of_scope(
          "that would change " + clip_description(clip) + "'s " + aspect_names(outside) +
          ", outside this edit's scope" + label_part(*scope) +
          " (allowed: " + aspect_names(allowed) + "). Nothing was applied.");
  }
  return std::nullopt;
}

// Project parts have no clip, so neither protections nor the scope's clip_ids play a role; only
// the allow list does, with empty again meaning no limit. The label goes into the message and
// doesn't affect the decision.
std::optional<edit::CoreError> check_project_part(std::string_view label,
                                                  const edit::EditScope* scope) {
  if (!scope || scope->allow.empty()) return std::nullopt;
  const AspectSet allowed(scope->allow.begin(), scope->allow.end());
  if (allowed.contains(EditAspect::project)) return std::nullopt;
  std::string reason = "that would change the project's ";
  reason += label;
  reason +=
      ", outside this edit's scope (allowed: " + aspect_names(allowed) + "). Nothing was applied.";
  return edit::CoreError::out_of_scope(std::move(reason));
}

}  // namespace qm_core::protect
