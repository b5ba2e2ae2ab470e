// What the fuzz targets share: a failed expectation prints what differs and stops the run, so
// libFuzzer keeps the input as a crash; and the small project the edits run on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_fuzz {

[[noreturn]] inline void fail(std::string_view what, const std::string& detail = {}) {
  std::fprintf(stderr, "[fuzz] %.*s\n%s\n", static_cast<int>(what.size()), what.data(),
               detail.c_str());
  std::abort();
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The richest project seed: clips of many kinds, media with a transcript, markers, zooms,
// folders and effects.
inline const qm_core::model::project::Project& small_project() {
  static const qm_core::model::project::Project project = [] {
    std::ifstream in(QM_FUZZ_SOURCE_DIR "/corpus/project_reader/project_rich.json");
    std::stringstream text;
    text << in.rdbuf();
    auto p = qm_core::rec::from_text<qm_core::model::project::Project>(text.str());
    if (!p) fail("the small project does not read", p.error().message);
    return *p;
  }();
  return project;
}

}  // namespace qm_fuzz
