// TypeScript signatures of tools and script mode's tool search.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/signatures.hpp"
#include "tools_support.hpp"

namespace tools_signatures_test {

using nlohmann::json;
using namespace tools_support;
namespace sig = qm_mcp::signatures;

// Checks how a tool entry (name, description, inputSchema) is turned into a TypeScript signature,
// and how the script tool search chooses and prints entries. The example below serves both the
// whole-signature test and the search tests, and mixes required, optional, nullable and referenced
// properties. args_of cuts out the argument type alone, so small schemas can be tried without the
// text around it. Many expected strings are exact, with line breaks and indentation, so a change
// of layout shows up here. nlohmann::json sorts object keys, which is why properties come out by
// name and not in the order written.
json example_clip_move() {
  return json::parse(R"({
    "name": "clip_move",
    "description": "Moves a clip. Keeps its length. Undoable.",
    "inputSchema": {
      "type": "object",
      "required": ["clip_id", "start"],
      "properties": {
        "clip_id": {"type": "string", "description": "The clip to move. Use project_get to find ids."},
        "start": {"type": "number", "description": "New start in seconds."},
        "lane": {"type": ["integer", "null"]},
        "easing": {"$ref": "#/$defs/Easing"}
      },
      "$defs": {"Easing": {"description": "How it moves.", "oneOf": [
        {"const": "linear"}, {"const": "ease_in"},
        {"type": "object", "properties": {"spring": {"type": "number"}}}]}}
    }})");
}

// Returns what stands between "(args: ", which is 7 characters long, and the last "): Promise<".
// Searching for the end from the back keeps the whole argument type even if similar text occurs
// inside it. For a schema without properties, "(args: {}): Promise<" gives "{}".
std::string args_of(const json& schema, bool detail = false) {
  const json e = {{"name", "t"}, {"description", ""}, {"inputSchema", schema}};
  const std::string text = sig::tool_signature(e, detail).text;
  const auto open = text.find("(args: ");
  const auto close = text.rfind("): Promise<");
  return text.substr(open + 7, close - open - 7);
}

TEST(ToolsSignatures, CompactSignatureOfTheExample) {
  // The compact form keeps two sentences of the tool's description and one of each property's, so
  // "Undoable." and the hint about project_get are missing. Properties outside "required" get a
  // question mark, and easing takes both its type and its comment from the definition it refers
  // to.
  const sig::Signature s = sig::tool_signature(example_clip_move(), false);
  EXPECT_EQ(s.text,
            "/** Moves a clip. Keeps its length. */\n"
            "qm.clip_move(args: {\n"
            "  clip_id: string;  // The clip to move.\n"
            "  easing?: \"linear\" | \"ease_in\" | {\n"
            "    spring?: number;\n"
            "  };  // How it moves.\n"
            "  lane?: number | null;\n"
            "  start: number;  // New start in seconds.\n"
            "}): Promise<EditResult>");
  EXPECT_TRUE(s.edit_result);
  // With detail set, the same entry keeps its descriptions whole.
  const sig::Signature full = sig::tool_signature(example_clip_move(), true);
  EXPECT_TRUE(full.text.starts_with("/** Moves a clip. Keeps its length. Undoable. */\n"));
  EXPECT_NE(full.text.find("// The clip to move. Use project_get to find ids."), std::string::npos);
}

