// Rive character files: the artboards, animations, state machines and inputs the reader keeps,
// the view model's properties offered as bound inputs, and malformed files refused with their
// texts and never read past their end. Fixtures are written here byte by byte from the format's
// layout: "RIVE", the versions and file id, the table of contents, then the object stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/riv_writer.hpp"
#include "tools/rive/rive_reader.hpp"

namespace tools_rive_reader_test {

using nlohmann::json;
using qm_mcp::rive::RiveFieldType;
using qm_mcp::rive::RiveReader;
using Bytes = std::vector<std::uint8_t>;

using namespace riv_writer;

// A refusal becomes an object with an "error" key, so a comparison with the expected JSON fails
// and prints the reader's text. inputs_of relies on that key.
json read_json(std::span<const std::uint8_t> bytes) {
  auto v = qm_mcp::rive::rive_json(bytes);
  if (!v) return json{{"error", v.error()}};
  return *v;
}

// Builds one expected input. A trigger, or an input without a known default, passes nullptr as its
// value.
json input(std::string name, std::string kind, json value, bool bound = false) {
  return json{{"name", name}, {"kind", kind}, {"default", value}, {"bound", bound}};
}

// A character with two artboards, objects and properties the reader skips of every backing
// type between the ones it keeps, and a second artboard too small to have a size.
Riv character() {
  // Main has five inputs and Second has one, which gives the six that the count test expects. The
  // inputs sad and level are written without a value to exercise the defaults, false and 0.0. Each
  // animation and machine belongs to the artboard before it, so Second falls under Small.
  Riv r;
  r.board("Bot", 500, 400)
      .object(shape)
      .text(component_name, "body")
      .number(13, 2.5f)  // double
      .uint(5, 300)      // uint
      .color(37, 0xFF00FF00u)
      .flag(32, 1)        // bool
      .text(203, "skip")  // string
      .end()
      .anim("idle")
      .anim("wave")
      .machine("Main")
      .number_in("mouth", 0.5f)
      .trigger("blink")
      .bool_in("happy", 1)
      .object(bool_input)
      .text(machine_name, "sad")
      .end()
      .object(number_input)
      .text(machine_name, "level")
      .end()
      .board("Small", 0, 1)
      .machine("Second")
      .bool_in("on", 2);
  return r;
}

TEST(RiveReader, KeepsArtboardsAnimationsMachinesAndInputs) {
  // Inputs keep the order of the file. Small is 0 x 1, so its width and height keys are absent
  // altogether, and its input "on" holds 2, which reads as false.
  const json expected = {
      {"artboards",
       {{{"artboard", "Bot"},
         {"animations", {"idle", "wave"}},
         {"state_machines",
          {{{"name", "Main"},
            {"inputs",
             {input("mouth", "number", 0.5), input("blink", "trigger", nullptr),
              input("happy", "bool", true), input("sad", "bool", false),
              input("level", "number", 0.0)}}}}},
         {"width", 500.0},
         {"height", 400.0}},
        {{"artboard", "Small"},
         {"animations", json::array()},
         {"state_machines", {{{"name", "Second"}, {"inputs", {input("on", "bool", false)}}}}}}}}};
  EXPECT_EQ(read_json(character()), expected);
  // Keys in ascending order, floats widened.
  EXPECT_EQ(read_json(Riv().board("A", 1.5f, 2.25f)).dump(),
            R"({"artboards":[{"animations":[],"artboard":"A","height":2.25,)"
            R"("state_machines":[],"width":1.5}]})");
}

TEST(RiveReader, DropsWhatHasNoPlaceAndReadsOddValues) {
  // The artboards field is the whole expected array; the loop at the end wraps it in the outer
  // object.
  struct Case {
    const char* what;
    Riv file;
    json artboards;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // An artboard without a size has no width or height keys, rather than zeros or nulls.
  const json empty_board = {
      {"artboard", ""}, {"animations", json::array()}, {"state_machines", json::array()}};
  const auto board_with_inputs = [](json inputs) {
    return json{{"artboard", "B"},
                {"animations", json::array()},
                {"state_machines", {{{"name", "M"}, {"inputs", std::move(inputs)}}}}};
  };
  std::vector<Case> cases;
  // The stray machine must not stay current either: the last input comes after artboard B, which
  // has no machine of its own, and is dropped instead of joining "early".
  cases.push_back({"machine and input before any artboard",
                   Riv()
                       .machine("early")
                       .anim("early")
                       .number_in("x", 1)
                       .board("B", 10, 10)
                       .number_in("no machine", 1),
                   {{{"artboard", "B"},
                     {"animations", json::array()},
                     {"state_machines", json::array()},
                     {"width", 10.0},
                     {"height", 10.0}}}});
  cases.push_back({"an object without properties has an empty name",
                   Riv().object(artboard).end(),
                   {empty_board}});
  // One bad side drops the whole size, so the valid height of 20 disappears along with the NaN
  // width.
  cases.push_back({"NaN and infinite doubles are null: no size, a null default",
                   Riv().board("B", nan, 20).machine("M").number_in("n", inf),
                   {board_with_inputs({input("n", "number", nullptr)})}});
  // The literals are split because a hex escape swallows every hex digit after it: "\xFFb" would
  // be one oversized character. The cut sequence E2 82 becomes a single U+FFFD, not one for each
  // byte.
  cases.push_back({"invalid UTF-8 in names becomes U+FFFD",
                   Riv()
                       .object(artboard)
                       .text(component_name, "B")
                       .end()
                       .machine("M")
                       .object(trigger_input)
                       .text(machine_name,
                             "a\xFF"
                             "b\xE2\x82")
                       .end(),
                   {board_with_inputs({input("a\xEF\xBF\xBD"
                                             "b\xEF\xBF\xBD",
                                             "trigger", nullptr)})}});
  // This holds for a property repeated within one object. Repeated instance values for the same
  // view model property go the other way, where the first one counts.
  cases.push_back({"a later name replaces an earlier one; a later value too",
                   Riv()
                       .object(artboard)
                       .text(component_name, "first")
                       .text(component_name, "B")
                       .end()
                       .machine("M")
                       .object(number_input)
                       .text(machine_name, "n")
                       .number(number_value, 1)
                       .number(number_value, 2)
                       .end(),
                   {board_with_inputs({input("n", "number", 2.0)})}});
  cases.push_back({"bool inputs are true only for the integer 1",
                   Riv()
                       .object(artboard)
                       .text(component_name, "B")
                       .end()
                       .machine("M")
                       .bool_in("one", 1)
                       .bool_in("two", 2)
                       .bool_in("zero", 0),
                   {board_with_inputs({input("one", "bool", true), input("two", "bool", false),
                                       input("zero", "bool", false)})}});
  // Riv's second argument lists pairs of a key and its type code; in these fixtures 0 goes with
  // uint, 1 with text, 2 with double and 3 with color. The file's code overrides the reader's own
  // type for the key. nlohmann compares numbers by value, so 7 and 7.0 would both pass.
  cases.push_back({"a number input's value as the table of contents types it",
                   Riv(7, {{number_value, 0}})
                       .object(artboard)
                       .text(component_name, "B")
                       .end()
                       .machine("M")
                       .object(number_input)
                       .text(machine_name, "n")
                       .uint(number_value, 7)
                       .end(),
                   {board_with_inputs({input("n", "number", 7)})}});
  cases.push_back(
      {"a size given as a uint still counts",
       Riv(7, {{width, 0}, {height, 0}}).object(artboard).uint(width, 640).uint(height, 360).end(),
       {{{"artboard", ""},
         {"animations", json::array()},
         {"state_machines", json::array()},
         {"width", 640.0},
         {"height", 360.0}}}});
  // The value 9 must still be consumed as a number so that the stream stays in step, but it can't
  // serve as a name.
  cases.push_back({"names read as numbers leave every name empty",
                   Riv(8, {{component_name, 0}}).object(artboard).uint(component_name, 9).end(),
                   {empty_board}});
  // A reader that kept the first code, 0, would take the string's length as the value and then
  // read the letter B as the next property key.
  cases.push_back(
      {"a key listed twice keeps its last code",
       Riv(7, {{component_name, 0}, {component_name, 1}})
           .object(artboard)
           .text(component_name, "B")
           .end(),
       {{{"artboard", "B"}, {"animations", json::array()}, {"state_machines", json::array()}}}});
  // The table's type code is what makes skipping possible, since it tells how many bytes to pass
  // over. Key 70000 doesn't fit in 16 bits, so the listed keys must be kept wider than that. The
  // name comes last to prove that the reader is still in step.
  cases.push_back(
      {"a key unknown to the table but listed is read and skipped",
       Riv(7, {{2000, 2}, {2001, 1}, {2002, 0}, {2003, 3}, {70000, 1}})
           .object(artboard)
           .number(2000, 1)
           .text(2001, "x")
           .uint(2002, 5)
           .color(2003, 1)
           .text(70000, "big key")
           .text(component_name, "B")
           .end(),
       {{{"artboard", "B"}, {"animations", json::array()}, {"state_machines", json::array()}}}});
  cases.push_back(
      {"every major version from 7 up", Riv(1000).object(artboard).end(), {empty_board}});
  // No artboards is a valid reading at this level; rive_counts is the one that turns it into an
  // error.
  cases.push_back({"a file that ends after a complete object", Riv(), json::array()});
  for (const Case& c : cases)
    EXPECT_EQ(read_json(c.file), json({{"artboards", c.artboards}})) << c.what;
}

TEST(RiveReader, RefusesMalformedFilesWithTheirTexts) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // Returns a copy, so each case owns its bytes after the temporary Riv is gone.
  const auto bytes = [](const Riv& r) { return r.bytes(); };
  const std::string early = "the file ends early";
  // In the hand-written headers 7 and 0 are the versions, the next 0 is the file id, and 4 is a
  // key in the table, which a 0 closes before the type codes. Key 65540 must not be cut to 16
  // bits, where it would become 4, a known string key. Ten bytes with the high bit set make a
  // number too long, while a length of 2^64 - 1 has a text of its own because adding it to a
  // position would wrap.
  std::vector<Case> cases = {
      {"empty", {}, "not a Rive file (.riv)"},
      {"three bytes", {'R', 'I', 'V'}, "not a Rive file (.riv)"},
      {"wrong magic", {'R', 'I', 'V', 'X', 7, 0, 0, 0}, "not a Rive file (.riv)"},
      {"lower case magic", {'r', 'i', 'v', 'e', 7, 0, 0, 0}, "not a Rive file (.riv)"},
      {"major 6", bytes(Riv(6)), "a Rive file from an old format (6); export it again from Rive"},
      {"major 0", bytes(Riv(0)), "a Rive file from an old format (0); export it again from Rive"},
      {"no versions", {'R', 'I', 'V', 'E'}, early},
      {"no table of contents end", {'R', 'I', 'V', 'E', 7, 0, 0, 4}, early},
      {"table of contents without its codes", {'R', 'I', 'V', 'E', 7, 0, 0, 4, 0, 1, 2}, early},
      {"an unknown key", bytes(Riv().object(artboard).uint(2000, 1).end()),
       "a property this reader doesn't know (2000)"},
      {"an unknown key past 16 bits", bytes(Riv().object(artboard).uint(65536 + 4, 1).end()),
       "a property this reader doesn't know (65540)"},
      {"an object cut before its end", bytes(Riv().object(artboard).text(component_name, "B")),
       early},
      {"a string longer than the file",
       bytes(Riv().object(artboard).varuint(component_name).varuint(10).raw("short")), early},
      {"a string length that overflows",
       bytes(Riv()
                 .object(artboard)
                 .varuint(component_name)
                 .varuint(std::numeric_limits<std::uint64_t>::max())),
       "bad length"},
      {"a double cut short", bytes(Riv().object(artboard).varuint(width).raw("\x01\x02")), early},
      {"a bool with no byte", bytes(Riv().object(artboard).varuint(32)), early},
      {"a type key too long", bytes(Riv().raw(std::string(9, '\x80')).raw("\x80")),
       "a number in the file is too long"},
  };
  for (const Case& c : cases) {
    // Each entry point is tried on the same bytes. The first three must agree on the text.
    auto read = qm_mcp::rive::read_rive(c.bytes);
    // Stops here if the file was read after all, because error() may not be called on an expected
    // that holds a value.
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
    EXPECT_EQ(qm_mcp::rive::rive_json(c.bytes).error(), c.error) << c.what;
    EXPECT_EQ(qm_mcp::rive::rive_counts(c.bytes).error(), c.error) << c.what;
    // The size lookup returns an optional, so a malformed file looks the same as an artboard
    // without a size.
    EXPECT_FALSE(qm_mcp::rive::rive_artboard_size(c.bytes, "").has_value()) << c.what;
  }
}

TEST(RiveReader, ReadsLeb128NumbersToTheirLimits) {
  // An empty error means the read succeeds; value and used are ignored for the failing cases.
  struct Case {
    Bytes bytes;
    std::uint64_t value;
    std::size_t used;
    std::string error;
  };
  const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
  // Nine bytes of seven bits each carry bits 0 to 62, which leaves room for just bit 63 in the
  // tenth. The fill is 0xFF for all ones or 0x80 for all zeros, both with the continuation bit
  // set.
  const auto nines = [](std::uint8_t fill, std::uint8_t last) {
    Bytes b(9, fill);
    b.push_back(last);
    return b;
  };
  // Worked example: E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 =
  // 624485. The lowest seven bits come first.
  const std::vector<Case> cases = {
      {{0x00}, 0, 1, ""},
      {{0x7F}, 127, 1, ""},
      {{0x80, 0x01}, 128, 2, ""},
      {{0xE5, 0x8E, 0x26}, 624485, 3, ""},
      {{0x80, 0x80, 0x00}, 0, 3, ""},  // padded zero
      {{0x05, 0xFF}, 5, 1, ""},        // stops at the first byte with the high bit clear
      {nines(0xFF, 0x01), all, 10, ""},
      {nines(0xFF, 0x7F), all, 10, ""},  // the tenth byte keeps only its lowest bit
      {nines(0x80, 0x02), 0, 10, ""},
      {nines(0x80, 0x01), std::uint64_t{1} << 63, 10, ""},
      {nines(0xFF, 0x00), all >> 1, 10, ""},
      {nines(0x80, 0x80), 0, 0, "a number in the file is too long"},
      {{}, 0, 0, "the file ends early"},
      {{0x80}, 0, 0, "the file ends early"},
      {Bytes(9, 0xFF), 0, 0, "the file ends early"},
  };
  for (const Case& c : cases) {
    RiveReader reader{c.bytes, 0};
    auto v = reader.read_varuint();
    if (c.error.empty()) {
      ASSERT_TRUE(v.has_value()) << testing::PrintToString(c.bytes);
      EXPECT_EQ(*v, c.value) << testing::PrintToString(c.bytes);
      // The position must land just past the number, since whatever is read next starts there.
      EXPECT_EQ(reader.position, c.used) << testing::PrintToString(c.bytes);
    } else {
      ASSERT_FALSE(v.has_value()) << testing::PrintToString(c.bytes);
      EXPECT_EQ(v.error(), c.error) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(RiveReader, PrimitiveReadsStopAtTheEnd) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x03, 'a', 'b'};
  // One reader runs through the next three checks, so their order matters: four bytes, then 0x05,
  // then the length 3 with two letters behind it.
  RiveReader r{data, 0};
  // The lowest byte comes first, so 01 02 03 04 reads as 0x04030201.
  EXPECT_EQ(r.read_u32().value(), 0x04030201u);
  EXPECT_EQ(r.read_byte().value(), 0x05);
  EXPECT_EQ(r.read_string().error(), "the file ends early");  // length 3, two bytes left
  RiveReader at_end{data, data.size()};
  EXPECT_EQ(at_end.read_byte().error(), "the file ends early");
  // From position 5 of 8 three bytes remain, one fewer than a u32 needs.
  RiveReader three_left{data, 5};
  EXPECT_EQ(three_left.read_u32().error(), "the file ends early");
  const Bytes exact = {0x02, 'h', 'i'};
  RiveReader s{exact, 0};
  EXPECT_EQ(s.read_string().value(), "hi");
  // One byte of length and two of text.
  EXPECT_EQ(s.position, 3u);
}

// A view model: a number named mouth, a string property (a placeholder that keeps the places),
// a bool named wave; its instance gives index 0 and index 2 their values.
Riv with_view_model(bool own_mouth) {
  // Instance values refer to properties by place: mouth is 0, caption 1, wave 2. Mouth gets 0.25
  // and then 0.75, and the first is kept. The bool aimed at index 1 meets the string's placeholder
  // and index 9 meets nothing, so both are ignored. Machines One and Two are on artboard A, Three
  // is on B.
  Riv r;
  r.board("A", 100, 100).machine("One");
  // Gives machine One an input of the same name but another kind, to show that the name alone
  // decides whether the view model's property is added.
  if (own_mouth) r.bool_in("mouth", 1);
  r.machine("Two")
      .board("B", 50, 50)
      .machine("Three")
      .object(view_model)
      .text(vm_name, "Face")
      .end()
      .object(vm_number)
      .text(vm_name, "mouth")
      .end()
      .object(vm_string)
      .text(vm_name, "caption")
      .end()
      .object(vm_boolean)
      .text(vm_name, "wave")
      .end()
      .object(vm_instance)
      .end()
      .object(vm_instance_number)
      .uint(vm_index, 0)
      .number(instance_number, 0.25f)
      .end()
      .object(vm_instance_number)
      .uint(vm_index, 0)
      .number(instance_number, 0.75f)
      .end()
      .object(vm_instance_boolean)
      .uint(vm_index, 2)
      .flag(instance_boolean, 1)
      .end()
      .object(vm_instance_boolean)
      .uint(vm_index, 1)
      .flag(instance_boolean, 1)
      .end()
      .object(vm_instance_boolean)
      .uint(vm_index, 9)
      .flag(instance_boolean, 0)
      .end();
  return r;
}

// One entry for each state machine, in file order across all artboards; an artboard without
// machines adds none. A failed read comes back as its error object, so the mismatch prints the
// reason.
std::vector<json> inputs_of(const json& read) {
  if (read.contains("error")) return {read};
  std::vector<json> out;
  for (const json& board : read.at("artboards"))
    for (const json& m : board.at("state_machines")) out.push_back(m.at("inputs"));
  return out;
}

TEST(RiveReader, OffersTheViewModelsPropertiesAsBoundInputs) {
  const json mouth = input("mouth", "number", 0.25, true);
  const json wave = input("wave", "bool", true, true);
  // The view model stands after artboard B in the file, yet its properties reach the machines of
  // both artboards.
  const std::vector<json> every = {{mouth, wave}, {mouth, wave}, {mouth, wave}};
  EXPECT_EQ(inputs_of(read_json(with_view_model(false))), every);
  // Machine One keeps its own bool, unbound and in its own place, and gains wave alone.
  const std::vector<json> own = {
      {input("mouth", "bool", true), wave}, {mouth, wave}, {mouth, wave}};
  EXPECT_EQ(inputs_of(read_json(with_view_model(true))), own);
  auto counts = qm_mcp::rive::rive_counts(with_view_model(true));
  ASSERT_TRUE(counts.has_value());
  // Bound inputs count for every machine they're offered on: three machines with two inputs each
  // make 6.
  EXPECT_EQ(*counts, (qm_mcp::rive::RiveCounts{2, 6}));
}

TEST(RiveReader, ViewModelRulesTable) {
  struct Case {
    const char* what;
    Riv file;
    std::vector<json> inputs;
  };
  // One artboard with one machine, so each table row built on it expects exactly one list of
  // inputs.
  const auto start = [] {
    Riv r;
    r.board("A", 10, 10).machine("M");
    return r;
  };
  std::vector<Case> cases;
  cases.push_back({"properties before any view model are dropped",
                   start().object(vm_number).text(vm_name, "early").end(),
                   {json::array()}});
  cases.push_back({"instance values without a view model are dropped",
                   start().object(vm_instance_number).uint(vm_index, 0).end(),
                   {json::array()}});
  // The two defaults differ in meaning: "a" has an instance object that gives no number, hence
  // 0.0, while "b" has no instance object at all, hence null.
  cases.push_back({"no instance value: no default; a number instance without a value is 0.0",
                   start()
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "a")
                       .end()
                       .object(vm_boolean)
                       .text(vm_name, "b")
                       .end()
                       .object(vm_instance_number)
                       .uint(vm_index, 0)
                       .end(),
                   {{input("a", "number", 0.0, true), input("b", "bool", nullptr, true)}}});
  // The unnamed property still takes place 0, which is why index 1 reaches "n". It is offered too,
  // under an empty name.
  cases.push_back({"an unnamed property is a placeholder that no instance value fills",
                   start()
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "n")
                       .end()
                       .object(vm_instance_number)
                       .uint(vm_index, 1)
                       .number(instance_number, 3)
                       .end(),
                   {{input("", "number", nullptr, true), input("n", "number", 3.0, true)}}});
  // The table types the index as a double, so the 0 written here must not be converted to place 0.
  cases.push_back({"an index given as a double finds nothing",
                   Riv(7, {{vm_index, 2}})
                       .board("A", 10, 10)
                       .machine("M")
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "n")
                       .end()
                       .object(vm_instance_number)
                       .number(vm_index, 0)
                       .end(),
                   {{input("n", "number", nullptr, true)}}});
  // The shape would push "n" to place 1 if it counted, and index 0 would then miss it. A property
  // that comes after the instance is still added and can still be filled.
  cases.push_back({"objects after the instance add no placeholders",
                   start()
                       .object(view_model)
                       .end()
                       .object(vm_instance)
                       .end()
                       .object(shape)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "n")
                       .end()
                       .object(vm_instance_number)
                       .uint(vm_index, 0)
                       .number(instance_number, 4)
                       .end(),
                   {{input("n", "number", 4.0, true)}}});
  // The second view model's "b" must not be added to the first one's list, even though it is read
  // later.
  cases.push_back({"only the first view model is bound",
                   start()
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "a")
                       .end()
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "b")
                       .end(),
                   {{input("a", "number", nullptr, true)}}});
  cases.push_back({"names match byte for byte",
                   start()
                       .number_in("Mouth", 1)
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "mouth")
                       .end(),
                   {{input("Mouth", "number", 1.0), input("mouth", "number", nullptr, true)}}});
  // The first property of that name wins, so the number is offered and the bool isn't.
  cases.push_back({"a property name given twice is offered once",
                   start()
                       .object(view_model)
                       .end()
                       .object(vm_number)
                       .text(vm_name, "a")
                       .end()
                       .object(vm_boolean)
                       .text(vm_name, "a")
                       .end(),
                   {{input("a", "number", nullptr, true)}}});
  // With no artboard there is no machine to bind to, so the reading succeeds and the list is
  // empty.
  cases.push_back({"a view model without artboards binds nothing",
                   Riv().object(view_model).end().object(vm_number).text(vm_name, "a").end(),
                   {}});
  for (const Case& c : cases) EXPECT_EQ(inputs_of(read_json(c.file)), c.inputs) << c.what;
}

