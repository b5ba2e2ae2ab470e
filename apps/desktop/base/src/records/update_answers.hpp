// What the updates and notices answer: the updater's state, the notices to show, the projects an
// older version can't open, and the step back to the version before. Fields stand in the order the
// answer is written (by key).
#pragma once

#include <optional>
#include <string>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct UpdateState {
  std::optional<std::string> message;
  std::optional<std::string> notes;
  std::optional<double> progress;
  std::string state;
  std::optional<std::string> version;
};

struct NoticeItem {
  std::optional<std::string> badge;
  std::string body;
  std::optional<std::string> cta_label;
  std::optional<std::string> cta_url;
  std::string id;
  std::optional<std::string> image_path;
  std::string kind;
  std::string title;
  std::string tone;
};

struct ProjectAtRisk {
  std::string path;
  std::string title;
  std::string why;
};

struct GoBackInfo {
  bool crash_offer = false;
  std::string current;
  std::string platform;
  std::optional<std::string> previous;
  std::optional<std::string> skipped;
  std::optional<std::string> unavailable;
};

struct ManualInstall {
  std::string command;
  std::string file;
  std::string version;
};

const qm_core::rec::RecordDesc& describe(const UpdateState*);
const qm_core::rec::RecordDesc& describe(const NoticeItem*);
const qm_core::rec::RecordDesc& describe(const ProjectAtRisk*);
const qm_core::rec::RecordDesc& describe(const GoBackInfo*);
const qm_core::rec::RecordDesc& describe(const ManualInstall*);

}  // namespace qm_desktop::records