TEST(ToolsSignatures, TypesOfSchemaForms) {
  struct Case {
    const char* schema;
    const char* args;
  };
  // Among the rules shown: an array of a union needs brackets, or [] would bind to the last member
  // only; the repeated string in a oneOf is written once; "2x" and "frame-rate" are quoted because
  // they are not valid identifiers, while _x is; and the allOf comes out as its first member,
  // integer, written as number.
  const Case cases[] = {
      {R"({"type":"object"})", "{}"},
      {R"({"additionalProperties":{"type":"string"}})", "{ [key: string]: string }"},
      {R"({"properties":{"a":{"type":"array","items":{"type":"string"}}},"required":["a"]})",
       "{\n  a: string[];\n}"},
      {R"({"properties":{"a":{"type":"array"}}})", "{\n  a?: unknown[];\n}"},
      {R"({"properties":{"a":{"type":"array","items":{"type":["string","number"]}}}})",
       "{\n  a?: (string | number)[];\n}"},
      {R"({"properties":{"a":{"oneOf":[{"const":"a"},{"type":"string"},{"type":"string"}]}}})",
       "{\n  a?: \"a\" | string;\n}"},
      {R"({"properties":{"2x":{"type":"boolean"},"frame-rate":{"type":"integer"},"_x":{"type":"null"}}})",
       "{\n  \"2x\"?: boolean;\n  _x?: null;\n  \"frame-rate\"?: number;\n}"},
      {R"({"properties":{"a":{"enum":[1,"b",true]}}})", "{\n  a?: 1 | \"b\" | true;\n}"},
      {R"({"properties":{"a":{"allOf":[{"type":"integer"},{"type":"string"}]}}})",
       "{\n  a?: number;\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(args_of(json::parse(c.schema)), c.args) << c.schema;
}

TEST(ToolsSignatures, DeepOrLargeObjectsShortenInCompactForm) {
  // Three shapes for the compact form: small nests an object in an object, fade has seven
  // properties, and items is an array of objects.
  const json schema = json::parse(R"({"properties":{
      "small":{"type":"object","properties":{"inner":{"type":"object","properties":{"x":{"type":"number"}}}}},
      "fade":{"type":"object","properties":{"type":{"const":"fade"},"a":{},"b":{},"c":{},"d":{},"e":{},"f":{}}},
      "items":{"type":"array","items":{"type":"object","properties":{"x":{"type":"number"}}}}}})");
  const std::string compact = args_of(schema);
  // The wide object shrinks to its constant type and an ellipsis, which still tells a reader which
  // variant it is.
  EXPECT_NE(compact.find("  fade?: { type: \"fade\"; … };"), std::string::npos) << compact;
  EXPECT_NE(compact.find("    inner?: object;"), std::string::npos) << compact;
  EXPECT_NE(compact.find("  items?: ({\n    x?: number;\n  })[];"), std::string::npos) << compact;
  // Six spaces of indentation mean the third level, so the match can only be the x inside inner,
  // which the compact form cut to "object".
  const std::string full = args_of(schema, true);
  EXPECT_NE(full.find("      x?: number;"), std::string::npos) << full;
}

TEST(ToolsSignatures, CommentsAreFirstSentencesCut) {
  const std::string long_text(200, 'w');
  const json schema = {{"properties",
                        {{"a", {{"type", "string"}, {"description", long_text}}},
                         {"b", {{"type", "string"}, {"description", "Size (in px. More here."}}},
                         {"c", {{"type", "string"}, {"description", "Two\nlines. Second."}}}}}};
  const std::string text = args_of(schema);
  // The 200 letters hold no sentence end, so the text is cut by length: 108 letters and the
  // ellipsis.
  EXPECT_NE(text.find("// " + std::string(108, 'w') + "…\n"), std::string::npos);
  // The first sentence stops inside the bracket, and the missing ")" is added so that the comment
  // reads as complete.
  EXPECT_NE(text.find("// Size (in px.)\n"), std::string::npos) << text;
  // The line break becomes a space; otherwise the rest would fall outside the // comment and break
  // the TypeScript.
  EXPECT_NE(text.find("// Two lines.\n"), std::string::npos) << text;
}

