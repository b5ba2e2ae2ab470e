/*
 * Changes the properties of listed clips, either from given values or by pasting chosen parts of
 * another clip. A modify command validates its values and prepares the finished content for each
 * clip before `modify_step` touches a copy, so an invalid style on one clip stops the whole
 * command. Styles are merged in JSON form and read back into typed content, then text rules are
 * checked on the result. Pasting takes a copy of the source and leaves the target's own words,
 * shape geometry and, except between captions, position and size in place.
 */
#include "commands/clip/properties.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/clip/listed_clips.hpp"
#include "commands/clip/modify_step.hpp"
#include "logic/new_clips.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/model/clip/text_checks.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipKind;

// Null removes a key, objects merge key by key, and anything else, arrays included, replaces the
// old value. Merging a: {b: null} into a: {b: 1, c: 2} leaves a: {c: 2}. `target` must be a JSON
// object, since erasing by key throws on other types.
void merge_style(nlohmann::json& target, const std::string& key, const nlohmann::json& value) {
  if (value.is_null()) {
    target.erase(key);
    return;
  }
  auto at = target.find(key);
  // When the target has no object under this key, the given object is stored whole, with any nulls
  // inside it.
  if (value.is_object() && at != target.end() && at->is_object()) {
    for (const auto& [k, v] : value.items()) merge_style(*at, k, v);
    return;
  }
  target[key] = value;
}

namespace {

// The limits are text, not numbers, so that a message can say "0 (exclusive)".
edit::CoreError range_error(std::string field, std::string min, std::string max, float got) {
  return edit::error::OutOfRange{std::move(field), std::move(min), std::move(max),
                                 edit::number_text(got)};
}

// A text content keeps the rules the adding command applies; its colour is then normalised the
// same way. A colour the clip already holds (`kept`) is left as stored: recipes write
// see-through text, which a restyle of its font or size must not refuse.
std::expected<void, edit::CoreError> checked_text(ClipContent& content,
                                                  const ClipContent* kept = nullptr) {
  // Content that isn't text passes unchecked and unchanged.
  auto* text = std::get_if<model::clip::TextContent>(&content);
  if (!text) return {};
  const auto* before = kept ? std::get_if<model::clip::TextContent>(kept) : nullptr;
  // An unchanged colour is checked by the rule for stored colours and isn't normalised; words,
  // size, weight and limits are still checked one by one.
  if (before && before->color == text->color) {
    if (auto r = model::clip::check_text_words(*text); !r) return r;
    if (auto r = model::clip::check_stored_text_colour(text->color); !r) return r;
    if (auto r = model::clip::check_text_size(text->size); !r) return r;
    if (auto r = model::clip::check_text_weight(text->weight); !r) return r;
    return model::clip::check_text_limits(*text);
  }
  if (auto r = model::clip::check_text_content(*text); !r) return r;
  auto colour = logic::given_colour(text->color, "", false);
  if (!colour) return std::unexpected(std::move(colour.error()));
  // The argument is changed in place, so callers must go on with the content they passed in.
  text->color = std::move(*colour);
  return {};
}

// The style's content for one clip: the given (or the clip's own) content with the style's
// keys merged into its JSON form and read back.
std::expected<ClipContent, edit::CoreError> styled_content(const clip_modify::ClipModify& args,
                                                           const std::optional<ClipContent>& given,
                                                           const Clip& clip) {
  // Given content takes the place of the clip's own as the base, so the style is merged on top of
  // it.
  std::optional<ClipContent> base = given ? given : clip.content;
  if (!base) {
    // Camera video and image clips may have no content of their own, so they start from a default
    // image content. Other kinds without content have nothing to restyle.
    if (clip.kind != ClipKind::CameraVideo && clip.kind != ClipKind::Image)
      return std::unexpected(
          edit::CoreError::invalid("clip " + clip.id.to_string() + " has no style to change"));
    base = ClipContent(model::clip::ImageContent{});
  }
  nlohmann::json object = rec::to_tree(*base);
  for (const auto& [key, value] : *args.style) {
    // Skipping this key leaves the base content's own `type` in place, whatever the style says.
    if (key == "type") continue;
    merge_style(object, key, value.get());
  }
  auto read = rec::from_tree<ClipContent>(std::move(object));
  if (!read) return std::unexpected(edit::CoreError::invalid("style: " + read.error().message));
  // The comparison is with the clip's own content, not with `base`, so given content gets the
  // stored-colour exception only if its colour matches what the clip already has.
  const ClipContent* own = clip.content ? &*clip.content : nullptr;
  if (auto checked = checked_text(*read, own); !checked)
    return std::unexpected(std::move(checked.error()));
  return std::move(*read);
}

}  // namespace

