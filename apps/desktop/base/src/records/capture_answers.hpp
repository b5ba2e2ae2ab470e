// What the recording commands answer: the devices and screens to record, the state of a recording
// and its end, the saved capture logins and the scripted recording's progress. Fields stand in the
// order the answer is written: by key, except for the answers written as text in their records'
// own order (sources, logins, the script's state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

struct CaptureDevice {
  std::string id;
  std::string name;
};

struct CaptureDevices {
  std::string access;
  std::vector<qm_core::rec::JsonValue> devices;
  bool supported = false;
  std::vector<qm_core::rec::JsonValue> waiting;
};

struct CaptureSource {
  std::string id;
  std::string kind;
  std::string name;
  std::optional<std::string> app;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 0;
};

struct RecordingState {
  std::uint64_t elapsed_us = 0;
  bool paused = false;
  bool recording = false;
};

struct RecordingEnd {
  std::uint64_t duration_us = 0;
  std::string path;
  std::string title;
  std::optional<std::string> warning;
};

struct RecoveredRecording {
  std::uint64_t duration_us = 0;
  std::string path;
  std::string title;
};

struct CaptureLogin {
  std::string name;
  std::string site;
};

struct ScriptStep {
  std::string kind;
  std::string target;
};

struct ScriptState {
  std::string agent;
  std::string mode;
  std::vector<ScriptStep> steps;
  std::uint64_t current = 0;
  std::int64_t started_ms = 0;
  bool waiting = false;
  std::optional<std::string> login;
};

const qm_core::rec::RecordDesc& describe(const CaptureDevice*);
const qm_core::rec::RecordDesc& describe(const CaptureDevices*);
const qm_core::rec::RecordDesc& describe(const CaptureSource*);
const qm_core::rec::RecordDesc& describe(const RecordingState*);
const qm_core::rec::RecordDesc& describe(const RecordingEnd*);
const qm_core::rec::RecordDesc& describe(const RecoveredRecording*);
const qm_core::rec::RecordDesc& describe(const CaptureLogin*);
const qm_core::rec::RecordDesc& describe(const ScriptStep*);
const qm_core::rec::RecordDesc& describe(const ScriptState*);

}  // namespace qm_desktop::records