TEST(RiveReader, RefusesAViewModelMultipliedPastTheInputLimit) {
  // 300 properties on each of 300 state machines would be 90,000 inputs.
  Riv r;
  r.board("A", 10, 10);
  for (int i = 0; i < 300; ++i) r.machine("m");
  r.object(view_model).end();
  for (int i = 0; i < 300; ++i) r.object(vm_number).text(vm_name, "p" + std::to_string(i)).end();
  // The limit applies to the product of machines and properties; 300 of either alone is well below
  // it.
  EXPECT_EQ(qm_mcp::rive::read_rive(r).error(),
            "the file has more inputs than a character can use");
  // 65,535 in all is still read.
  Riv fits;
  fits.board("A", 10, 10);
  // 255 machines times 257 properties is exactly 65,535, the largest 16-bit value, so one input
  // more would cross the limit.
  for (int i = 0; i < 255; ++i) fits.machine("m");
  fits.object(view_model).end();
  for (int i = 0; i < 257; ++i) fits.object(vm_number).text(vm_name, "p" + std::to_string(i)).end();
  auto counts = qm_mcp::rive::rive_counts(fits);
  ASSERT_TRUE(counts.has_value()) << counts.error();
  EXPECT_EQ(counts->inputs, 65535);
}

// Repeated property names cost as much as new ones: 70,000 properties of one name count past
// the limit, and machines that each already have every property's name are refused once the
// binding would look at more than a million pairs, counting every pair it looks at, so the work
// stays bounded by the cap.
TEST(RiveReader, RepeatedNamesAndMachinesCountTowardTheLimits) {
  Riv repeated;
  repeated.board("A", 10, 10).machine("m");
  repeated.object(view_model).end();
  // One machine would be offered a single input from all of these, so a limit that counted just
  // the inputs kept would never trigger.
  for (int i = 0; i < 70000; ++i) repeated.object(vm_number).text(vm_name, "same").end();
  EXPECT_EQ(qm_mcp::rive::read_rive(repeated).error(),
            "the file has more inputs than a character can use");

  // Machines that each have every one of the view model's property names already.
  const auto wide = [](int machines, int properties) {
    Riv riv;
    riv.board("A", 10, 10);
    for (int m = 0; m < machines; ++m) {
      riv.machine("m");
      // The names are the same as the view model's properties below, so binding adds no input and
      // its cost lies purely in the comparing.
      for (int i = 0; i < properties; ++i) riv.number_in("p" + std::to_string(i), 0);
    }
    riv.object(view_model).end();
    for (int i = 0; i < properties; ++i)
      riv.object(vm_number).text(vm_name, "p" + std::to_string(i)).end();
    return riv;
  };
  // The cases below sit right at this limit; if the constant changes, the build stops here until
  // they are worked out again.
  static_assert(qm_mcp::rive::max_rive_binding_steps == 2000 * 500);
  const std::string too_many =
      "the file binds its view model to more state machines than can be read";
  // 2000 x 500 is exactly 1,000,000 pairs and still allowed; 2001 x 500 is 1,000,500 and 2000 x
  // 600 is 1,200,000, both refused. The accepted file writes a million inputs of its own, so the
  // limit of 65,535 doesn't apply to those.
  const struct {
    int machines, properties;
    bool refused;
  } cases[] = {{2000, 500, false}, {2001, 500, true}, {2000, 600, true}};
  for (const auto& c : cases) {
    const auto read = qm_mcp::rive::read_rive(wide(c.machines, c.properties));
    SCOPED_TRACE(std::to_string(c.machines) + " × " + std::to_string(c.properties));
    if (c.refused) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), too_many);
    } else {
      EXPECT_TRUE(read.has_value()) << read.error();
    }
  }
}

