// Edits of a JSON value at JSON pointers: the path syntax, list positions, the containers an
// edit creates, and the four operations an effect edit sends.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "logic/json_pointer_edit.hpp"
#include "qm/core/rec/api.hpp"

namespace logic_json_pointer_test {

using nlohmann::json;
using qm_core::edit::CoreError;
namespace logic = qm_core::logic;
namespace op = qm_core::commands::transition::transition_effect_edit::effect_edit_op;
using qm_core::commands::transition::transition_effect_edit::EffectEditOp;

CoreError invalid(std::string reason) { return CoreError::invalid(std::move(reason)); }
// The lower bound is 0 in each case. max is the last position accepted: for three items, 2 when
// the end is not allowed and 3 when it is.
CoreError index_range(std::uint64_t max, std::uint64_t got) {
  return CoreError::out_of_range("index", std::uint64_t{0}, max, got);
}

// These helpers turn each operation into the variant type, so the case tables below can list
// operations of different kinds in one vector.
EffectEditOp set(std::string path, json value) {
  return op::Set{std::move(path), std::move(value)};
}
EffectEditOp insert(std::string path, json value) {
  return op::Insert{std::move(path), std::move(value)};
}
// Being in this namespace, it is found before the C library's remove, which would also take a
// string literal.
EffectEditOp remove(std::string path) { return op::Remove{std::move(path)}; }
EffectEditOp move(std::string from, std::string path) {
  return op::Move{std::move(from), std::move(path)};
}

// The last token is unescaped because it is used as a key. The parent keeps its escapes because it
// is still a pointer to be looked up, and unescaping it would turn a slash inside a key into a
// separator. An empty parent means the whole document.
TEST(SplitPointer, ParentAndUnescapedLastToken) {
  struct Case {
    const char* path;
    const char* parent;
    const char* token;
  };
  // In "a~01" there is no "~1" to undo, so "~0" becomes "~" and the result is "a~1". The other
  // order would make "~1" first and then wrongly turn it into a slash.
  for (const Case& c : std::vector<Case>{
           {"/stack/2/opacity", "/stack/2", "opacity"},
           {"/name", "", "name"},
           {"/", "", ""},
           {"/x/a~1b", "/x", "a/b"},
           {"/x/a~01", "/x", "a~1"},   // "~1" is undone first
           {"/a~1b/c", "/a~1b", "c"},  // the parent stays escaped
       }) {
    auto got = logic::split_pointer(c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->first, c.parent) << c.path;
    EXPECT_EQ(got->second, c.token) << c.path;
  }
  // The empty pointer names the whole document in the JSON pointer standard, but an edit needs a
  // last token to act on, so it is refused like a path without a slash.
  for (const char* bad : {"", "name", "~1/a"})
    EXPECT_EQ(logic::split_pointer(bad).error(),
              invalid("`" + std::string(bad) + "`: a path starts with /"));
}

// The flag says whether the position just past the last item is allowed, as an insert needs. With
// it, "-" and the length itself both name that position; without it, both are refused, "-" as
// unreadable and the length as out of range.
TEST(ListIndex, TokensLengthsAndTheEnd) {
  struct Case {
    const char* token;
    std::size_t length;
    bool end;
    std::size_t want;
  };
  // One leading plus and leading zeros are accepted, so "+2" and "02" both read as 2.
  for (const Case& c : std::vector<Case>{
           {"-", 3, true, 3},
           {"0", 3, false, 0},
           {"+2", 3, false, 2},
           {"02", 3, false, 2},
           {"3", 3, true, 3},
           {"0", 0, true, 0},
       }) {
    auto got = logic::list_index(c.token, c.length, c.end);
    ASSERT_TRUE(got) << c.token << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.token;
  }
  struct Refusal {
    const char* token;
    std::size_t length;
    bool end;
    CoreError want;
  };
  // Text that is not a number and a number that does not fit get different errors. 2^64 overflows
  // and counts as unreadable. For an empty list without the end, the reported maximum is 0, not
  // length - 1, which would wrap round to a huge number.
  for (const Refusal& r : std::vector<Refusal>{
           {"-", 3, false, invalid("`-` isn't a list index")},
           {"", 3, true, invalid("`` isn't a list index")},
           {"+", 3, true, invalid("`+` isn't a list index")},
           {"++1", 3, true, invalid("`++1` isn't a list index")},
           {"-1", 3, true, invalid("`-1` isn't a list index")},
           {"1x", 3, true, invalid("`1x` isn't a list index")},
           {"18446744073709551616", 3, true, invalid("`18446744073709551616` isn't a list index")},
           // The largest 64-bit number still reads: it is out of range, not unreadable.
           {"18446744073709551615", 0, true, index_range(0, 18446744073709551615ull)},
           {"4", 3, true, index_range(3, 4)},
           {"3", 3, false, index_range(2, 3)},
           {"0", 0, false, index_range(0, 0)},
       }) {
    auto got = logic::list_index(r.token, r.length, r.end);
    ASSERT_FALSE(got) << r.token;
    EXPECT_EQ(got.error(), r.want) << r.token << ": " << got.error().message();
  }
}

// A case sets either want or error. The default for error lets successful cases leave it out.
struct OpCase {
  const char* name;
  std::vector<EffectEditOp> ops;
  const char* want;  // the document after, as JSON text; null when refused
  std::optional<CoreError> error{};
};

// Applies the operations in order to one document, each changing it in place. A failed ASSERT
// leaves just this function, so the caller's loop goes on to the next case.
void run_case(const OpCase& c, const char* start) {
  json doc = json::parse(start);
  for (std::size_t i = 0; i < c.ops.size(); ++i) {
    auto ok = logic::apply_effect_op(doc, c.ops[i]);
    if (!ok) {
      // A refusal in a case that expects none stops here, before the missing error is read.
      ASSERT_TRUE(c.error) << c.name << ": op " << i << ": " << ok.error().message();
      EXPECT_EQ(ok.error(), *c.error) << c.name << ": " << ok.error().message();
      // The refusal must come from the last operation, so an earlier step that breaks cannot pass
      // for the expected error. After a refusal the error is checked, not the document.
      EXPECT_EQ(i + 1, c.ops.size()) << c.name << ": failed before the last op";
      return;
    }
  }
  // This has to come before the parse below: a case that expects an error has a null want, which
  // cannot be parsed.
  ASSERT_FALSE(c.error) << c.name << ": expected " << c.error->message();
  EXPECT_EQ(doc, json::parse(c.want)) << c.name << ": " << doc.dump();
}

// Set takes existing list positions, so neither "-" nor the length is accepted, even on an empty
// list. Missing parents are created as objects, as "/x/y/z" shows, but not inside a list or below
// a number.
TEST(EffectEditOps, SetReplacesOrAddsAndNeverCreatesListItems) {
  const char* start = R"({"name":"Wipe","stack":[{"opacity":1},{},{}],"e":[],"n":5})";
  // The two number cases fail at different steps. For "/n/k" the parent is found but is the number
  // 5, which holds no items. For "/n/k/j" the parent "/n/k" does not exist and cannot be made. The
  // path "/" adds an empty key and does not replace the root.
  for (const OpCase& c : std::vector<OpCase>{
           {"name",
            {set("/name", "Iris")},
            R"({"name":"Iris","stack":[{"opacity":1},{},{}],"e":[],"n":5})"},
           {"item", {set("/stack/0", 7)}, R"({"name":"Wipe","stack":[7,{},{}],"e":[],"n":5})"},
           {"new key deep",
            {set("/x/y/z", true)},
            R"({"name":"Wipe","stack":[{"opacity":1},{},{}],"e":[],"n":5,"x":{"y":{"z":true}}})"},
           {"whole root key",
            {set("/", 1)},
            R"({"name":"Wipe","stack":[{"opacity":1},{},{}],"e":[],"n":5,"":1})"},
           {"past the stack",
            {set("/stack/9/opacity", 0)},
            nullptr,
            invalid("nothing at `/stack/9`")},
           {"empty list", {set("/e/0", 1)}, nullptr, index_range(0, 0)},
           {"end token", {set("/stack/-", 1)}, nullptr, invalid("`-` isn't a list index")},
           {"into a number", {set("/n/k", 1)}, nullptr, invalid("`/n` holds no items")},
           {"below a number", {set("/n/k/j", 1)}, nullptr, invalid("nothing at `/n/k`")},
           {"no slash", {set("name", 1)}, nullptr, invalid("`name`: a path starts with /")},
       })
    run_case(c, start);
}

// The last token decides what a missing parent becomes: "-" or "0" can be the first item of a new
// list, so a list is made. Any other token, such as "2", would leave a gap in a list, so it
// becomes a key of a new object.
TEST(EffectEditOps, InsertCreatesAMissingListOnlyAtTheEndOrFront) {
  const char* start = R"({"stack":[{"opacity":1},{"strokes":[1,2]}],"a":[1,2]})";
  // An existing list of two accepts positions 0 to 2, where 2 appends. On an object, insert works
  // as set does and overwrites the key. The loose reading of "+01" as 1 holds for the last token,
  // not for the parent path.
  for (const OpCase& c : std::vector<OpCase>{
           {"append",
            {insert("/stack/1/strokes/-", 3)},
            R"({"stack":[{"opacity":1},{"strokes":[1,2,3]}],"a":[1,2]})"},
           {"missing list at end",
            {insert("/stack/0/strokes/-", 9)},
            R"({"stack":[{"opacity":1,"strokes":[9]},{"strokes":[1,2]}],"a":[1,2]})"},
           {"missing list at 0",
            {insert("/stack/0/strokes/0", 9)},
            R"({"stack":[{"opacity":1,"strokes":[9]},{"strokes":[1,2]}],"a":[1,2]})"},
           {"missing at 2 is an object",
            {insert("/stack/0/strokes/2", 9)},
            R"({"stack":[{"opacity":1,"strokes":{"2":9}},{"strokes":[1,2]}],"a":[1,2]})"},
           {"at n appends",
            {insert("/a/2", 3)},
            R"({"stack":[{"opacity":1},{"strokes":[1,2]}],"a":[1,2,3]})"},
           {"before the first",
            {insert("/a/0", 0)},
            R"({"stack":[{"opacity":1},{"strokes":[1,2]}],"a":[0,1,2]})"},
           {"plus and zeros",
            {insert("/a/+01", 9)},
            R"({"stack":[{"opacity":1},{"strokes":[1,2]}],"a":[1,9,2]})"},
           {"on an object sets",
            {insert("/stack/0/opacity", 0.5)},
            R"({"stack":[{"opacity":0.5},{"strokes":[1,2]}],"a":[1,2]})"},
           {"past n", {insert("/a/3", 3)}, nullptr, index_range(2, 3)},
           // A parent path reads list positions strictly: "01" finds nothing, and nothing is
           // made inside a list.
           {"padded parent",
            {insert("/stack/01/strokes/-", 3)},
            nullptr,
            invalid("nothing at `/stack/01`")},
       })
    run_case(c, start);
}

// A move takes the value out first and then inserts it, so the target position counts in the
// shortened list. From [1,2,3], moving item 0 to 2 leaves [2,3], where 2 is the end, and gives
// [2,3,1]. Position 3 is then past the end, with a maximum of 2.
TEST(EffectEditOps, RemoveAndMove) {
  const char* start = R"({"a":[1,2,3],"b":[],"o":{"k":1},"n":5})";
  // Remove needs something that exists: a missing key is "nothing at" the full path, a missing
  // parent is reported by the parent's path, and a list position past the last item is a range
  // error. The target of a move follows the insert rules, so "/c/0" creates a list.
  for (const OpCase& c : std::vector<OpCase>{
           {"key", {remove("/o/k")}, R"({"a":[1,2,3],"b":[],"o":{},"n":5})"},
           {"item", {remove("/a/1")}, R"({"a":[1,3],"b":[],"o":{"k":1},"n":5})"},
           {"missing key", {remove("/o/x")}, nullptr, invalid("nothing at `/o/x`")},
           {"past the end", {remove("/a/3")}, nullptr, index_range(2, 3)},
           {"end token", {remove("/a/-")}, nullptr, invalid("`-` isn't a list index")},
           {"missing parent", {remove("/q/x")}, nullptr, invalid("nothing at `/q`")},
           {"from a number", {remove("/n/x")}, nullptr, invalid("`/n` holds no items")},
           {"same place", {move("/a/1", "/a/1")}, R"({"a":[1,2,3],"b":[],"o":{"k":1},"n":5})"},
           {"first to last", {move("/a/0", "/a/2")}, R"({"a":[2,3,1],"b":[],"o":{"k":1},"n":5})"},
           {"past the end", {move("/a/0", "/a/3")}, nullptr, index_range(2, 3)},
           {"to another list", {move("/a/2", "/b/-")}, R"({"a":[1,2],"b":[3],"o":{"k":1},"n":5})"},
           {"into a new list",
            {move("/a/0", "/c/0")},
            R"({"a":[2,3],"b":[],"o":{"k":1},"n":5,"c":[1]})"},
           {"key to key", {move("/o/k", "/o/j")}, R"({"a":[1,2,3],"b":[],"o":{"j":1},"n":5})"},
           {"bad from", {move("a/0", "/a/1")}, nullptr, invalid("`a/0`: a path starts with /")},
       })
    run_case(c, start);
}

// The start document has both "a/b" and "a~1", keys that a wrong unescaping order would miss or
// mix up. Each case must change its own key and leave the other two alone. Errors quote the parent
// still escaped, as it was sent.
TEST(EffectEditOps, EscapedKeysAndTheEmptyKey) {
  for (const OpCase& c : std::vector<OpCase>{
           {"slash key", {set("/a~1b", 5)}, R"({"a/b":5,"a~1":2,"":0})"},
           {"tilde key", {set("/a~01", 6)}, R"({"a/b":1,"a~1":6,"":0})"},
           {"empty key", {set("/", 7)}, R"({"a/b":1,"a~1":2,"":7})"},
           {"escaped parent", {set("/a~1b/x", 1)}, nullptr, invalid("`/a~1b` holds no items")},
       })
    run_case(c, R"({"a/b":1,"a~1":2,"":0})");
}

// The list goes [1], [1,2], [2,1] after the move, [2,10] after the set and [10] after the remove.
// Starting from an empty object, the later paths exist only because of the earlier operations.
TEST(EffectEditOps, OpsSeeTheEffectOfEarlierOnes) {
  run_case({"sequence",
            {insert("/list/-", 1), insert("/list/-", 2), move("/list/1", "/list/0"),
             set("/list/1", 10), remove("/list/0")},
            R"({"list":[10]})"},
           "{}");
}

// The "op" text selects the kind of operation, and value can be any JSON, here an object holding a
// list.
TEST(EffectEditOps, ReadFromCommandJson) {
  auto read = qm_core::rec::from_text<std::vector<EffectEditOp>>(
      R"([{"op":"insert","path":"/a/-","value":{"x":[1]}},{"op":"move","from":"/a/0","path":"/b"}])");
  ASSERT_TRUE(read) << read.error().message;
  json doc = json::parse(R"({"a":[0]})");
  // The insert gives [0,{"x":[1]}], then the move takes the 0 out to "/b". The parent there is the
  // root object, which exists, so b becomes a plain key holding 0 and no list is made.
  for (const auto& o : *read) ASSERT_TRUE(logic::apply_effect_op(doc, o));
  EXPECT_EQ(doc, json::parse(R"({"a":[{"x":[1]}],"b":0})"));
}

}  // namespace logic_json_pointer_test
