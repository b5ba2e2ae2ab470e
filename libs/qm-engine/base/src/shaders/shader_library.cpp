/*
 * Finds embedded shader text by a linear search over the table and builds modules by joining
 * strings; the variant forms reuse the plain one, so the version line stays first.
 */
#include "shaders/shader_library.hpp"

#include <sstream>

namespace qm_engine::shaders {

std::string_view shader_file(std::string_view name) {
  for (std::size_t i = 0; i < kShaderFileCount; ++i)
    if (name == kShaderFiles[i].name) return kShaderFiles[i].text;
  return {};
}

std::string module_source(std::string_view name) {
  const std::string_view body = shader_file(name);
  std::string out = "#version 450\n";
  constexpr std::string_view tag = "// preludes:";
  if (const auto at = body.find(tag); at != std::string_view::npos) {
    const auto end = body.find('\n', at);
    // A tag on a last line with no newline still works, since `substr` cuts the oversized length.
    std::istringstream words(std::string(body.substr(at + tag.size(), end - at - tag.size())));
    for (std::string prelude; words >> prelude;) {
      out += shader_file(prelude);
      out += '\n';
    }
  }
  out += body;
  return out;
}

std::string module_source(std::string_view name, std::string_view defines) {
  std::string source = module_source(name);
  // The first newline ends the version line, so the defines come before the preludes, which can
  // test them.
  source.insert(source.find('\n') + 1, defines);
  return source;
}

std::string effect_kind_source(int kind) {
  return module_source("effect", "#define QM_KIND " + std::to_string(kind) + "\n");
}

}  // namespace qm_engine::shaders