TEST(RiveReader, NeverReadsPastACutOrDamagedFile) {
  // The fixed texts a cut file may produce. Two others contain a number from the file, so they are
  // matched by their beginnings below.
  const std::set<std::string> texts = {"not a Rive file (.riv)", "the file ends early",
                                       "bad length", "a number in the file is too long",
                                       "the file has more inputs than a character can use"};
  for (const Riv& whole : {character(), with_view_model(true)}) {
    const Bytes& full = whole.bytes();
    // Runs from the empty file up to and including the whole one.
    for (std::size_t n = 0; n <= full.size(); ++n) {
      // A separate copy of exactly n bytes, so reading past the end leaves the vector's memory,
      // where a memory checker can notice it. A shorter view of the full bytes would hide such a
      // read.
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      auto read = qm_mcp::rive::read_rive(cut);
      if (!read) {
        EXPECT_TRUE(texts.contains(read.error()) || read.error().starts_with("a Rive file from") ||
                    read.error().starts_with("a property this reader"))
            << n << ": " << read.error();
      }
    }
    // Every byte replaced by values that change lengths, keys and continuation bits.
    for (std::size_t i = 0; i < full.size(); ++i) {
      for (std::uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        // Starts from the intact file each time, so at most one byte differs.
        Bytes damaged = full;
        damaged[i] = v;
        auto read = qm_mcp::rive::read_rive(damaged);
        // Some damage still leaves a readable file, so success is accepted. What is required is
        // that the reader returns and that a refusal has a text.
        if (!read) {
          EXPECT_FALSE(read.error().empty()) << i;
        }
      }
    }
  }
  // A cut between objects keeps what was read; inside one it fails.
  Riv two;
  two.board("A", 10, 10);
  // The size before B is added marks the border between the two objects.
  const std::size_t between = two.bytes().size();
  two.board("B", 10, 10);
  const Bytes cut(two.bytes().begin(), two.bytes().begin() + static_cast<std::ptrdiff_t>(between));
  EXPECT_EQ(qm_mcp::rive::read_rive(cut).value().artboards.size(), 1u);
  // Three bytes into artboard B, after its object has begun and before it ends.
  const Bytes inside(two.bytes().begin(),
                     two.bytes().begin() + static_cast<std::ptrdiff_t>(between + 3));
  EXPECT_EQ(qm_mcp::rive::read_rive(inside).error(), "the file ends early");
}

