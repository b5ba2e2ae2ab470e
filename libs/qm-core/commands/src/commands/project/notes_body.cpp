/*
 * Adds, edits and removes the notes kept in a project's presentation. Each command works on a copy
 * of the list and hands it to notes_change, which wraps it in a copy of the whole presentation and
 * yields an entry only if something differs. Text for a new or edited note goes through note_text
 * first, so what is stored is trimmed and within the limit.
 */
#include "commands/project/notes_body.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::project {

namespace {

constexpr std::size_t note_chars_max = 600;
constexpr std::size_t notes_max = 60;

using model::presentation::ProjectNote;

// Byte-wise, A–Z folded to a–z; every other byte compared as it is.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::expected<std::string, edit::CoreError> note_text(std::string_view text) {
  const std::string_view trimmed = text::trim_space(text);
  if (trimmed.empty()) return std::unexpected(edit::CoreError::invalid("a note can't be empty"));
  // If the first 600 characters take fewer bytes than the whole text, there are more than 600.
  // Exactly 600 passes, and the limit is not a byte count.
  if (text::first_chars(trimmed, note_chars_max).size() < trimmed.size())
    return std::unexpected(edit::CoreError::invalid("keep a note under " +
                                                    std::to_string(note_chars_max) +
                                                    " characters (one fact or decision each)"));
  return std::string(trimmed);
}

edit::ChangeList notes_change(const Project& project, std::vector<ProjectNote> notes) {
  edit::ChangeList out;
  // Starts from the stored presentation so that its other settings carry over.
  auto presentation = project.presentation;
  presentation.notes = std::move(notes);
  if (!(presentation == project.presentation))
    edit::push_presentation_changed(out, project.presentation, std::move(presentation));
  return out;
}

namespace project_notes {

Result run(const Project& project, const ProjectNoteAdd& args) {
  auto text = note_text(args.text);
  if (!text) return std::unexpected(std::move(text.error()));
  const auto& notes = project.presentation.notes;
  // Tested before the limit, so repeating an existing note succeeds with no change even when the
  // list is full. Only ASCII case is ignored: "Use Blue" matches "use blue", but "É" and "é"
  // differ.
  if (std::any_of(notes.begin(), notes.end(),
                  [&](const ProjectNote& n) { return same_ignoring_ascii_case(n.text, *text); }))
    return edit::ChangeList{};
  // The 60th note is accepted, the 61st refused.
  if (notes.size() >= notes_max)
    return std::unexpected(edit::CoreError::invalid("a project keeps up to " +
                                                    std::to_string(notes_max) +
                                                    " notes; remove or merge some first"));
  auto list = notes;
  list.push_back(ProjectNote{NoteId::random(), std::move(*text), args.by});
  return notes_change(project, std::move(list));
}

Result run(const Project& project, const ProjectNoteEdit& args) {
  auto text = note_text(args.text);
  if (!text) return std::unexpected(std::move(text.error()));
  auto list = project.presentation.notes;
  const auto note =
      std::find_if(list.begin(), list.end(), [&](const ProjectNote& n) { return n.id == args.id; });
  if (note == list.end()) return std::unexpected(edit::CoreError::invalid("no note with that id"));
  // Only the text is replaced; the note keeps its id and its place in the list.
  note->text = std::move(*text);
  return notes_change(project, std::move(list));
}

Result run(const Project& project, const ProjectNoteRemove& args) {
  auto list = project.presentation.notes;
  // Erasing nothing means the id is unknown, which is an error and not an empty change.
  if (std::erase_if(list, [&](const ProjectNote& n) { return n.id == args.id; }) == 0)
    return std::unexpected(edit::CoreError::invalid("no note with that id"));
  return notes_change(project, std::move(list));
}

}  // namespace project_notes

}  // namespace qm_core::commands::project
