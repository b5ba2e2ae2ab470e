/*
 * Rewrites a caption tool's arguments before the tool runs, in two steps whose order matters.
 * First, the first starred id that names a style sets "saved" or "style" in place of what the call
 * gave. Then a "saved" name is looked up in the store and replaced by that style's fields, with
 * the call's other arguments laid over them. prepare_arguments chains the two, so a "saved" set by
 * a star is resolved by the second step. Tools whose row doesn't have caption_style set pass
 * through untouched.
 */
#include <algorithm>
#include <utility>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "qm/mcp/tools/caption_styles/style_store.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/json_access.hpp"

namespace qm_mcp::caption_styles {

using nlohmann::json;

namespace {

constexpr std::string_view saved_prefix = "saved-caption:";
constexpr std::string_view caption_prefix = "caption:";

// The caption commands, as their rows say.
bool is_caption_tool(std::string_view tool) {
  const dispatch::EditRow* row = dispatch::edit_row(tool);
  return row && row->caption_style;
}

// A built-in style's name as a star writes it: lower-case ASCII letters and "_" only.
bool built_in_spelling(std::string_view rest) {
  // Only the spelling is tested, not whether such a style exists: "highlight" passes, "My Look"
  // and "style2" don't.
  return std::ranges::all_of(rest, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The saved styles, read once and only when a star needs them.
class SavedNames {
 public:
  bool names_one(std::string_view name) {
    if (!styles_) styles_ = list_saved_styles();
    return find_caption_style(*styles_, name) != nullptr;
  }

 private:
  std::optional<std::vector<SavedStyle>> styles_;
};

using tools::texts_of;

}  // namespace

void add_style_arguments(std::string_view tool, json& schema) {
  if (!is_caption_tool(tool) || !schema.is_object()) return;
  // operator[] adds a null when the schema has no "properties"; the next line turns that null into
  // an object.
  json& properties = schema["properties"];
  if (!properties.is_object()) properties = json::object();
  properties["saved"] = json{{"type", "string"},
                             {"description",
                              "A saved caption style's name (caption_styles lists them); the "
                              "call's own settings win over the style's."}};
  properties["ignore_brand"] = json{{"type", "boolean"},
                                    {"description",
                                     "true: keep this call's own style instead of the brand "
                                     "kit's starred caption style."}};
}

std::vector<std::string> brand_kit_stars(ToolHost& host) {
  // Stays empty when the callback doesn't run or the project has no brand, which is why the answer
  // can be dropped.
  std::vector<std::string> stars;
  (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
    if (const auto& brand = d.project().presentation.brand) stars = brand->favourites;
    return json(nullptr);
  });
  return stars;
}

json apply_starred_style(std::string_view tool, json args, std::span<const std::string> starred) {
  if (!is_caption_tool(tool)) return args;
  // Has to be read before the erase below, which drops the property whatever its value.
  const bool ignore_brand = tools::true_member(args, "ignore_brand");
  if (!args.is_object()) return args;
  args.erase("ignore_brand");
  if (ignore_brand || starred.empty()) return args;
  SavedNames saved;
  const auto use_saved = [&](std::string_view name) {
    // The call's "style" has to go, since expand_saved_style lets the call's arguments win and it
    // would hide the saved style's base. With "saved-caption:Mine" starred, {"style": "highlight",
    // "color": "red"} becomes {"color": "red", "saved": "Mine"}, and red still wins over Mine's
    // colour.
    args.erase("style");
    args["saved"] = std::string(name);
  };
  for (const std::string& id : starred) {
    const std::string_view star = id;
    if (star.starts_with(saved_prefix)) {
      const std::string_view rest = star.substr(saved_prefix.size());
      // A star whose style is no longer saved is passed over, and the next star gets its turn.
      if (saved.names_one(rest)) {
        use_saved(rest);
        return args;
      }
    } else if (star.starts_with(caption_prefix)) {
      const std::string_view rest = star.substr(caption_prefix.size());
      // A saved style comes before a built-in one of the same name.
      if (saved.names_one(rest)) {
        use_saved(rest);
        return args;
      }
      if (built_in_spelling(rest)) {
        // A "saved" left here would be expanded later and mix its other fields into the starred
        // built-in style.
        args.erase("saved");
        args["style"] = std::string(rest);
        return args;
      }
    }
  }
  return args;
}

std::expected<std::optional<json>, std::string> expand_saved_style(std::string_view tool,
                                                                   const json& args) {
  if (!is_caption_tool(tool)) return std::nullopt;
  const std::string* name = tools::text_member(args, "saved");
  if (!name) return std::nullopt;
  const auto styles = list_saved_styles();
  const SavedStyle* found = find_caption_style(styles, *name);
  if (!found) {
    std::string text = "no saved caption style called \"" + *name + "\"";
    if (styles.empty()) return std::unexpected(text + " (none saved yet)");
    text += "; saved: ";
    const std::vector<std::string> names = caption_style_names(styles);
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return std::unexpected(std::move(text));
  }
  // The merge is by top-level key: an "overrides" object in the call replaces the style's whole
  // "overrides" instead of joining it.
  json out = style_json(*found);
  out.erase("name");
  for (const auto& [key, value] : args.items())
    if (key != "saved") out[key] = value;
  return out;
}

std::optional<std::string> saved_style_in_tags(std::span<const std::string> ids) {
  SavedNames saved;
  for (const std::string& id : ids) {
    const std::string_view star = id;
    std::string_view rest;
    if (star.starts_with(saved_prefix))
      rest = star.substr(saved_prefix.size());
    else if (star.starts_with(caption_prefix))
      rest = star.substr(caption_prefix.size());
    else
      continue;
    // There is no built-in fallback here, unlike in apply_starred_style: "caption:highlight"
    // counts only when a saved style has that name.
    if (saved.names_one(rest)) return std::string(rest);
  }
  return std::nullopt;
}

std::expected<std::optional<json>, std::string> prepare_arguments(ToolHost& host,
                                                                  std::string_view tool,
                                                                  const json& args) {
  std::optional<json> changed;
  if (is_caption_tool(tool)) {
    // Optional, to tell a project without a kit from a kit without stars. An empty kit still
    // counts as the kit, so the person's own stars aren't used then.
    std::optional<std::vector<std::string>> kit;
    (void)host.with_project([&](qm_core::edit::Document& d) -> Answer {
      if (const auto& brand = d.project().presentation.brand) kit = brand->favourites;
      return json(nullptr);
    });
    const std::vector<std::string> starred = kit ? std::move(*kit) : texts_of(host.favourites());
    changed = apply_starred_style(tool, args, starred);
  }
  // Three outcomes: an error for an unknown name, none when there is no "saved" to expand, or the
  // finished arguments, which already include the first step's changes.
  auto expanded = expand_saved_style(tool, changed ? *changed : args);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  if (*expanded) return std::move(*expanded);
  return changed;
}

}  // namespace qm_mcp::caption_styles