TEST(RiveReader, PropertyTableRowsAreSortedAndDisjoint) {
  // A slip in copying the rows shows as a wrong size, an unsorted row or a key in two rows.
  const std::array<std::size_t, 5> sizes = {293, 40, 250, 8, 82};
  std::set<std::uint16_t> seen;
  for (std::size_t i = 0; i < qm_mcp::rive::rive_property_types.size(); ++i) {
    const auto& row = qm_mcp::rive::rive_property_types[i];
    EXPECT_EQ(row.keys.size(), sizes[i]);
    EXPECT_TRUE(std::is_sorted(row.keys.begin(), row.keys.end()));
    // The set is shared by all rows, so a key that appears twice fails whether the repeat is in
    // the same row or another.
    for (std::uint16_t k : row.keys) EXPECT_TRUE(seen.insert(k).second) << k;
    // Looks each key up through the public function as well, so the search must agree with the
    // rows.
    for (std::uint16_t k : row.keys) EXPECT_EQ(qm_mcp::rive::rive_property_type(k), row.type) << k;
  }
  struct Probe {
    std::uint64_t key;
    std::optional<RiveFieldType> type;
  };
  // 1107 is known and 1108 isn't, which pins both sides of that border. 65541 would turn into 5, a
  // known uint key, if the lookup cut it to 16 bits.
  for (const Probe& p : std::vector<Probe>{{4, RiveFieldType::String},
                                           {5, RiveFieldType::Uint},
                                           {7, RiveFieldType::Double},
                                           {37, RiveFieldType::Color},
                                           {32, RiveFieldType::Bool},
                                           {1107, RiveFieldType::Double},
                                           {0, std::nullopt},
                                           {1, std::nullopt},
                                           {1108, std::nullopt},
                                           {65536 + 5, std::nullopt}})
    EXPECT_EQ(qm_mcp::rive::rive_property_type(p.key), p.type) << p.key;
}

