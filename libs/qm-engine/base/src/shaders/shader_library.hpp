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
// The module's source with `defines` (whole "#define" lines) after its version line: one of the
// variants the engine builds of a module.
std::string module_source(std::string_view name, std::string_view defines);

// The effect module built for one kind of content pass, 0 to `kEffectKinds` - 1: each kind is a
// variant of its own, so that the build compiles them all ahead as it does every other entry.
inline constexpr int kEffectKinds = 12;
std::string effect_kind_source(int kind);

}  // namespace qm_engine::shaders
