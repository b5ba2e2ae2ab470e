// The fixed classes of tools by name.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/revision.hpp"

namespace tools_classes_test {

using nlohmann::json;
using qm_mcp::revision::ScriptClass;

// Both lookups go by the tool's name, but script_class also takes the call's arguments, so one
// tool can land in different classes. Each row runs through both, and EXPECT_EQ lets the later
// rows run after a mismatch.
TEST(ToolsClasses, CategoryAndScriptClassByName) {
  struct Case {
    const char* name;
    // A nullptr here becomes JSON null, which is a different input from the empty object;
    // sfx_generate is tried with both.
    json args;
    const char* category;
    ScriptClass cls;
  };
  // For sfx_generate the presence of the prompt key decides, even with a null value: {"prompt":
  // null} expects SpendsCredits, {} expects Lasting. The voiceover engine is matched by exact
  // case, so "ElevenLabs" stays Lasting. Unknown names, the empty one and a bare "record" without
  // its underscore expect edit and DirectOnly, while record_anything still expects record.
  const Case cases[] = {
      {"record_status", nullptr, "read", ScriptClass::DirectOnly},
      {"record_start", nullptr, "record", ScriptClass::DirectOnly},
      {"record_anything", nullptr, "record", ScriptClass::DirectOnly},
      {"capture_script", nullptr, "record", ScriptClass::DirectOnly},
      {"export_variants", nullptr, "edit", ScriptClass::DirectOnly},
      {"export_check", nullptr, "edit", ScriptClass::DirectOnly},
      {"export_video", nullptr, "export", ScriptClass::DirectOnly},
      {"edit_scope_set", nullptr, "read", ScriptClass::Lasting},
      {"project_checkpoint", nullptr, "read", ScriptClass::Lasting},
      {"sfx_generate", {{"prompt", nullptr}}, "edit", ScriptClass::SpendsCredits},
      {"sfx_generate", json::object(), "edit", ScriptClass::Lasting},
      {"sfx_generate", nullptr, "edit", ScriptClass::Lasting},
      {"voiceover_generate", {{"engine", "elevenlabs"}}, "edit", ScriptClass::SpendsCredits},
      {"voiceover_generate", {{"engine", "ElevenLabs"}}, "edit", ScriptClass::Lasting},
      {"voiceover_generate", json::object(), "edit", ScriptClass::Lasting},
      {"music_generate", nullptr, "edit", ScriptClass::SpendsCredits},
      {"clip_animate_between", nullptr, "edit", ScriptClass::SpendsCredits},
      {"clip_extend_frame", nullptr, "edit", ScriptClass::SpendsCredits},
      {"brand_kit_save", nullptr, "edit", ScriptClass::Lasting},
      {"clip_move", nullptr, "edit", ScriptClass::Anywhere},
      {"batch", nullptr, "edit", ScriptClass::Anywhere},
      {"guide", nullptr, "read", ScriptClass::Anywhere},
      {"made_up", nullptr, "edit", ScriptClass::DirectOnly},
      {"", nullptr, "edit", ScriptClass::DirectOnly},
      {"record", nullptr, "edit", ScriptClass::DirectOnly},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qm_mcp::revision::tool_category(c.name), c.category) << c.name;
    // The arguments are printed too, because rows that share a name differ only there.
    EXPECT_EQ(qm_mcp::revision::script_class(c.name, c.args), c.cls)
        << c.name << " " << c.args.dump();
  }
}

}  // namespace tools_classes_test
