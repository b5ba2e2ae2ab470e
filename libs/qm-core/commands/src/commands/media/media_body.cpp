/*
 * Builds the change lists for commands on media already in the project: a new file path, removal,
 * beats, faces, mattes and corrected metadata. Each body finds the item with `media_for_edit`. All
 * but removal then edit a copy and pass old and new to `changed`, which adds an entry only when
 * they differ, so repeating a setting gives an empty list. An error returns at once and drops any
 * entries gathered so far.
 */
#include "commands/body.hpp"
#include "qm/core/commands/media/media_relink.hpp"
#include "qm/core/commands/media/media_remove.hpp"
#include "qm/core/commands/media/media_set_beats.hpp"
#include "qm/core/commands/media/media_set_faces.hpp"
#include "qm/core/commands/media/media_set_matte.hpp"
#include "qm/core/commands/media/media_update_metadata.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "commands/text_cleanup.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::commands::media {

namespace {

using edit::CoreError;
using model::media::MediaRef;

// The pointer refers to the entry inside `project` and is never null on success. Callers copy the
// item before they change it.
std::expected<const MediaRef*, CoreError> media_for_edit(const Project& project,
                                                         const MediaId& id) {
  const MediaRef* m = model::project::find_media(project, id);
  if (!m) return std::unexpected(CoreError::not_found("media", id));
  return m;
}

// One media-changed entry after `out`'s own, unless the copy is the item as it is.
Result changed(edit::ChangeList out, const MediaRef& before, MediaRef after) {
  // Entries already in `out` are returned even when the item itself stays the same.
  if (!(after == before)) edit::push_media_changed(out, before, std::move(after));
  return out;
}

bool blank(std::string_view s) { return text::trim_space(s).empty(); }

}  // namespace

namespace media_relink {

Result run(const Project& project, const MediaRelink& args) {
  // `path` is a view of the text in `args`, so it is copied into a string before it is stored.
  const std::string_view path = text::trim_space(args.path);
  // Relative paths such as "clips/a.mp4" are refused. The test for empty has to come first,
  // because `front()` needs at least one character.
  if (path.empty() || path.front() != '/')
    return std::unexpected(CoreError::invalid("the new file needs a full path"));
  auto m = media_for_edit(project, args.media_id);
  if (!m) return std::unexpected(std::move(m.error()));
  MediaRef after = **m;
  // Only the path changes. The id stays, so clips that name this media now refer to the new file.
  after.path = std::string(path);
  return changed({}, **m, std::move(after));
}

}  // namespace media_relink

namespace media_remove {

Result run(const Project& project, const MediaRemove& args) {
  edit::ChangeList out;
  for (auto at = args.media_ids.begin(); at != args.media_ids.end(); ++at) {
    const MediaId& id = *at;
    // An id named twice is removed once, so undo gives back one entry.
    if (std::find(args.media_ids.begin(), at, id) != at) continue;
    auto m = media_for_edit(project, id);
    if (!m) return std::unexpected(std::move(m.error()));
    // Media in use can't be removed. One such id fails the whole command, even when the ids before
    // it were free to go.
    const auto& clips = project.timeline.clips;
    if (std::any_of(clips.begin(), clips.end(),
                    [&](const model::clip::Clip& c) { return c.media_id == id; }))
      return std::unexpected(CoreError::invalid("media " + id.to_string() +
                                                " is used by a clip; delete the clip first"));
    // A backdrop refers to media by id just as clips do, but only its video form is checked, so
    // `get_if` skips the other kinds.
    if (project.backdrop)
      if (const auto* video = std::get_if<model::project::Backdrop::Video>(&*project.backdrop);
          video && video->media_id == id)
        return std::unexpected(CoreError::invalid(
            "media " + id.to_string() + " is the video background; change the background first"));
    edit::push_media_removed(out, **m);
  }
  return out;
}

}  // namespace media_remove

namespace media_set_beats {

Result run(const Project& project, const MediaSetBeats& args) {
  auto m = media_for_edit(project, args.media_id);
  if (!m) return std::unexpected(std::move(m.error()));
  MediaRef after = **m;
  // Replaces the beats as a whole; nothing is merged with the old ones.
  after.beats = args.beats;
  return changed({}, **m, std::move(after));
}

}  // namespace media_set_beats