TEST(RiveReader, CountsArtboardsAndInputs) {
  EXPECT_EQ(qm_mcp::rive::rive_counts(character()).value(), (qm_mcp::rive::RiveCounts{2, 6}));
  // The reader itself accepts a file without objects; the count is where it becomes an error.
  EXPECT_EQ(qm_mcp::rive::rive_counts(Riv()).error(), "This .riv file has no artboards.");
  // More artboards than 16 bits hold count as the most they hold.
  Riv many;
  // One artboard more than 16 bits can hold. A plain cast would wrap the count to 0, so it has to
  // stop at 65535.
  for (int i = 0; i < 65536; ++i) many.object(artboard).end();
  EXPECT_EQ(qm_mcp::rive::rive_counts(many).value(), (qm_mcp::rive::RiveCounts{65535, 0}));
}

TEST(RiveReader, ArtboardSizeByName) {
  Riv file;
  // Wide comes first and is therefore the answer for an empty or unknown name. Flat has no usable
  // side, and One has a side of exactly 1.
  file.board("Wide", 1920, 1080).board("Tall", 300, 600).board("Flat", 0, 0).board("One", 1, 50);
  struct Case {
    std::string name;
    std::optional<std::pair<float, float>> size;
  };
  // A name that matches an artboard without a size gives nothing; falling back to Wide's size
  // there would be wrong. The bytes E3 80 80 are the ideographic space U+3000, so trimming has to
  // go beyond ASCII.
  const std::vector<Case> cases = {
      {"", std::pair{1920.0f, 1080.0f}},
      {"Tall", std::pair{300.0f, 600.0f}},
      {" \t Tall\xE3\x80\x80\n", std::pair{300.0f, 600.0f}},  // Unicode white space trimmed
      {"tall", std::pair{1920.0f, 1080.0f}},                  // no such name: the first
      {"Flat", std::nullopt},
      {"One", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qm_mcp::rive::rive_artboard_size(file, c.name), c.size) << c.name;
  // With no artboards there is no first one to fall back to.
  EXPECT_EQ(qm_mcp::rive::rive_artboard_size(Riv(), ""), std::nullopt);
}

TEST(RiveReader, StripsFileUrls) {
  // The slash before a drive letter is dropped when a path follows the colon, so /C:/chars becomes
  // C:/chars. The scheme is matched in lower case only, and ~ is left for others to expand.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"file:///C:/chars/bot.riv", "C:/chars/bot.riv"},
      {"file:///home/me/bot.riv", "/home/me/bot.riv"},
      {"  file:///home/me/bot.riv\n", "/home/me/bot.riv"},
      {"file://", ""},
      {"file:///C:", "/C:"},                       // too short for a drive path
      {"/C:/chars/bot.riv", "/C:/chars/bot.riv"},  // no file URL: only trimmed
      {"FILE:///x.riv", "FILE:///x.riv"},
      {" ~/bot.riv ", "~/bot.riv"},
  };
  for (const auto& [given, path] : cases)
    EXPECT_EQ(qm_mcp::rive::strip_file_url(given), path) << given;
}

}  // namespace tools_rive_reader_test
