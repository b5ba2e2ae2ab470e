#include "qm/mcp/tools/call_labels.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::activity {

using nlohmann::json;
using namespace std::string_view_literals;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 58> tool_activity_labels = {{
    {"guide", "Read the guide"},
    {"batch", "Edited the timeline"},
    {"prop_lock", "Locked parts of clips"},
    {"clip_slip", "Slipped a clip"},
    {"edit_roll", "Moved a cut"},
    {"zoom_auto", "Added zooms on clicks"},
    {"short_add", "Made a short"},
    {"punch_ins", "Added punch-ins"},
    {"music_add", "Added music"},
    {"stock_add", "Added stock footage"},
    {"edit_slide", "Slid a clip"},
    {"transcribe", "Transcribed the speech"},
    {"music_list", "Browsed the music"},
    {"brand_kits", "Read the brand kits"},
    {"faces_find", "Found the face"},
    {"storyboard", "Laid out the scenes"},
    {"lut_import", "Imported a LUT"},
    {"project_get", "Read the project"},
    {"music_beats", "Read the beats"},
    {"render_frame", "Looked at a frame"},
    {"media_search", "Searched the footage"},
    {"project_diff", "Compared with a checkpoint"},
    {"repeater_set", "Repeated a layer"},
    {"sfx_generate", "Added a sound"},
    {"short_detach", "Opened a short as its own project"},
    {"stock_search", "Searched free stock"},
    {"history_undo", "Undid a change"},
    {"history_redo", "Redid a change"},
    {"export_video", "Exported the video"},
    {"preview_range", "Watched part of the video"},
    {"media_preview", "Watched a source clip"},
    {"audio_analyze", "Measured the sound mix"},
    {"keyframe_lock", "Locked keyframes"},
    {"stagger_apply", "Staggered layers"},
    {"design_review", "Reviewed the design"},
    {"media_describe", "Read what's in the footage"},
    {"audio_audition", "Listened to a sound"},
    {"edit_scope_set", "Limited what it may change"},
    {"clip_set_matte", "Set a track matte"},
    {"brand_kit_save", "Saved a brand kit"},
    {"reframe_follow", "Framed the speaker"},
    {"shorts_suggest", "Looked for shorts"},
    {"music_generate", "Generated music"},
    {"export_variants", "Exported the video in several shapes"},
    {"brand_lut_apply", "Used the brand's LUT"},
    {"animate_stagger", "Animated clips"},
    {"edit_scope_clear", "Cleared the edit limits"},
    {"clip_extend_frame", "Extended the background"},
    {"clip_extend_video", "Extended a video"},
    {"remove_background", "Removed a background"},
    {"project_checkpoint", "Saved a checkpoint"},
    {"voiceover_generate", "Added a voiceover"},
    {"media_contact_sheet", "Looked through a source clip"},
    {"shorts_from_markers", "Made shorts from the chapters"},
    {"brand_character_add", "Added the brand's character"},
    {"clip_animate_picture", "Animated a picture"},
    {"clip_animate_between", "Animated between frames"},
    {"brand_kit_from_website", "Made a brand kit from a website"},
}};

// The first character in upper case (it may become several), the rest unchanged.
std::string first_upper(std::string_view text) {
  if (text.empty()) return {};
  std::size_t at = 0;
  qm_core::text::utf8::next(text, at);
  return text::upper(text.substr(0, at)) + std::string(text.substr(at));
}

// A string argument that is not blank, trimmed.
std::optional<std::string> text_arg(const json& args, std::string_view key) {
  const std::string* s = tools::text_member(args, key);
  if (!s) return std::nullopt;
  std::string t = text::trim(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string readable_lower(std::string_view id) { return text::lower(readable_tool_name(id)); }

// The built-in music catalogue's title for an id.
std::optional<std::string> builtin_music_title(std::string_view id) {
  const auto* row = qm_engine::assets::builtin_sound_by_name(id);
  if (!row) return std::nullopt;
  return row->title;
}

}  // namespace

std::string client_label(std::string_view name) {
  const std::string trimmed = text::trim(name);
  const std::string lowered = text::lower(trimmed);
  if (lowered.empty()) return "Agent";
  if (lowered.starts_with("codex")) return "Codex";
  if (lowered == "claude-code" || lowered.starts_with("claude code")) return "Claude Code";
  if (lowered.starts_with("claude")) return "Claude";
  if (lowered.starts_with("cursor")) return "Cursor";
  if (lowered.starts_with("gemini")) return "Gemini";
  return text::first_chars(trimmed, 40);
}

std::string readable_tool_name(std::string_view name) {
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return first_upper(spaced);
}

std::string tool_activity_label(std::string_view tool) {
  for (const auto& [name, label] : tool_activity_labels)
    if (name == tool) return std::string(label);
  return readable_tool_name(tool);
}

std::string quote_first_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool more = false;
  for (char32_t c : text::chars(text)) {
    if (qm_core::text::utf8::is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      qm_core::text::utf8::append(word, c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.size() > 5) {
    more = true;
    words.resize(5);
  }
  std::string out = "“";
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  if (more) out += "…";
  return out + "”";
}

std::string fetch_host(std::string_view url) {
  std::string_view rest = url;
  if (const auto at = rest.find("//"); at != std::string_view::npos) {
    rest.remove_prefix(at + 2);
    rest = rest.substr(0, rest.find("//"));
  }
  return std::string(rest.substr(0, rest.find('/')));
}

std::string describe_tool_call(std::string_view tool, const json& args) {
  if (tool == "rive_inspect") return "Looked inside the Rive character";
  if (tool == "figma_import") return "Imported the Figma storyboard";
  if (tool == "reference_study") return "Studied the reference";
  if (tool == "shot_graze_tour") return "Added a graze tour";
  if (tool == "reference_compare") return "Compared with the reference";
  if (tool == "figma_frame_image") return "Brought in a Figma frame";
  const auto arg = [&](std::string_view key) { return text_arg(args, key); };
  if (tool == "batch") {
    if (auto label = arg("label")) return first_upper(*label);
  } else if (tool == "music_add") {
    if (auto id = arg("id"))
      if (auto title = builtin_music_title(*id)) return "Added music: " + *title;
  } else if (tool == "recipe_add") {
    if (auto recipe = arg("recipe")) return "Added the " + readable_lower(*recipe) + " shot";
  } else if (tool == "caption_add") {
    if (auto t = arg("text")) return "Added a caption " + quote_first_words(*t);
  } else if (tool == "media_fetch") {
    if (auto url = arg("url")) return "Fetched media from " + fetch_host(*url);
  } else if (tool == "sfx_generate") {
    if (auto preset = arg("preset")) return "Added a " + readable_lower(*preset) + " sound";
    if (auto prompt = arg("prompt")) return "Generated a sound: " + quote_first_words(*prompt);
  } else if (tool == "clip_add_text") {
    if (auto t = arg("text")) return "Added text " + quote_first_words(*t);
  } else if (tool == "music_generate") {
    if (auto prompt = arg("prompt")) return "Generated music: " + quote_first_words(*prompt);
  }
  return tool_activity_label(tool);
}

}  // namespace qm_mcp::activity
