// What the window's tool panels, project list and settings checks answer of their own: the music
// catalogue and the built-in sounds, the voices, the local assistant models, the open projects and
// the library, a brand read from a website, the stabiliser's frame and progress, the recording's
// access and the self-check. Fields stand in the order the answer is written: by key, except for
// the answers written as text in their own order (the library, the access states).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/library/projects/list_entry.hpp"

namespace qm_desktop::records {

struct MusicItem {
  std::uint32_t bar_offset = 0;
  double bpm = 0;
  std::uint32_t energy = 0;
  std::int64_t first_us = 0;
  std::optional<std::string> group;
  std::string id;
  std::string kind;
  std::vector<std::string> moods;
  std::vector<std::uint32_t> peaks;
  double seconds = 0;
  std::string title;
};

struct SoundItem {
  std::string group;
  std::string id;
  std::string label;
  std::vector<std::uint32_t> peaks;
  double seconds = 0;
};

struct Voice {
  std::string id;
  std::optional<std::string> locale;
  std::string name;
};

struct LocalModel {
  std::string id;
  std::string provider;
};

struct OpenProject {
  std::optional<std::string> cover;
  std::optional<std::string> editing_by;
  bool opened = false;
  std::optional<std::string> path;
  bool shown = false;
  std::string title;
};

struct LibraryListing {
  std::string folder;
  std::vector<qm_library::projects::ProjectListEntry> projects;
  std::optional<std::string> open;
};

struct PickedFrame {
  std::int64_t at_us = 0;
  std::array<double, 4> kept;
};

struct StabilizeStatus {
  double progress = 0;
  std::string state;
};

struct InputAccess {
  std::string session;
  bool allowed = false;
  bool listed = false;
};

struct RecordingPermissions {
  std::string screen;
  std::string camera;
  std::string microphone;
  std::string accessibility;
};

struct SelfCheck {
  std::uint64_t passed = 0;
  std::string text;
  std::uint64_t total = 0;
};

const qm_core::rec::RecordDesc& describe(const MusicItem*);
const qm_core::rec::RecordDesc& describe(const SoundItem*);
const qm_core::rec::RecordDesc& describe(const Voice*);
const qm_core::rec::RecordDesc& describe(const LocalModel*);
const qm_core::rec::RecordDesc& describe(const OpenProject*);
const qm_core::rec::RecordDesc& describe(const LibraryListing*);
const qm_core::rec::RecordDesc& describe(const PickedFrame*);
const qm_core::rec::RecordDesc& describe(const StabilizeStatus*);
const qm_core::rec::RecordDesc& describe(const InputAccess*);
const qm_core::rec::RecordDesc& describe(const RecordingPermissions*);
const qm_core::rec::RecordDesc& describe(const SelfCheck*);

}  // namespace qm_desktop::records