TEST(ToolsSignatures, FirstSentencesAndLiterals) {
  // A full stop ends a sentence only where a space or the end of the text follows, so 3.5 and
  // e.g.x do not split.
  EXPECT_EQ(sig::first_sentences("A 3.5 value, e.g.x works. Next.", 1),
            "A 3.5 value, e.g.x works.");
  EXPECT_EQ(sig::first_sentences("  One! Two? Three.  ", 2), "One! Two?");
  EXPECT_EQ(sig::first_sentences("No end", 1), "No end");
  EXPECT_EQ(sig::ts_literal("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u{1}\"");
  EXPECT_EQ(sig::ts_literal(json::parse(R"({"a":1})")), R"({"a":1})");
  EXPECT_EQ(sig::ts_literal(nullptr), "null");
}

TEST(ToolsSignatures, ResultTypes) {
  // Keeps what follows the last "Promise<", 8 characters long, so the closing ">" stays in the
  // expected strings. The entries here have only a name, which must be enough to get a signature.
  const auto result = [](const char* name) {
    const std::string t = sig::tool_signature({{"name", name}}, false).text;
    return t.substr(t.rfind("Promise<") + 8);
  };
  EXPECT_EQ(result("batch"), "EditResult>");
  EXPECT_EQ(result("clip_move"), "EditResult>");
  EXPECT_EQ(result("guide"), "string>");
  EXPECT_EQ(result("notes_get"), "string>");
  EXPECT_EQ(result("project_checkpoint"), "{ revision: string; name: string; next: string }>");
  EXPECT_EQ(result("something_else"), "unknown>");
  // A description holding the end mark of a block comment would close the comment early, so a
  // space is put between the two characters.
  EXPECT_EQ(sig::tool_signature({{"name", "x"}, {"description", "Ends */ here."}}, true)
                .text.substr(0, 20),
            "/** Ends * / here. *");
}

// The four added tools differ only in name, so a search for "move" finds five entries and the
// order among equals is visible.
json search_catalogue() {
  json tools = json::array({example_clip_move()});
  for (const char* n : {"move_a", "move_b", "move_c", "move_d"})
    tools.push_back({{"name", n},
                     {"description", "Moves things. More."},
                     {"inputSchema", {{"type", "object"}}}});
  return {{"tools", tools}};
}

TEST(ToolsSignatures, ScriptSearchByNames) {
  // One known and one unknown name: the known one must still be answered, with the unknown one
  // listed last. The EditResult type is written out because a signature above it uses it.
  const json r = sig::script_tool_search(search_catalogue(), {{"names", {"clip_move", "nope"}}});
  const std::string text = first_text(r);
  EXPECT_TRUE(text.starts_with("/** Moves a clip.")) << text;
  EXPECT_TRUE(text.ends_with(
      "}): Promise<EditResult>\n"
      "type EditResult = { ok: true; added_clip_ids: string[]; changed_clip_ids: string[]; "
      "added_clips?: { id: string; kind: string; label?: string; start_us: number; "
      "duration_us: number }[]; duration_us: number; undo: string | null; unchanged?: true; "
      "note?: string; new_groups?: { id: string; name: string }[]; revision?: string };\n"
      "// Not tools: nope\n"))
      << text;
  // An empty list of names matches nothing; it does not mean every tool.
  EXPECT_EQ(first_text(sig::script_tool_search(search_catalogue(), {{"names", json::array()}})),
            "No tool matches \"\". Try other words (what you want to change or make), or see the "
            "guide's CODE section for every name.");
}

TEST(ToolsSignatures, ScriptSearchByQuery) {
  const std::string text =
      first_text(sig::script_tool_search(search_catalogue(), {{"query", "move"}}));
  // Five equal matches in name order: three signatures, two summary lines, then the hint.
  EXPECT_TRUE(text.starts_with("/** Moves a clip.")) << text;
  EXPECT_NE(text.find("// qm.move_c: Moves things.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("// qm.move_d: Moves things.\n"), std::string::npos) << text;
  EXPECT_TRUE(
      text.ends_with("// tool_search {names: [...]} gives any of the others' signatures.\n"))
      << text;
  // This has to be an ASSERT: npos is the largest value, so the comparison below would hold even
  // if the type were absent.
  const auto edit_line = text.find("\ntype EditResult = ");
  ASSERT_NE(edit_line, std::string::npos) << "clip_move is an edit tool";
  EXPECT_LT(text.find("// qm.move_d"), edit_line);
  // A query of a single letter is refused, although "move_a" contains it.
  EXPECT_TRUE(is_error(sig::script_tool_search(search_catalogue(), {{"query", "a"}})));
}

}  // namespace tools_signatures_test
