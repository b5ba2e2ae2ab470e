/*
 * Prepares one entry point of a GLSL module for Vulkan. entry_point_text makes the full text, and
 * that same text goes both to spirv_key_of, for looking up earlier results, and to compile_glsl
 * when there are none. declared_entries reads from a shader file's comment which entry points it
 * offers.
 */
#include "gpu/spirv_compile.hpp"

#include <shaderc/shaderc.hpp>

#include <sstream>

#include <fmt/format.h>

namespace qm_engine::gpu {

std::string entry_point_text(std::string_view source, std::string_view entry) {
  std::string text(source);
  // Appended at the end, so the source's line numbers stay right in error messages. The leading
  // newline closes an unfinished last line; for the entry blur this adds "void main() { blur();
  // }".
  text += fmt::format("\nvoid main() {{ {}(); }}\n", entry);
  return text;
}

disk_cache::Key spirv_key_of(std::string_view entry_text, ShaderStage stage) {
  // The prefix names the options compile_glsl sets. Change both together, or SPIR-V made with the
  // old options is still found under the key. The stage goes in as its enum number, so reordering
  // ShaderStage changes the keys.
  return disk_cache::key_of(fmt::format("shaderc vulkan1.3 performance stage {}\n{}",
                                        static_cast<int>(stage), entry_text));
}

std::expected<std::vector<std::uint32_t>, std::string> compile_glsl(std::string_view entry_text,
                                                                    ShaderStage stage,
                                                                    std::string_view name) {
  shaderc::Compiler compiler;
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  options.SetOptimizationLevel(shaderc_optimization_level_performance);
  // One of the three macros is defined per compile, so a source can hold code for several stages.
  options.AddMacroDefinition(stage == ShaderStage::Vertex     ? "QM_VERTEX"
                             : stage == ShaderStage::Fragment ? "QM_FRAGMENT"
                                                              : "QM_COMPUTE");
  // A string_view need not end in a null character, which c_str() below guarantees.
  const std::string label(name);
  auto result = compiler.CompileGlslToSpv(entry_text.data(), entry_text.size(),
                                          stage == ShaderStage::Vertex     ? shaderc_vertex_shader
                                          : stage == ShaderStage::Fragment ? shaderc_fragment_shader
                                                                           : shaderc_compute_shader,
                                          label.c_str(), options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success)
    return std::unexpected(
        fmt::format("shader {} does not compile: {}", label, result.GetErrorMessage()));
  return std::vector<std::uint32_t>(result.cbegin(), result.cend());
}

std::vector<NamedEntry> declared_entries(std::string_view file_text) {
  constexpr std::string_view tag = "// entries:";
  std::string line;
  for (std::size_t at = 0; at < file_text.size();) {
    std::size_t end = file_text.find('\n', at);
    if (end == std::string_view::npos) end = file_text.size();
    const std::string_view l = file_text.substr(at, end - at);
    // A non-empty `line` means the tag was found; from then on the first line that doesn't
    // continue it ends the search.
    if (!line.empty()) {
      if (!l.starts_with("//   ")) break;
      line += ' ';
      line += l.substr(2);
    } else if (l.starts_with(tag)) {
      // The added space keeps `line` non-empty even when nothing follows the tag, so continuation
      // lines still count.
      line = std::string(l.substr(tag.size())) + ' ';
    }
    at = end + 1;
  }
  std::vector<NamedEntry> out;
  std::istringstream parts(line);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string stage_word;
    // Skips an empty part, such as the one after a closing "; ".
    if (!(words >> stage_word)) continue;
    const ShaderStage stage = stage_word == "vertex"    ? ShaderStage::Vertex
                              : stage_word == "compute" ? ShaderStage::Compute
                                                        : ShaderStage::Fragment;
    for (std::string name; words >> name;) out.push_back({stage, name});
  }
  return out;
}

}  // namespace qm_engine::gpu