namespace media_set_faces {

Result run(const Project& project, const MediaSetFaces& args) {
  auto m = media_for_edit(project, args.media_id);
  if (!m) return std::unexpected(std::move(m.error()));
  MediaRef after = **m;
  after.faces = args.faces;
  edit::ChangeList out;
  for (const StillFile& still : args.stills) {
    // Each still becomes a media item of its own with a fresh id. It is built as JSON and read
    // back, so a value the reader refuses turns into an error of this command.
    nlohmann::json form = {{"id", MediaId::random().to_string()},
                           {"path", still.path},
                           {"kind", "image"},
                           {"width", still.width},
                           {"height", still.height},
                           {"has_audio", false},
                           {"folder", "Person stills"}};
    auto read = rec::from_tree<MediaRef>(std::move(form));
    if (!read) return std::unexpected(CoreError::invalid(read.error().message));
    // The ids are added after those the item already lists, so earlier stills are kept.
    after.stills.push_back(read->id);
    edit::push_media_added(out, std::move(*read));
  }
  // The new stills stand in the list ahead of the change that makes the item refer to them.
  return changed(std::move(out), **m, std::move(after));
}

}  // namespace media_set_faces

namespace media_set_matte {

namespace {

// The limit is 1 to 40 bytes of lower-case ASCII, so "person_1" passes and "Person 1" fails on
// both the capital and the space.
bool valid_subject(std::string_view s) {
  return !s.empty() && s.size() <= 40 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace

Result run(const Project& project, const MediaSetMatte& args) {
  auto m = media_for_edit(project, args.media_id);
  if (!m) return std::unexpected(std::move(m.error()));
  MediaRef after = **m;
  std::optional<std::string> path;
  // A missing or blank matte leaves `path` empty, which means removal in both branches below.
  // Otherwise the text is stored as given, untrimmed.
  if (args.matte && !blank(*args.matte)) path = *args.matte;
  if (!args.subject) {
    // Without a subject the command sets or clears the item's single matte and leaves the named
    // ones alone.
    after.matte = std::move(path);
  } else {
    const std::string& subject = *args.subject;
    if (!valid_subject(subject))
      return std::unexpected(CoreError::invalid("subject: an id of 1–40 of a–z, 0–9, _ and -"));
    // The old entry goes first, so a subject never has two mattes. With a path, a new entry is
    // added at the end, labelled with the subject's id when the label is missing or blank. Without
    // one, the erase is the whole edit.
    std::erase_if(after.mattes, [&](const model::media::NamedMatte& n) { return n.id == subject; });
    if (path)
      after.mattes.push_back(
          {subject, args.label && !blank(*args.label) ? *args.label : subject, std::move(*path)});
  }
  return changed({}, **m, std::move(after));
}

}  // namespace media_set_matte

namespace media_update_metadata {

Result run(const Project& project, const MediaUpdateMetadata& args) {
  auto m = media_for_edit(project, args.media_id);
  if (!m) return std::unexpected(std::move(m.error()));
  MediaRef after = **m;
  if (args.rotation) {
    // Any multiple of 90 passes and is reduced below, so 450 is stored as 90.
    if (*args.rotation % 90 != 0)
      return std::unexpected(CoreError::invalid("rotation must be 0, 90, 180 or 270, not " +
                                                std::to_string(*args.rotation)));
    const unsigned turn = *args.rotation % 360u;
    // The quarter turns between the old and new rotation decide whether the sides swap. From 0 to
    // 90 it is 90, and 1920x1080 becomes 1080x1920. From 270 to 90 it is (90 + 360 - 270) % 360 =
    // 180, and the size stays. Adding 360 keeps the unsigned subtraction from wrapping below zero.
    const unsigned between = (turn + 360u - after.rotation % 360u) % 360u;
    if (between == 90 || between == 270) std::swap(after.width, after.height);
    after.rotation = static_cast<std::uint16_t>(turn);
  }
  if (args.duration) {
    if (args.duration->us <= 0)
      return std::unexpected(CoreError::invalid("duration must be more than 0"));
    after.duration = *args.duration;
  }
  // Runs after the rotation, so a given width or height is stored as it is and overrides a swapped
  // side.
  if (args.width) {
    if (*args.width == 0) return std::unexpected(CoreError::invalid("width must be more than 0"));
    after.width = *args.width;
  }
  if (args.height) {
    if (*args.height == 0) return std::unexpected(CoreError::invalid("height must be more than 0"));
    after.height = *args.height;
  }
  if (args.has_audio) after.has_audio = *args.has_audio;
  return changed({}, **m, std::move(after));
}

}  // namespace media_update_metadata

}  // namespace qm_core::commands::media
