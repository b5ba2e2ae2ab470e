// The WGSL front end on any text: it translates or refuses, never crashes, a refusal always
// names a place inside the text with a message, and whatever it translates compiles as GLSL
// for each entry point it lists, optimised as the GPU device compiles it (every call inlined),
// so a module the inlining budget lets through that takes too long shows as a time-out. Text
// holding `fn effect(` is also built as a shader layer around the effect shader library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <shaderc/shaderc.hpp>

#include "fuzz_support.hpp"
#include "qm/engine/wgsl/shader_layer.hpp"
#include "qm/engine/wgsl/translate.hpp"

namespace {

namespace wgsl = qm_engine::wgsl;

void compiles(const std::string& source, const std::string& entry, bool fragment) {
  static const shaderc::Compiler compiler;
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  options.SetOptimizationLevel(shaderc_optimization_level_performance);
  options.AddMacroDefinition(fragment ? "QM_FRAGMENT" : "QM_VERTEX");
  const std::string text = source + "\nvoid main() { " + entry + "(); }\n";
  const auto result = compiler.CompileGlslToSpv(
      text, fragment ? shaderc_fragment_shader : shaderc_vertex_shader, "fuzz", options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success)
    qm_fuzz::fail("translated GLSL that doesn't compile", result.GetErrorMessage() + "\n" + text);
}

// Translates the module, then each entry point alone (several fragment entries would share
// output locations) and compiles it.
void translates_or_refuses(std::string_view text) {
  const auto out = wgsl::translate_to_glsl(text);
  if (!out) {
    const auto& d = out.error();
    if (d.message.empty()) qm_fuzz::fail("a refusal without a message");
    if (d.line == 0 || d.column == 0) qm_fuzz::fail("a refusal without a position", d.message);
    return;
  }
  if (!out->source.starts_with("#version 450\n")) qm_fuzz::fail("GLSL without its version line");
  for (const bool fragment : {false, true})
    for (const auto& e : fragment ? out->fragment_entries : out->vertex_entries) {
      const auto one = wgsl::translate_to_glsl(text, {{e}});
      if (!one) qm_fuzz::fail("an entry point that doesn't translate alone", e);
      compiles(one->source, e, fragment);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  translates_or_refuses(text);
  if (text.find("fn effect(") != std::string_view::npos) {
    const auto built =
        qm_engine::shader_layer::build_source(qm_engine::shader_layer::effect_source(), text, {});
    if (built) {
      translates_or_refuses(*built);
    } else if (built.error().empty()) {
      qm_fuzz::fail("a shader layer refused without a message");
    }
  }
  return 0;
}