// Parts are applied in the given order and parts not listed are left alone. Copying overwrites, so
// a source without a value clears it on the target.
void paste_parts(const Clip& source, Clip& target,
                 std::span<const clip_paste_properties::PropertyPart> parts) {
  using Part = clip_paste_properties::PropertyPart;
  for (Part part : parts) {
    switch (part) {
      case Part::animation:
        target.keyframes = source.keyframes;
        break;
      case Part::effects:
        target.reveal = source.reveal;
        target.echo = source.echo;
        break;
      case Part::color:
        target.grade = source.grade;
        break;
      case Part::frame:
        target.frame = source.frame;
        target.remove_background = source.remove_background;
        target.remove_kind = source.remove_kind;
        target.backdrop = source.backdrop;
        break;
      case Part::placement: {
        const auto& s = source.transform;
        auto& t = target.transform;
        t.rotation = s.rotation;
        t.opacity = s.opacity;
        t.rotate_x = s.rotate_x;
        t.rotate_y = s.rotate_y;
        t.z = s.z;
        t.flip_h = s.flip_h;
        t.flip_v = s.flip_v;
        // Position and size are copied only from caption to caption. Other targets take on
        // rotation, opacity, depth and flips but stay where they are.
        if (source.kind == ClipKind::Caption && target.kind == ClipKind::Caption) {
          t.x = s.x;
          t.y = s.y;
          t.width = s.width;
          t.height = s.height;
        }
        break;
      }
      case Part::style:
        // A style is copied only between contents of the same kind; a mismatch skips this part
        // without an error.
        if (!source.content || !target.content ||
            source.content->index() != target.content->index())
          break;
        if (const auto* st = std::get_if<model::clip::TextContent>(&*source.content)) {
          auto& tt = std::get<model::clip::TextContent>(*target.content);
          model::clip::TextContent pasted = *st;
          // The words and their spans stay the target's, while the rest of the text style comes
          // from the source.
          pasted.text = tt.text;
          pasted.spans = tt.spans;
          // The animator comes from the source but its times don't: they are the target's own, or
          // empty if the target had no animator.
          if (pasted.animator) {
            if (tt.animator)
              pasted.animator->times = tt.animator->times;
            else
              pasted.animator->times.clear();
          }
          tt = std::move(pasted);
        } else if (const auto* ss = std::get_if<model::clip::ShapeContent>(&*source.content)) {
          auto& ts = std::get<model::clip::ShapeContent>(*target.content);
          model::clip::ShapeContent pasted = *ss;
          // The outline stays the target's: a star pasted onto a circle changes its look, not its
          // shape.
          pasted.shape = ts.shape;
          pasted.path = ts.path;
          pasted.view_box = ts.view_box;
          ts = std::move(pasted);
        } else if (std::holds_alternative<model::clip::ImageContent>(*source.content) ||
                   std::holds_alternative<model::clip::GeneratorContent>(*source.content) ||
                   std::holds_alternative<model::clip::CameraContent>(*source.content)) {
          // These kinds are copied whole, with nothing of the target's content kept. Kinds not
          // named in this chain are left unchanged.
          target.content = source.content;
        }
        break;
    }
  }
}

namespace clip_modify {

Result run(const Project& project, const ClipModify& args) {
  if (args.grade)
    if (auto bad = args.grade->validate()) return std::unexpected(edit::CoreError::invalid(*bad));
  for (const auto& [field, size] :
       {std::pair{"width", args.width}, std::pair{"height", args.height}})
    if (size && !(*size > 0 && *size <= 100))
      return std::unexpected(range_error(field, "0 (exclusive)", "100", *size));
  if (args.opacity && !(*args.opacity >= 0 && *args.opacity <= 1))
    return std::unexpected(range_error("opacity", "0", "1", *args.opacity));
  std::optional<model::clip::BackdropKey> backdrop;
  if (args.backdrop) {
    auto normal = args.backdrop->normalize();
    if (!normal) return std::unexpected(std::move(normal.error()));
    backdrop = std::move(*normal);
  }

  // A copy, because the check below rewrites the colour and `args` is const.
  std::optional<ClipContent> content = args.content;
  if (content)
    if (auto checked = checked_text(*content); !checked)
      return std::unexpected(std::move(checked.error()));

  // Holds finished content per clip id. It stays empty when neither a style nor content is given.
  std::vector<std::pair<ClipId, ClipContent>> styled;
  if (args.style && !args.clip_ids.empty()) {
    for (const ClipId& id : args.clip_ids) {
      const Clip* clip = project.timeline.find_clip(id);
      if (!clip) return std::unexpected(edit::CoreError::invalid("no clip " + id.to_string()));
      // Each clip needs its own result: without given content the style is merged into what that
      // clip already has.
      auto styled_one = styled_content(args, content, *clip);
      if (!styled_one) return std::unexpected(std::move(styled_one.error()));
      styled.emplace_back(id, std::move(*styled_one));
    }
  } else if (content) {
    // The checked content, its colour normalised, stands in for the argument's.
    for (const ClipId& id : args.clip_ids) styled.emplace_back(id, *content);
  }

  ModifyInputs in;
  in.args = &args;
  // Giving any one of the four is enough to count as placing.
  in.placing = args.x || args.y || args.width || args.height;
  in.media = project.media;
  in.backdrop = std::move(backdrop);
  in.styled = styled;
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { modify_step(c, in); });
}

}  // namespace clip_modify

namespace clip_paste_properties {

Result run(const Project& project, const ClipPasteProperties& args) {
  const Clip* found = project.timeline.find_clip(args.from);
  if (!found) return std::unexpected(edit::CoreError::invalid("no clip " + args.from.to_string()));
  // A copy, so what is pasted stays the same while the targets are being changed.
  const Clip source = *found;
  const std::vector<ClipId> targets = logic::other_clip_ids(args.clip_ids, source);
  // Listing only the source itself ends here too, as it isn't a target of its own paste.
  if (targets.empty())
    return std::unexpected(edit::CoreError::invalid("pick other clips to paste onto"));
  return modify_listed_clips(project, targets,
                             [&](Clip& c) { paste_parts(source, c, args.parts); });
}

}  // namespace clip_paste_properties

}  // namespace qm_core::commands::clip
