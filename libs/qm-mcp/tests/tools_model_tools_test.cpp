// Catalogue tools as models receive them: unchanged for full models, flattened for small ones.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/model_tools.hpp"

namespace tools_model_tools_test {

using nlohmann::json;
namespace assistant = qm_mcp::assistant;

// A null `defs` stands for a schema without definitions. The last argument is 0 in each call, so
// no test row inherits a count from another; the reference chain further down measures its limit
// from that start.
json simplified(const json& schema, const json& defs = json(nullptr)) {
  return assistant::simplify_schema(schema, defs, 0);
}

// The two failing shapes differ. An empty list is a valid answer with no constants in it, while
// `nullopt` says the list can't be written as a string enum. One unsuitable alternative spoils the
// whole list: "a" followed by an entry without a const gives `nullopt`, not ["a"].
TEST(ModelSchemas, StringAlternativesAreTheConstantsOfStringsOnly) {
  const struct {
    const char* what;
    json alternatives;
    std::optional<json> expected;
  } cases[] = {
      {"two constants in their order",
       {{{"type", "string"}, {"const", "b"}},
        {{"type", "string"}, {"const", "a"}, {"description", "A."}}},
       json{"b", "a"}},
      {"none at all", json::array(), json::array()},
      {"one without a const",
       {{{"type", "string"}, {"const", "a"}}, {{"type", "string"}}},
       std::nullopt},
      {"a constant of another type", {{{"type", "integer"}, {"const", 1}}}, std::nullopt},
      {"an alternative that is no object", {"a"}, std::nullopt},
      {"not a list", {{"type", "string"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(assistant::string_alternatives(c.alternatives), c.expected);
  }
}

TEST(ModelSchemas, FlatFormsOfTheSchemaWords) {
  const json defs = {{"Look", {{"type", "string"}, {"description", "The look."}}},
                     {"Chain", {{"$ref", "#/$defs/Chain"}}}};
  // The expected values are compared whole, so a leftover key fails too. A union that stays is
  // still simplified inside: the uuid format is gone from its string half. A minimum of 0 goes
  // along with uint32 but stays with int64. A type list left with one name becomes a bare string,
  // yet ["null"] leaves [].
  const struct {
    const char* what;
    json schema;
    json expected;
  } cases[] = {
      {"a reference carries the referrer's description",
       {{"$ref", "#/$defs/Look"}, {"description", "Which look."}},
       {{"type", "string"}, {"description", "Which look."}}},
      {"a name $defs lacks", {{"$ref", "#/$defs/Nope"}}, {{"type", "object"}}},
      {"a reference elsewhere stays",
       {{"$ref", "other.json"}, {"type", "object"}},
       {{"$ref", "other.json"}, {"type", "object"}}},
      {"an optional reference loses its null default",
       {{"anyOf", {{{"$ref", "#/$defs/Look"}}, {{"type", "null"}}}},
        {"default", nullptr},
        {"description", "Maybe."}},
       {{"type", "string"}, {"description", "Maybe."}}},
      {"a union of two kinds stays",
       {{"anyOf", {{{"type", "string"}, {"format", "uuid"}}, {{"type", "integer"}}}}},
       {{"anyOf", {{{"type", "string"}}, {{"type", "integer"}}}}}},
      {"documented constants become an enum with the outer description",
       {{"description", "Side."},
        {"oneOf",
         {{{"type", "string"}, {"const", "left"}, {"description", "L"}},
          {{"type", "string"}, {"const", "right"}, {"description", "R"}}}}},
       {{"type", "string"}, {"enum", {"left", "right"}}, {"description", "Side."}}},
      {"unsigned bounds go with the format",
       {{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}},
       {{"type", "integer"}}},
      {"signed bounds stay",
       {{"type", "integer"}, {"format", "int64"}, {"minimum", 0}},
       {{"type", "integer"}, {"minimum", 0}}},
      {"null leaves a type list", {{"type", {"string", "null"}}}, {{"type", "string"}}},
      {"only null leaves an empty list", {{"type", {"null"}}}, {{"type", json::array()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(simplified(c.schema, defs), c.expected) << c.what;

  // Four references are followed; the fifth is an object, described by its referrer.
  json chain = {{"A", {{"$ref", "#/$defs/B"}}},
                {"B", {{"$ref", "#/$defs/C"}}},
                {"C", {{"$ref", "#/$defs/D"}}},
                {"D", {{"$ref", "#/$defs/E"}, {"description", "deep"}}},
                {"E", {{"type", "string"}}}};
  // The schema points at A, A at B, B at C and C at D, which makes four steps. D's own reference
  // to E would be the fifth, so E's string type isn't reached and D's "deep" lands on a plain
  // object.
  EXPECT_EQ(simplified({{"$ref", "#/$defs/A"}}, chain),
            (json{{"type", "object"}, {"description", "deep"}}));
  // With D a plain string the fourth step is the last one needed, which shows that the limit still
  // allows four.
  chain["D"] = {{"type", "string"}};
  EXPECT_EQ(simplified({{"$ref", "#/$defs/A"}}, chain), (json{{"type", "string"}}));
}

TEST(ModelSchemas, LongPropertiesAreCollapsedAtTheLimit) {
  // `bytes` is the size of the whole dumped property and must be at least 34, because the
  // subtraction is unsigned and would wrap below that.
  const auto property_of = [](std::size_t bytes) {
    // {"description":"xxx…","type":"string"}: 34 bytes around the description.
    return json{{"type", "string"}, {"description", std::string(bytes - 34, 'x')}};
  };
  // The cases below sit one byte apart, so the test stops here if the 34 bytes of overhead don't
  // hold.
  ASSERT_EQ(property_of(1600).dump().size(), 1600u);
  // `fits` and `long` lie on either side of 1600 bytes. `union` passes the limit through its two
  // paddings of 900 bytes, `record` through one nested description of 1700.
  const json entry = {
      {"name", "t"},
      {"description", "T."},
      {"inputSchema",
       {{"type", "object"},
        {"description", "Dropped for small models."},
        {"properties",
         {{"fits", property_of(1600)},
          {"long", property_of(1601)},
          {"union",
           {{"oneOf",
             {{{"properties", {{"type", {{"const", "fade"}}}}}, {"padding", std::string(900, 'p')}},
              {{"properties", {{"type", {{"enum", {"wipe"}}}}}},
               {"padding", std::string(900, 'p')}}}}}},
          {"record",
           {{"type", "object"},
            {"properties",
             {{"b", {{"description", std::string(1700, 'b')}}}, {"a", json::object()}}}}}}}}}};
  const json lite = assistant::model_tool(true, entry)->at("input_schema");
  EXPECT_FALSE(lite.contains("description"));
  EXPECT_EQ(lite["properties"]["fits"], property_of(1600));
  // The description passes through uncut: 1601 - 34 = 1567 characters. Collapsing takes away
  // nested structure, not text.
  EXPECT_EQ(lite["properties"]["long"],
            (json{{"type", "string"}, {"description", std::string(1567, 'x')}}));
  // The names come from a `const` in one alternative and an `enum` in the other. The text starts
  // with a space because it is appended to the property's own description, and this one has none.
  EXPECT_EQ(lite["properties"]["union"],
            (json{{"type", "object"}, {"description", " An object with `type`: fade, wipe."}}));
  EXPECT_EQ(lite["properties"]["record"],
            (json{{"type", "object"}, {"description", " Fields: a, b."}}));

  // A full model gets the entry as the catalogue wrote it, less "$schema".
  json with_defs = entry;
  with_defs["inputSchema"]["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  // The uint8 format must survive in the full form, although the small form drops unsigned
  // formats.
  with_defs["inputSchema"]["$defs"] = {{"X", {{"type", "integer"}, {"format", "uint8"}}}};
  const json full = *assistant::model_tool(false, with_defs);
  json expected_schema = with_defs["inputSchema"];
  expected_schema.erase("$schema");
  EXPECT_EQ(full, (json{{"name", "t"}, {"description", "T."}, {"input_schema", expected_schema}}));
  EXPECT_EQ(assistant::model_tool(true, json{{"description", "no name"}}), std::nullopt);
}

// Runs over the real catalogue, so a new tool whose schema keeps a pointer into `$defs` fails here
// under its own name.
TEST(ModelSchemas, EveryCatalogueToolFlattensWithoutReferences) {
  const json list = qm_mcp::dispatch::tools_list();
  for (const json& entry : list["tools"]) {
    const auto tool = assistant::model_tool(true, entry);
    ASSERT_TRUE(tool) << entry["name"];
    const std::string text = tool->at("input_schema").dump();
    EXPECT_EQ(text.find("\"$defs\""), std::string::npos) << entry["name"];
    EXPECT_EQ(text.find("#/$defs/"), std::string::npos) << entry["name"];
  }
}

}  // namespace tools_model_tools_test
