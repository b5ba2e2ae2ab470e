/*
 * Builds the JSON answer to an edit by appending to one string. edit_reply_text nests the touched
 * ids and the delta, then adds the two labels. The delta looks touched ids up in the project it is
 * given, so that project must already hold the edit: an id not found there is reported as removed.
 */
#include "commands/edit/edit_reply.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/edit/patch.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_desktop::commands {

namespace rec = qm_core::rec;
using qm_core::edit::Touched;
using qm_core::model::project::Project;

namespace {

// Each item's rec::to_text result goes in unquoted, so it has to be a complete JSON value by
// itself.
template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += rec::to_text(items[i]);
  }
  out += ']';
}

// The last character decides the comma: after "{" none is written, after a finished value such as
// "[]" one is. `out` must therefore already hold the opening brace, since back() on an empty
// string is undefined. `name` is not escaped.
void key(std::string& out, std::string_view name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

// Per kind: the current record of each touched id the project still has, and the ids it no
// longer has, in the summary's order.
template <class Id, class Record, class GetId>
void records_and_removed(std::string& out, std::string_view records_key,
                         std::string_view removed_key, const std::vector<Id>& ids,
                         const std::vector<Record>& all, GetId get_id, bool skip_empty = false) {
  std::string present = "[";
  std::string removed = "[";
  // With ids a and b where only b is still in `all`, `present` gets b's whole record and `removed`
  // gets a's id. An id listed twice is written twice.
  for (const Id& id : ids) {
    auto it = std::ranges::find_if(all, [&](const Record& r) { return get_id(r) == id; });
    std::string& into = it == all.end() ? removed : present;
    // Length 1 is just the opening bracket, so the first element takes no comma.
    if (into.size() > 1) into += ',';
    into += it == all.end() ? rec::to_text(id) : rec::to_text(*it);
  }
  present += ']';
  removed += ']';
  // Length 2 is "[]", nothing found; with skip_empty the key is then left out, separately for each
  // list.
  if (!skip_empty || present.size() > 2) {
    key(out, records_key);
    out += present;
  }
  if (!skip_empty || removed.size() > 2) {
    key(out, removed_key);
    out += removed;
  }
}

std::string optional_label(const std::vector<qm_core::edit::UndoStep>& steps) {
  if (steps.empty()) return "null";
  // The last step is the one whose label is shown. Dumping quotes and escapes it, and the replace
  // handler turns invalid UTF-8 into U+FFFD where the default would throw.
  return nlohmann::json(steps.back().label)
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string touched_text(const Touched& t) {
  std::string out = "{";
  key(out, "clips");
  append_list(out, t.clips);
  key(out, "lanes");
  append_list(out, t.lanes);
  key(out, "media");
  append_list(out, t.media);
  key(out, "markers");
  append_list(out, t.markers);
  key(out, "zooms");
  append_list(out, t.zooms);
  // Shorts and effects appear only when touched, so a reader must take a missing key as an empty
  // list.
  if (!t.shorts.empty()) {
    key(out, "shorts");
    append_list(out, t.shorts);
  }
  key(out, "play_area");
  out += t.play_area_changed ? "true" : "false";
  key(out, "stack");
  out += t.stack_changed ? "true" : "false";
  key(out, "project");
  out += t.project_changed ? "true" : "false";
  if (!t.effects.empty()) {
    key(out, "effects");
    append_list(out, t.effects);
  }
  out += '}';
  return out;
}

std::string project_delta_text(const Touched& t, const Project& project) {
  const auto& tl = project.timeline;
  std::string out = "{";
  records_and_removed(out, "clips", "removed_clips", t.clips, tl.clips,
                      [](const auto& c) { return c.id; });
  records_and_removed(out, "media", "removed_media", t.media, project.media,
                      [](const auto& m) { return m.id; });
  records_and_removed(out, "markers", "removed_markers", t.markers, tl.markers,
                      [](const auto& m) { return m.id; });
  records_and_removed(out, "zooms", "removed_zooms", t.zooms, tl.zooms,
                      [](const auto& z) { return z.id; });
  records_and_removed(
      out, "shorts", "removed_shorts", t.shorts, tl.shorts, [](const auto& s) { return s.id; },
      true);
  key(out, "lanes");
  // One touched lane sends the whole lane list, not just that lane. There is no removed list for
  // lanes: a deleted one is simply absent.
  if (t.lanes.empty())
    out += "[]";
  else
    append_list(out, tl.lanes);
  if (t.stack_changed) {
    key(out, "stack");
    append_list(out, tl.stack);
  }
  key(out, "play_area_changed");
  out += t.play_area_changed ? "true" : "false";
  key(out, "play_area");
  out += rec::to_text(tl.play_area);
  // Written whenever the timeline has a beat, touched or not; a missing key means there is none.
  if (tl.beat) {
    key(out, "beat");
    out += rec::to_text(*tl.beat);
  }
  key(out, "project_changed");
  out += t.project_changed ? "true" : "false";
  // From here to the folders, values are sent with every delta, whatever the touched flags say.
  key(out, "background");
  out += rec::to_text(project.background);
  key(out, "aspect");
  out += rec::to_text(project.aspect);
  key(out, "backdrop");
  out += rec::to_text(project.backdrop);
  key(out, "presentation");
  out += rec::to_text(project.presentation);
  key(out, "folders");
  out += rec::to_text(project.folders);
  // skip_empty stays false, so both effects keys are written even when empty, unlike in
  // touched_text.
  records_and_removed(out, "effects", "removed_effects", t.effects, project.effects,
                      [](const auto& e) { return qm_core::edit::patch::effect_id(*e); });
  out += '}';
  return out;
}

std::string edit_reply_text(const Touched& touched, const qm_core::edit::Document& document) {
  std::string out = "{\"change\":";
  out += touched_text(touched);
  out += ",\"delta\":";
  out += project_delta_text(touched, document.project());
  out += ",\"undo_label\":";
  out += optional_label(document.undo_steps());
  out += ",\"redo_label\":";
  out += optional_label(document.redo_steps());
  out += '}';
  return out;
}

}  // namespace qm_desktop::commands
