// The project document: format number, identity, metadata, frame rate, timeline, media and the
// project-wide settings, read and written as one JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/backdrop.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/uuid.hpp"

namespace qm_core::model::project {

struct Metadata {
  std::vector<std::string> recovery_notes{};
  std::string title{};
  bool recording_linked = false;  // set once the recorded clips were linked
  bool operator==(const Metadata&) const = default;
};

struct Project {
  std::uint32_t schema_version = 0;
  rec::Uuid id{};
  Metadata metadata{};
  std::uint32_t frame_rate = 0;
  timeline::Timeline timeline{};
  std::vector<media::MediaRef> media{};
  std::optional<std::string> background{};  // none: the default dark canvas
  Aspect aspect{};
  std::optional<std::string> default_font{};
  std::optional<Backdrop> backdrop{};
  presentation::Presentation presentation{};
  std::vector<std::string> folders{};  // media folder paths
  std::vector<Shared<ProjectEffect>> effects{};

  // The canvas in px, 1080 on its short side, from the aspect (project.cpp).
  std::pair<float, float> canvas_size() const;
  // The clip whose input recording plays under `clip`: of the other clips with an input
  // recording (focus layers aside), the largest overlap, then the screen track, then the later
  // one; null when none overlaps (project.cpp).
  const clip::Clip* recording_under(const clip::Clip& clip) const;

  // Out of line: copying and comparing every member costs each includer seconds to compile.
  Project();
  Project(const Project&);
  Project(Project&&) noexcept;
  Project& operator=(const Project&);
  Project& operator=(Project&&) noexcept;
  ~Project();
  bool operator==(const Project&) const;
};

// The format number a new project is written with.
inline constexpr std::uint32_t current_schema_version = 1;

// An empty project with a fresh id: format 1, 30 frames a second, 16:9, "Inter" as its default
// font, the title copied unchanged.
Project new_project(std::string title);

// The project's media entry with this id, or null.
const media::MediaRef* find_media(const Project& project, const MediaId& id);
// The media entry a clip shows; null when it shows none or the entry is missing.
const media::MediaRef* media_of(const Project& project, const clip::Clip& clip);
// Turns on the selection view of the colour layer with this id (a layer without a key first gets
// the full-range key, so that its whole picture shows as selected): the layer then draws what
// it grades in colour and the rest grey. False, and nothing changed, for any other clip.
bool show_key_selection(Project& project, const ClipId& id);
// The shape of the project's main footage: the clip with media on the screen track (the B-roll
// track when the screen track is empty) on the lowest lane, then the longest, then the earliest;
// its media's sides less its crop (each side kept at 5 % at least). The project's own shape when
// there is no such clip, its media has no size, or the sides don't read as a shape.
Aspect footage_aspect(const Project& project);

// 64-bit FNV-1a of the project's compact JSON text: equal projects give equal values, on every
// run and every machine.
std::uint64_t fingerprint(const Project& project);
// "r" and the fingerprint as 16 lower-case hex digits.
std::string revision_id(const Project& project);

const rec::RecordDesc& describe(const Metadata*);
const rec::RecordDesc& describe(const Project*);

// Every record, enumeration and variant type of the project document that this module defines
// (media included).
std::span<const rec::TypeOps* const> project_types();

}  // namespace qm_core::model::project
