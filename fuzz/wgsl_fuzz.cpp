// The WGSL front end on any text: it translates or refuses, never crashes, a refusal always
// names a place inside the text with a message, and whatever it translates compiles as GLSL
// for each entry point it lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <shaderc/shaderc.hpp>

#include "fuzz_support.hpp"
#include "qm/engine/wgsl/translate.hpp"

namespace {

void compiles(const std::string& source, const std::string& entry, bool fragment) {
  static const shaderc::Compiler compiler;
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  options.AddMacroDefinition(fragment ? "QM_FRAGMENT" : "QM_VERTEX");
  const std::string text = source + "\nvoid main() { " + entry + "(); }\n";
  const auto result = compiler.CompileGlslToSpv(
      text, fragment ? shaderc_fragment_shader : shaderc_vertex_shader, "fuzz", options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success)
    qm_fuzz::fail("translated GLSL that doesn't compile", result.GetErrorMessage() + "\n" + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto out = qm_engine::wgsl::translate_to_glsl(text);
  if (out) {
    if (!out->source.starts_with("#version 450\n")) qm_fuzz::fail("GLSL without its version line");
    // Several fragment entries would share output locations: each is translated alone.
    for (const auto& e : out->vertex_entries) {
      const auto one = qm_engine::wgsl::translate_to_glsl(text, {{e}});
      if (!one) qm_fuzz::fail("an entry point that doesn't translate alone", e);
      compiles(one->source, e, false);
    }
    for (const auto& e : out->fragment_entries) {
      const auto one = qm_engine::wgsl::translate_to_glsl(text, {{e}});
      if (!one) qm_fuzz::fail("an entry point that doesn't translate alone", e);
      compiles(one->source, e, true);
    }
  } else {
    const auto& d = out.error();
    if (d.message.empty()) qm_fuzz::fail("a refusal without a message");
    if (d.line == 0 || d.column == 0) qm_fuzz::fail("a refusal without a position", d.message);
  }
  return 0;
}
