// What the storage page, the shots and the proxies answer: the cache's use and place, a saved
// shot's contents and its shapes' posters, and the proxies' progress. Fields stand in the order
// the answer is written (by key).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

struct CacheProject {
  std::uint64_t bytes = 0;
  std::uint64_t modified_ms = 0;
  bool open = false;
  std::string path;
  std::string title;
};

struct StorageUsage {
  std::map<std::string, std::uint64_t> by_kind;
  std::string folder;
  std::optional<std::uint64_t> limit_bytes;
  std::uint64_t other_bytes = 0;
  std::vector<CacheProject> projects;
  std::uint64_t proxy_bytes = 0;
  std::uint64_t total_bytes = 0;
};

struct CacheLocation {
  bool is_default = false;
  std::string folder;
  std::optional<std::string> next;
};

struct ShotContents {
  std::vector<qm_core::rec::JsonValue> clips;
  std::optional<std::string> made_on;
  std::vector<qm_core::rec::JsonValue> media;
  std::string name;
  std::vector<qm_core::rec::JsonValue> stack;
};

struct ProxyState {
  std::string media_id;
  std::optional<std::string> path;
  double progress = 0;
  std::optional<std::string> reason;
  std::optional<std::string> sound_path;
  std::string state;
  bool waiting = false;
};

const qm_core::rec::RecordDesc& describe(const CacheProject*);
const qm_core::rec::RecordDesc& describe(const StorageUsage*);
const qm_core::rec::RecordDesc& describe(const CacheLocation*);
const qm_core::rec::RecordDesc& describe(const ShotContents*);
const qm_core::rec::RecordDesc& describe(const ProxyState*);

}  // namespace qm_desktop::records
