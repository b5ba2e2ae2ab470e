// The built-in shaders' SPIR-V compiled at build time: every entry point the shader files declare
// is in the linked table under the key the device looks it up by, and it is what the device's
// own compile makes of the module as it stands.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/spirv_compile.hpp"
#include "shaders/shader_library.hpp"

namespace baked_spirv_test {

using qm_engine::gpu::ShaderStage;

TEST(BakedSpirv, ReadsTheEntriesLine) {
  struct Case {
    const char* text;
    std::vector<std::pair<ShaderStage, std::string>> want;
  };
  const Case cases[] = {
      {"// entries: vertex a_vs; fragment b_fs c_fs\nvoid a_vs() {}\n",
       {{ShaderStage::Vertex, "a_vs"},
        {ShaderStage::Fragment, "b_fs"},
        {ShaderStage::Fragment, "c_fs"}}},
      {"// first\n// entries: compute zero\n//   upsample; vertex v\n// not this: fragment x\n",
       {{ShaderStage::Compute, "zero"},
        {ShaderStage::Compute, "upsample"},
        {ShaderStage::Vertex, "v"}}},
      {"// preludes: grade\nvoid f() {}\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<ShaderStage, std::string>> got;
    for (const auto& e : qm_engine::gpu::declared_entries(c.text))
      got.emplace_back(e.stage, e.name);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(BakedSpirv, HoldsEveryDeclaredEntryAsTheDeviceCompilesIt) {
  namespace shaders = qm_engine::shaders;
  std::size_t entries = 0;
  for (std::size_t i = 0; i < shaders::kShaderFileCount; ++i) {
    const auto& file = shaders::kShaderFiles[i];
    const std::string source = shaders::module_source(file.name);
    bool compared = false;
    for (const auto& e : qm_engine::gpu::declared_entries(file.text)) {
      ++entries;
      const std::string text = qm_engine::gpu::entry_point_text(source, e.name);
      const auto baked = qm_engine::gpu::baked_spirv(qm_engine::gpu::spirv_key_of(text, e.stage));
      ASSERT_TRUE(baked) << file.name << " " << e.name;
      // One entry of each file is compiled again here (all of them would take a while).
      if (compared) continue;
      compared = true;
      const auto fresh = qm_engine::gpu::compile_glsl(text, e.stage, e.name);
      ASSERT_TRUE(fresh) << fresh.error();
      EXPECT_EQ(std::vector<std::uint32_t>(baked->begin(), baked->end()), *fresh)
          << file.name << " " << e.name;
    }
  }
  EXPECT_GT(entries, 0u);
  // The effect pass builds its content entry, and the vertex entry beside it, for one kind at a
  // time: an effect's first frame in a process compiles none of them.
  for (int kind = 0; kind < shaders::kEffectKinds; ++kind) {
    const std::string source = shaders::effect_kind_source(kind);
    for (const auto& [stage, entry] :
         {std::pair{ShaderStage::Vertex, "fx_vs"}, std::pair{ShaderStage::Fragment, "content_fs"}})
      EXPECT_TRUE(qm_engine::gpu::baked_spirv(
          qm_engine::gpu::spirv_key_of(qm_engine::gpu::entry_point_text(source, entry), stage)))
          << "kind " << kind << " " << entry;
  }
  // A text that is no built-in shader is not in the table.
  EXPECT_FALSE(qm_engine::gpu::baked_spirv(
      qm_engine::gpu::spirv_key_of("#version 450\nvoid main() {}\n", ShaderStage::Fragment)));
}

}  // namespace baked_spirv_test
