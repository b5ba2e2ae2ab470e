// GLSL to SPIR-V the one way the engine does it (shaderc, Vulkan 1.3, optimised for speed, a
// main that calls the entry point), shared by the device and the build step that compiles the
// built-in shaders ahead of time, and the lookup of what that step compiled.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/disk_cache.hpp"

namespace qm_engine::gpu {

enum class ShaderStage : std::uint8_t { Vertex, Fragment, Compute };

// The module's text with a main that calls `entry`: what is compiled.
std::string entry_point_text(std::string_view source, std::string_view entry);
// What the SPIR-V of that text for that stage is kept and looked up under.
disk_cache::Key spirv_key_of(std::string_view entry_text, ShaderStage stage);
// `name` labels the error.
std::expected<std::vector<std::uint32_t>, std::string> compile_glsl(std::string_view entry_text,
                                                                    ShaderStage stage,
                                                                    std::string_view name);

// The SPIR-V compiled at build time under that key, if the built-in shaders held it.
std::optional<std::span<const std::uint32_t>> baked_spirv(disk_cache::Key key);

// The entry points a built-in shader file's "// entries:" line names (with the comment lines
// that continue it, "//   …"): "vertex a b; fragment c" gives (vertex, a), (vertex, b),
// (fragment, c). A stage word other than vertex or compute counts as fragment.
struct NamedEntry {
  ShaderStage stage;
  std::string name;
};
std::vector<NamedEntry> declared_entries(std::string_view file_text);

}  // namespace qm_engine::gpu
