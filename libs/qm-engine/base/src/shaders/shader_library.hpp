#pragma once

// The built-in GLSL shader files, embedded at build time, and the assembly of a module's
// source: "#version 450", the preludes its "// preludes:" line names, then its own text.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm_engine::shaders {

struct ShaderFile {
  const char* name;
  const char* text;
};
extern const ShaderFile kShaderFiles[];
extern const std::size_t kShaderFileCount;

// The text of a file by name ("quads"), empty when there is none.
std::string_view shader_file(std::string_view name);
// The whole module source, ready for the GPU device.
std::string module_source(std::string_view name);

}  // namespace qm_engine::shaders
