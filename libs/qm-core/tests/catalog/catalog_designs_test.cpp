// The layout catalogues' records: what each reader refuses and says, the defaults of absent keys,
// the array forms, and round trips of every record kind. Every reader here reads JSON text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/compare_layouts.hpp"
#include "qm/core/catalog/design_nodes.hpp"
#include "qm/core/catalog/gallery_styles.hpp"
#include "qm/core/catalog/widget_nodes.hpp"
#include "qm/core/rec/api.hpp"
#include "support/catalog_reads.hpp"

namespace catalog_designs_test {

namespace lo = qm_core::catalog::layouts;
namespace wd = qm_core::catalog::layouts::widget;
namespace rec = qm_core::rec;
using json = nlohmann::json;
using qm_test::read_ok;
using qm_test::text_error;

// Every one of the 41 positions of a scene node, at its absent value.
constexpr std::string_view kFullNode =
    R"(["box",1,1,null,0,null,null,null,null,null,"","","",0,0,null,0,null,"",0,0,null,null,null,)"
    R"(null,"",null,null,null,0,null,null,null,null,null,null,null,null,null,null,[]])";
// Ends before its closing brace so that a case can append more keys and then close it. It holds
// the four keys a box cannot do without: row, gap, pad and cross.
const std::string kBox = R"({"k":"b","row":true,"gap":0,"pad":[0,0,0,0],"cross":"c")";
// A complete board with the one key it needs; bg and grad may be left out.
const std::string kBoard = R"({"layers":[]})";
// A complete shape. Both boards are required, and in the array form vertical comes before
// horizontal.
const std::string kShape = R"({"vertical":{"layers":[]},"horizontal":{"layers":[]}})";
// A complete gallery board: layers, stacks and kind are all required, which is one key more than
// kBoard needs.
const std::string kWallBoard = R"({"layers":[],"stacks":[],"kind":"drift"})";
// Has neither brace, so a case supplies both and can add a key in between. The six keys here are
// the required ones; frame and pad are left out.
const std::string kStack = R"("kids":[0],"gap":1,"ah":"c","av":"s","box":[0,0,1,1],"al":"c")";

// ---- refusals: one table over every record ----

TEST(DesignReaders, BadInputsNameWhatWasExpected) {
  using Read = std::string (*)(std::string_view);
  // One row of the table. Every reader is reached through the same plain function type, which lets
  // rows for different record types sit in one array.
  struct Case {
    Read read;
    std::string text;
    // Compared whole, so the quotes, backticks and type names in the message are part of what the
    // readers must keep.
    std::string message;
  };
  // A widget node is read out of buffered content, because its tag may come after other keys. That
  // shows in the wording: a null for ls is called a unit value here, while a scene node's null is
  // called null, and an array that is too long gets a count (15 against 14) instead of trailing
  // characters.
  const Read node = &text_error<lo::WidgetNode>;
  // The down key is a u8: 256 is refused as a value out of range, while 1.0 is refused as a type,
  // since a float is not taken for an integer even when it is whole.
  const Read root = &text_error<lo::Root>;
  // Absent text is allowed but a null is not: a key with a plain default may be left out, yet once
  // present it must hold its own type.
  const Read wall_item = &text_error<lo::WallItem>;
  // When several required keys are absent, the first in the record's order is named, so an empty
  // object reports roots and not wall. Messages say Style both for this type and for the gallery's
  // WallStyle; only the reader in the row tells them apart.
  const Read style = &text_error<lo::WidgetStyle>;
  // Holds two positions, so a third element is refused even when it is null.
  const Read shapes = &text_error<lo::Shapes>;
  // A radius is a number or a list of numbers. Anything else gives one general message that
  // carries no inner cause, so a bad element inside a list reads the same as a string or an
  // object, and so does a bad r inside a scene node.
  const Read radius = &text_error<lo::Radius>;
  // Called Node in messages, as the tagged widget node is. The row for an overlong array inserts a
  // 42nd element just before the closing bracket of kFullNode; the reader takes its 41 and then
  // finds text left over.
  const Read scene = &text_error<lo::SceneNode>;
  // All five keys are required, and pad must have exactly four numbers.
  const Read flex = &text_error<lo::Flex>;
  // Only kind and wide are required. Of the others, title_size has a plain default and so refuses
  // null, whereas tall may be null.
  const Read design = &text_error<lo::Design>;
  const Read twin_layer = &text_error<lo::TwinLayer>;
  // An empty array reports length 2, not 0: bg and grad come first and may be missing, so the
  // first position that must be filled is the third, layers. One element gives the same 2.
  const Read twin_board = &text_error<lo::TwinBoard>;
  const Read shape = &text_error<lo::Shape>;
  // Needs both wide and tall, and a repeated key is refused even if its value is identical.
  const Read layout = &text_error<lo::Layout>;
  // The integer keys differ in width and each is probed just past an edge: glass is a u8 and
  // refuses 256, m is an i32 and refuses 2147483648, one above its largest value, and in is a u32
  // and refuses -1.
  const Read wall_layer = &text_error<lo::WallLayer>;
  // Kids are unsigned integers, so 1.0 is refused as a type. The box key is repeated with a short
  // list in one row, and the duplicate is reported before the length.
  const Read stack = &text_error<lo::WallStack>;
  // A failure inside a nested stack comes out with the stack's own message, with no path or index
  // in front of it.
  const Read wall_board = &text_error<lo::WallBoard>;
  // Unlike Shapes, both orientations are required here, and one board in an array is too short.
  const Read wall_style = &text_error<lo::WallStyle>;
  // The required keys of a text node without the closing brace, so rows can add a repeated wt or a
  // badly typed optional key.
  const std::string text_node = R"({"k":"t","tx":"LIVE","sz":12,"wt":700,"fn":"Inter")";
  // Every required key of a root except rot; closing it at once gives the missing field case, and
  // adding rot leaves room to test down.
  const std::string root_head =
      R"({"node":{"k":"i","w":1,"h":1,"r":0,"n":0},"x":0,"y":0,"w":1,"h":1)";
  // The three required keys of a scene node. Since w is already here, appending another w makes
  // the duplicate case.
  const std::string scene_head = R"({"k":"box","w":10,"h":20)";
  // Four of the five required keys; pad is left out on purpose, so closing the brace must report
  // it.
  const std::string flex_head = R"({"row":true,"gap":0,"align":"center","justify":"flex-start")";
  // Serves both TwinLayer and WallLayer, because the two share these five required keys.
  const std::string layer_head = R"({"k":"b","x":0,"y":0,"w":1,"h":1)";
  // The six required keys of a wall item. A layer manages without rot, but an item does not, which
  // is why a five-element array is too short for it.
  const std::string item_head = R"({"k":"t","x":0,"y":0,"w":1,"h":1,"rot":0)";
  // For arrays that are too short, the reported length is the index of the first required position
  // left empty. In a tagged node the tag is not counted: t, LIVE, 12, 700, Inter has five elements
  // but reports 4, because the colour at position 4 is missing. A colour may be null there, but it
  // cannot be left off.
  const Case cases[] = {
      // What a value that is neither object nor array gets.
      {node, R"("t")", "invalid type: string \"t\", expected internally tagged enum Node"},
      {root, "1", "invalid type: integer `1`, expected struct Root"},
      {wall_item, "true", "invalid type: boolean `true`, expected struct WallItem"},
      {style, R"("x")", "invalid type: string \"x\", expected struct Style"},
      {shapes, R"("x")", "invalid type: string \"x\", expected struct Shapes"},
      {scene, R"("x")", "invalid type: string \"x\", expected struct Node"},
      {flex, "2", "invalid type: integer `2`, expected struct Flex"},
      {design, R"("x")", "invalid type: string \"x\", expected struct Design"},
      {twin_layer, "null", "invalid type: null, expected struct Layer"},
      {twin_board, R"("x")", "invalid type: string \"x\", expected struct Board"},
      {shape, R"("x")", "invalid type: string \"x\", expected struct Shape"},
      {layout, R"("x")", "invalid type: string \"x\", expected struct Layout"},
      {wall_layer, "1.5", "invalid type: floating point `1.5`, expected struct Layer"},
      {stack, R"("x")", "invalid type: string \"x\", expected struct Stack"},
      {wall_board, R"("x")", "invalid type: string \"x\", expected struct Board"},
      {wall_style, R"("x")", "invalid type: string \"x\", expected struct Style"},

      // The tagged widget node.
      {node, "{}", "missing field `k`"},
      {node, "[]", "missing field `k`"},
      {node, R"({"k":"t","k":"t"})", "duplicate field `k`"},
      {node, R"({"k":"T"})",
       "unknown variant `T`, expected one of `t`, `ic`, `g`, `l`, `i`, `p`, `b`"},
      {node, R"({"k":"box"})",
       "unknown variant `box`, expected one of `t`, `ic`, `g`, `l`, `i`, `p`, `b`"},
      {node, R"({"k":6})", "invalid type: integer `6`, expected variant identifier"},
      {node, R"({"k":"b"})", "missing field `row`"},
      {node, R"({"k":"l","w":10,"h":10})", "missing field `kids`"},
      {node, R"({"k":"b","row":1,"gap":0,"pad":[0,0,0,0],"cross":"c"})",
       "invalid type: integer `1`, expected a boolean"},
      {node, text_node + R"(,"wt":700})", "duplicate field `wt`"},
      {node, R"({"k":"t","tx":"a","sz":12,"wt":700.5,"fn":"I"})",
       "invalid type: floating point `700.5`, expected u16"},
      {node, text_node + R"(,"it":true})", "invalid type: boolean `true`, expected u8"},
      {node, text_node + R"(,"ls":null})", "invalid type: unit value, expected f32"},
      {node, R"({"k":"b","row":true,"gap":0,"pad":[1,2,3],"cross":"c"})",
       "invalid length 3, expected an array of length 4"},
      {node, R"({"k":"p","w":1,"h":1,"d":"M0 0","vb":[0,0,14,14,1]})",
       "invalid length 5, expected 4 elements in sequence"},
      {node, kBox + R"(,"kids":[{"k":"q"}]})",
       "unknown variant `q`, expected one of `t`, `ic`, `g`, `l`, `i`, `p`, `b`"},
      {node, kBox + R"(,"kids":[{"k":7}]})",
       "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {node, R"(["t","LIVE",12,700,"Inter"])",
       "invalid length 4, expected struct variant Node::Text with 14 elements"},
      {node, R"(["t","LIVE",12,700,"Inter",null,null,0,0,null,null,null,null,0,0,1])",
       "invalid length 15, expected 14 elements in sequence"},
      {node, R"(["ic","x",1])",
       "invalid length 2, expected struct variant Node::Ic with 3 elements"},
      {node, R"(["g","audio_wave",1,1,1,"#fff"])",
       "invalid length 5, expected struct variant Node::Bars with 6 elements"},
      {node, R"(["l",1,1])",
       "invalid length 2, expected struct variant Node::Layered with 7 elements"},
      {node, R"(["i",1,1,1])",
       "invalid length 3, expected struct variant Node::Avatar with 4 elements"},
      {node, R"(["p",1,1,"M0 0"])",
       "invalid length 3, expected struct variant Node::Art with 8 elements"},
      {node, R"(["b",true,4,[0,0,0,0]])",
       "invalid length 3, expected struct variant Node::Box with 18 elements"},
      {node, R"({"k":"l","w":1,"h":1,"kids":[[1,2]]})",
       "invalid length 2, expected struct Placed with 3 elements"},
      {node,
       R"({"k":"l","w":1,"h":1,"kids":[{"x":1,"y":2,"n":{"k":"i","w":1,"h":1,"r":1,"n":-1}}]})",
       "invalid value: integer `-1`, expected u64"},
      {root, R"({"node":{"k":6},"x":0,"y":0,"w":1,"h":1,"rot":0})",
       "invalid type: integer `6`, expected variant identifier"},

      // Roots, wall items and widget scenes.
      {root, root_head + "}", "missing field `rot`"},
      {root, root_head + R"(,"rot":0,"down":1.0})",
       "invalid type: floating point `1.0`, expected u8"},
      {root, root_head + R"(,"rot":0,"down":256})", "invalid value: integer `256`, expected u8"},
      {root, R"([{"k":"i","w":1,"h":1,"r":0,"n":0},0,0,1,1])",
       "invalid length 5, expected struct Root with 7 elements"},
      {wall_item, item_head + R"(,"tx":null})", "invalid type: null, expected a string"},
      {wall_item, item_head + R"(,"wt":70000})", "invalid value: integer `70000`, expected u16"},
      {wall_item, R"(["t",0,0,1,1])",
       "invalid length 5, expected struct WallItem with 14 elements"},
      {style, R"({"wall":[]})", "missing field `roots`"},
      {style, "{}", "missing field `roots`"},
      {style, R"({"roots":[]})", "missing field `wall`"},
      {style, R"({"kind":null,"roots":[],"wall":[]})", "invalid type: null, expected a string"},
      {style, R"({"roots":[],"wall":[],"backdrop":256})",
       "invalid value: integer `256`, expected u8"},
      {style, R"({"roots":[],"wall":[],"backdrop":-1})",
       "invalid value: integer `-1`, expected u8"},
      {style, R"({"roots":[],"wall":[],"backdrop":1.0})",
       "invalid type: floating point `1.0`, expected u8"},
      {style, "[]", "invalid length 1, expected struct Style with 5 elements"},
      {style, R"(["rise",[],[],null,0,1])", "trailing characters"},
      {style, R"({"roots":{},"wall":[]})", "invalid type: map, expected a sequence"},
      {style, R"({"roots":[1],"wall":[]})", "invalid type: integer `1`, expected struct Root"},
      {style, R"({"roots":[],"wall":null})", "invalid type: null, expected a sequence"},
      {shapes, "[null,null,null]", "trailing characters"},

      // Radius and scene nodes.
      {radius, R"("12")", "data did not match any variant of untagged enum Radius"},
      {radius, "true", "data did not match any variant of untagged enum Radius"},
      {radius, R"({"r":1})", "data did not match any variant of untagged enum Radius"},
      {radius, R"([1,"2"])", "data did not match any variant of untagged enum Radius"},
      {scene, "{}", "missing field `k`"},
      {scene, R"({"k":"box"})", "missing field `w`"},
      {scene, R"({"k":"box","w":1})", "missing field `h`"},
      {scene, R"(["box",10])", "invalid length 2, expected struct Node with 41 elements"},
      {scene, "[]", "invalid length 0, expected struct Node with 41 elements"},
      {scene, std::string(kFullNode).insert(kFullNode.size() - 1, ",1"), "trailing characters"},
      {scene, scene_head + R"(,"sz":null})", "invalid type: null, expected f32"},
      {scene, scene_head + R"(,"wm":null})", "invalid type: null, expected a string"},
      {scene, scene_head + R"(,"abs":1.0})", "invalid type: floating point `1.0`, expected u8"},
      {scene, scene_head + R"(,"abs":256})", "invalid value: integer `256`, expected u8"},
      {scene, scene_head + R"(,"abs":-1})", "invalid value: integer `-1`, expected u8"},
      {scene, scene_head + R"(,"wt":70000})", "invalid value: integer `70000`, expected u16"},
      {scene, scene_head + R"(,"w":3})", "duplicate field `w`"},
      {scene, scene_head + R"(,"at":[1]})", "invalid length 1, expected an array of length 2"},
      {scene, scene_head + R"(,"at":[1,2,3]})", "trailing characters"},
      {scene, scene_head + R"(,"sh":[0,8,18]})", "invalid length 3, expected a tuple of size 4"},
      {scene, scene_head + R"(,"line":[1]})", "invalid length 1, expected a tuple of size 2"},
      {scene, scene_head + R"(,"grad":"linear"})",
       "invalid type: string \"linear\", expected a sequence"},
      {scene, scene_head + R"(,"side":{}})", "invalid type: map, expected a sequence"},
      {scene, scene_head + R"(,"r":"4"})",
       "data did not match any variant of untagged enum Radius"},
      {scene, scene_head + R"(,"kids":null})", "invalid type: null, expected a sequence"},
      {scene, scene_head + R"(,"kids":[{"k":"text","w":1}]})", "missing field `h`"},
      {flex, flex_head + "}", "missing field `pad`"},
      {flex, R"({"row":1,"gap":0,"pad":[0,0,0,0],"align":"c","justify":"s"})",
       "invalid type: integer `1`, expected a boolean"},
      {flex, R"({"row":true,"gap":0,"pad":[0,0,0],"align":"c","justify":"s"})",
       "invalid length 3, expected an array of length 4"},
      {flex, R"([true,0,[0,0,0,0],"center"])",
       "invalid length 4, expected struct Flex with 5 elements"},
      {design, R"({"kind":"scene"})", "missing field `wide`"},
      {design, R"({"wide":{"k":"box","w":1,"h":1}})", "missing field `kind`"},
      {design, R"(["scene"])", "invalid length 1, expected struct Design with 7 elements"},
      {design, R"({"kind":"element","wide":{"k":"box","w":1,"h":1},"title_size":null})",
       "invalid type: null, expected f32"},
      {design, R"({"kind":1,"wide":{"k":"box","w":1,"h":1}})",
       "invalid type: integer `1`, expected a string"},
      {design, R"({"kind":"element","wide":{"k":"box","w":1,"h":1},"accent":3})",
       "invalid type: integer `3`, expected a string"},

      // Compare layouts.
      {layout, "{}", "missing field `wide`"},
      {layout, R"({"tall":)" + kShape + "}", "missing field `wide`"},
      {layout, R"({"wide":)" + kShape + "}", "missing field `tall`"},
      {layout, R"({"wide":)" + kShape + R"(,"wide":)" + kShape + "}", "duplicate field `wide`"},
      {layout, "[" + kShape + "]", "invalid length 1, expected struct Layout with 2 elements"},
      {layout, "[]", "invalid length 0, expected struct Layout with 2 elements"},
      {layout, R"({"wide":null,"tall":null})", "invalid type: null, expected struct Shape"},
      {shape, "{}", "missing field `vertical`"},
      {shape, R"({"vertical":)" + kBoard + "}", "missing field `horizontal`"},
      {shape, "[" + kBoard + "]", "invalid length 1, expected struct Shape with 2 elements"},
      {shape, R"({"vertical":null,"horizontal":null})",
       "invalid type: null, expected struct Board"},
      {twin_board, R"({"bg":"#000000","title":{"x":[1]}})", "missing field `layers`"},
      {twin_board, "[]", "invalid length 2, expected struct Board with 3 elements"},
      {twin_board, R"(["#000000"])", "invalid length 2, expected struct Board with 3 elements"},
      {twin_board, R"({"layers":[],"grad":["#1C2130","#090A0F"]})",
       "invalid length 2, expected a tuple of size 3"},
      {twin_board, R"({"layers":[],"layers":[]})", "duplicate field `layers`"},
      {twin_board, R"({"layers":"x"})", "invalid type: string \"x\", expected a sequence"},
      {twin_board, R"({"layers":[1]})", "invalid type: integer `1`, expected struct Layer"},
      {twin_board, R"({"layers":[{"k":"b"}]})", "missing field `x`"},
      {twin_layer, R"(["b",1,2,3])", "invalid length 4, expected struct Layer with 18 elements"},
      {twin_layer, layer_head + R"(,"sh":["#000",1,2,3]})",
       "invalid length 4, expected a tuple of size 5"},
      {twin_layer, layer_head + R"(,"keep":"x"})", "invalid type: string \"x\", expected f32"},
      {twin_layer, layer_head + R"(,"k":"s"})", "duplicate field `k`"},
      {twin_layer, layer_head + R"(,"node":{"k":"z"}})",
       "unknown variant `z`, expected one of `t`, `ic`, `g`, `l`, `i`, `p`, `b`"},

      // Gallery walls.
      {wall_layer, R"(["b",1,2,3])", "invalid length 4, expected struct Layer with 38 elements"},
      {wall_layer, layer_head + R"(,"tx":null})", "invalid type: null, expected a string"},
      {wall_layer, layer_head + R"(,"glass":1.0})",
       "invalid type: floating point `1.0`, expected u8"},
      {wall_layer, layer_head + R"(,"glass":256})", "invalid value: integer `256`, expected u8"},
      {wall_layer, layer_head + R"(,"in":-1})", "invalid value: integer `-1`, expected u32"},
      {wall_layer, layer_head + R"(,"m":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {wall_layer, layer_head + R"(,"screen":1.5})",
       "invalid type: floating point `1.5`, expected usize"},
      {wall_layer, layer_head + R"(,"dev":-1})", "invalid value: integer `-1`, expected usize"},
      {wall_layer, layer_head + R"(,"g":["#fff","#000"]})",
       "invalid length 2, expected a tuple of size 3"},
      {wall_layer, layer_head + R"(,"vb":[0,0,24]})",
       "invalid length 3, expected an array of length 4"},
      {stack, "{" + kStack + R"(,"box":[1,2,3]})", "duplicate field `box`"},
      {stack, R"({"kids":[0],"gap":1,"ah":"c","av":"s","box":[0,0,1],"al":"c"})",
       "invalid length 3, expected an array of length 4"},
      {stack, R"({"kids":[1.0],"gap":1,"ah":"c","av":"s","box":[0,0,1,1],"al":"c"})",
       "invalid type: floating point `1.0`, expected usize"},
      {stack, R"([[0],1,"c","s",[0,0,1,1]])",
       "invalid length 5, expected struct Stack with 8 elements"},
      {stack, R"({"kids":[0],"gap":1,"ah":"c","av":"s","box":[0,0,1,1]})", "missing field `al`"},
      {wall_board, R"({"layers":[],"stacks":[]})", "missing field `kind`"},
      {wall_board, R"([[],[]])", "invalid length 2, expected struct Board with 3 elements"},
      {wall_board, R"({"layers":[],"stacks":[{"kids":[]}],"kind":"pop"})", "missing field `gap`"},
      {wall_style, R"({"h":)" + kWallBoard + "}", "missing field `v`"},
      {wall_style, R"({"h":)" + kWallBoard + R"(,"h":)" + kWallBoard + "}", "duplicate field `h`"},
      {wall_style, "[" + kWallBoard + "]",
       "invalid length 1, expected struct Style with 2 elements"},
  };
  // The checks do not stop at a mismatch, so one run reports every failing row; the text is
  // printed to tell which row it was.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.message) << c.text;
}

// ---- what reads ----

TEST(WidgetNodes, AbsentKeysArraysAndBufferedTags) {
  // The tag comes last but one of the known keys would already need it, so the reader has to hold
  // the fields back until it has seen k. The keys w and short do not belong to a text node and are
  // passed over.
  const auto text = read_ok<lo::WidgetNode>(
      R"({"tx":"LIVE","sz":12,"wt":700,"fn":"Inter","k":"t","w":4,"short":1})");
  // Only the four given fields are set, so the comparisons below also check that every other field
  // takes its default.
  wd::Text want;
  want.tx = "LIVE";
  want.sz = 12;
  want.wt = 700;
  want.fn = "Inter";
  EXPECT_EQ(text, lo::WidgetNode(want));
  // In array form the null fills the colour position, which must be present; the nine positions
  // after it are left off and take their defaults.
  EXPECT_EQ(read_ok<lo::WidgetNode>(R"(["t","LIVE",12,700,"Inter",null])"), lo::WidgetNode(want));
  // A null lh equals an absent one. This does not hold for every key: ls refuses null in the table
  // above.
  EXPECT_EQ(
      read_ok<lo::WidgetNode>(R"({"k":"t","tx":"LIVE","sz":12,"wt":700,"fn":"Inter","lh":null})"),
      lo::WidgetNode(want));

  // The op key is not one of a box's keys, so it is skipped and does not make the read fail.
  const auto box = read_ok<lo::WidgetNode>(kBox + R"(,"op":0.45})");
  // Stops the test here if the kind is wrong, since the std::get on the next line would throw.
  ASSERT_TRUE(std::holds_alternative<wd::Box>(box));
  EXPECT_TRUE(std::get<wd::Box>(box).kids.empty());
  // The pad is not set because its default equals the four zeros in the text. The array form gives
  // four of the 18 fields and leaves 14 to their defaults.
  wd::Box row_box;
  row_box.row = true;
  row_box.gap = 4;
  row_box.cross = "c";
  EXPECT_EQ(read_ok<lo::WidgetNode>(R"(["b",true,4,[0,0,0,0],"c"])"), lo::WidgetNode(row_box));

  // Kids arrive inside their parent's buffered content, where a tag may be a kind's number.
  const auto numbered = read_ok<lo::WidgetNode>(
      kBox +
      R"(,"kids":[{"k":6,"row":true,"gap":0,"pad":[0,0,0,0],"cross":"c"},{"k":0,"tx":"a","sz":1,"wt":400,"fn":"Inter"}]})");
  // Numbers follow the order in which the variants are listed in the messages, t, ic, g, l, i, p,
  // b, counted from 0: 6 is a box and 0 a text. At the top level the same 6 is refused, as the
  // table above shows.
  const auto& kids = std::get<wd::Box>(numbered).kids;
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<wd::Box>(kids[0]));
  EXPECT_TRUE(std::holds_alternative<wd::Text>(kids[1]));
}

// Takes the kinds t, l, p and b. For example, the array for l gives w 1, h 2, f #fff, r 3, bw 4,
// bc #000 and an empty kids, and writing it back must list k followed by those seven keys in that
// order. Moving a key in a kind's table therefore breaks this test as well as any stored array.
TEST(WidgetNodes, KeysAreKnownByTheirKindsTable) {
  // Each kind's positional array lands its values on its keys in the table's order; the object
  // written back lists the keys in that order.
  struct Case {
    std::string_view array;
    // Includes the tag, so a text node with 14 fields lists 15 keys and a box with 18 lists 19.
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {R"(["t","a",1,400,"I","#fff",2,3,1,4,"f",2,"cur",5,6])",
       {"k", "tx", "sz", "wt", "fn", "c", "lh", "ls", "it", "mw", "field", "lines", "time", "tw",
        "th"}},
      {R"(["l",1,2,"#fff",3,4,"#000",[]])", {"k", "w", "h", "f", "r", "bw", "bc", "kids"}},
      {R"(["p",1,2,"M0 0",[0,0,1,1],"#fff","#000",3,1])",
       {"k", "w", "h", "d", "vb", "fill", "stroke", "sw", "logo"}},
      {R"(["b",true,1,[0,0,0,0],"c",2,3,"#fff",4,"#000",5,1,"t",1,1,"time","p",6,[]])",
       {"k", "row", "gap", "pad", "cross", "w", "h", "f", "bw", "bc", "r", "sh", "side", "between",
        "live", "grow", "pct", "of", "kids"}},
  };
  for (const Case& c : cases) {
    const auto n = read_ok<lo::WidgetNode>(c.array);
    // Parsed into buffered content rather than nlohmann's json, whose default object sorts its
    // keys by name and would hide the order being checked.
    auto content = rec::parse_content(rec::to_text(n));
    ASSERT_TRUE(content.has_value());
    std::vector<std::string> keys;
    // Walks the map's pairs in the order they were written; the values do not matter here.
    for (const auto& [k, v] : std::get<rec::ContentMap>(content->v)) keys.push_back(k);
    EXPECT_EQ(keys, c.keys) << c.array;
    // The array form went in and the object form comes back, so this also shows that both forms
    // give an equal node.
    EXPECT_EQ(read_ok<lo::WidgetNode>(rec::to_text(n)), n) << c.array;
  }

  // Keys of another kind and keys that differ in letter case are skipped; an escaped key is the
  // plain key.
  const auto t = read_ok<lo::WidgetNode>(
      R"({"k":"t","\u0074x":"a","t":"x","TX":"y","kids":[1],"sz":1,"wt":400,"fn":"I","tw":2,"th":3})");
  EXPECT_EQ(std::get<wd::Text>(t).tx, "a");
  EXPECT_EQ(std::get<wd::Text>(t).tw, 2);
  EXPECT_EQ(std::get<wd::Text>(t).th, 3);
  // Here tx belongs to text nodes, and W and Kids differ in case from the box's own keys. Kids
  // holds a number, which would fail if it were read as a list of nodes.
  const auto b = read_ok<lo::WidgetNode>(kBox + R"(,"tx":"x","W":5,"Kids":[1],"w":7})");
  EXPECT_EQ(std::get<wd::Box>(b).w, 7.0f);
  const auto art =
      read_ok<lo::WidgetNode>(R"({"k":"p","w":1,"h":2,"d":"M0 0","vb":[0,0,1,1],"f":"#fff"})");
  // The fill of an art node has its own key, fill; f is a key of boxes and layered nodes and must
  // not leak into it.
  EXPECT_FALSE(std::get<wd::Art>(art).fill.has_value());
}

TEST(SceneNodes, RadiusGradientAndDefaults) {
  struct Case {
    std::string_view text;
    lo::Radius radius;
  };
  // Whole numbers, fractions and negatives are all taken as floats, and a list may have any length
  // from zero up. A list of one element is still expected as a list and is not folded into a plain
  // number.
  const Case radii[] = {
      {"12", lo::Radius(12.0f)},
      {"3.5", lo::Radius(3.5f)},
      {"-4", lo::Radius(-4.0f)},
      {"[18]", lo::Radius(std::vector<float>{18})},
      {"[2,2,8,8]", lo::Radius(std::vector<float>{2, 2, 8, 8})},
      {"[]", lo::Radius(std::vector<float>{})},
  };
  for (const Case& c : radii) EXPECT_EQ(read_ok<lo::Radius>(c.text), c.radius) << c.text;

  // The clip key leaves no trace: the result equals a node with only k, w and h set.
  const auto minimal = read_ok<lo::SceneNode>(R"({"k":"box","w":10,"h":20,"clip":1})");
  // Reused for four comparisons, with w and h changed to suit each text; the other fields stay at
  // their defaults throughout.
  lo::SceneNode want;
  want.k = "box";
  want.w = 10;
  want.h = 20;
  EXPECT_EQ(minimal, want);
  // Three of the 41 positions are given, and the 38 after them fall back to their defaults.
  EXPECT_EQ(read_ok<lo::SceneNode>(R"(["box",10,20])"), want);
  // kFullNode describes a 1 by 1 box, so the size is changed for this comparison and put back
  // after it.
  want.w = want.h = 1;
  EXPECT_EQ(read_ok<lo::SceneNode>(kFullNode), want);
  want.w = 10;
  want.h = 20;
  // For lh, flex and grad, null means the same as leaving the key out. Other keys, such as sz, wm
  // and kids, refuse null in the table above.
  EXPECT_EQ(
      read_ok<lo::SceneNode>(R"({"k":"box","w":10,"h":20,"lh":null,"flex":null,"grad":null})"),
      want);

  // The wrap key inside flex is not one of its five keys and is skipped, which shows that unknown
  // keys are passed over in nested records too.
  const auto rich = read_ok<lo::SceneNode>(
      R"({"k":"box","w":1,"h":1,"sh":[0,8,18,null],"side":[],"grad":["linear"],"kids":[],
          "flex":{"row":true,"gap":0,"pad":[0,0,0,0],"align":"center","justify":"flex-start","wrap":0}})");
  // The shadow always takes four positions. The colour may be null, but leaving it off is refused
  // with the message about a tuple of size 4.
  EXPECT_EQ(rich.sh, (lo::Shadow{0, 8, 18, std::nullopt}));
  EXPECT_EQ(rich.side, std::vector<float>{});
  // Checked before use, because reading through an empty optional is undefined.
  ASSERT_TRUE(rich.flex.has_value());
  EXPECT_TRUE(rich.flex->row);
  ASSERT_TRUE(rich.grad.has_value());
  EXPECT_EQ(rich.grad->size(), 1u);
  // The node keeps grad as a list of raw values, and gradient() interprets that list on request.
  // One element is enough to give a kind, and a node with no grad gives an empty result.
  EXPECT_EQ(rich.gradient()->kind, "linear");
  EXPECT_FALSE(minimal.gradient().has_value());
}

// A malformed gradient costs only the positions that are wrong; no error is raised. The refusal
// table shows the limit of this: in a scene node, grad itself must still be a list.
TEST(SceneNodes, GradientsReadByPositionAndNeverFail) {
  // Reads any JSON list first and interprets it second, so the type of an element cannot make the
  // first step fail.
  auto gradient = [](std::string_view text) {
    auto values = read_ok<std::vector<rec::JsonValue>>(text);
    return lo::SceneGradient::from_values(values);
  };
  // The first four positions are kind, angle, from and to.
  const auto linear = gradient(R"(["linear", 180, "#FFF3B0", "#FFB800"])");
  lo::SceneGradient want;
  want.kind = "linear";
  want.angle = 180;
  want.from = "#FFF3B0";
  want.to = "#FFB800";
  EXPECT_EQ(linear, want);
  // A word where the angle belongs leaves the angle at 0, and the kind is still read.
  const auto wide = gradient(R"(["radial", "wide", "#D5E1FF", "#2F6BFF"])");
  EXPECT_EQ(wide.angle, 0);
  EXPECT_EQ(wide.kind, "radial");
  // Uses all seven positions: after the colours come stops, center and radius. The null leaves to
  // empty without shifting the positions behind it.
  const auto full = gradient(
      R"(["radial", -90.5, "#FFFFFF12", null, [[0, "#FFFFFF12"], [0.5, "#FFFFFF33"]], [0.5, 0.25], [1, 2]])");
  EXPECT_EQ(full.angle, -90.5f);
  EXPECT_FALSE(full.to.has_value());
  EXPECT_EQ(full.stops,
            (std::vector<std::pair<float, std::string>>{{0, "#FFFFFF12"}, {0.5f, "#FFFFFF33"}}));
  EXPECT_EQ(full.center, (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(full.radius, (std::array<float, 2>{1, 2}));
  // Every position has the wrong type or shape: the only stop has a number for its colour, the
  // center has one number instead of two, and the radius is a string. The result must equal a
  // default gradient, so nothing half-read may stay behind.
  const auto bad = gradient(R"([1, "x", 3, 4, [[0, 1]], [1], "c"])");
  EXPECT_EQ(bad, lo::SceneGradient{});
  EXPECT_EQ(gradient("[]"), lo::SceneGradient{});
}

TEST(LayoutRecords, DefaultsAndArrayForms) {
  // The smallest design, used below as the expected value for its array form.
  const auto design = read_ok<lo::Design>(R"({"kind":"element","wide":{"k":"box","w":1,"h":1}})");
  EXPECT_FALSE(design.tall || design.title || design.accent || design.motion);
  EXPECT_EQ(design.title_size, 0);
  EXPECT_EQ(read_ok<lo::Design>(R"(["element",{"k":"box","w":1,"h":1}])"), design);
  // Forms may be mixed, here an array for wide inside an object. The null tall is accepted while
  // title_size must be a number.
  EXPECT_EQ(
      read_ok<lo::Design>(R"({"kind":"element","wide":["box",1,1],"tall":null,"title_size":24})")
          .title_size,
      24.0f);

  // Neither h nor v is required, so the empty object and the empty array both give a default
  // value.
  EXPECT_EQ(read_ok<lo::Shapes>("{}"), lo::Shapes{});
  EXPECT_EQ(read_ok<lo::Shapes>("[]"), lo::Shapes{});
  const auto h_only = read_ok<lo::Shapes>(R"({"kind":"rise","h":{"roots":[],"wall":[]}})");
  EXPECT_TRUE(h_only.h && !h_only.v);
  // In an array h comes first, so null is needed to skip it and reach v.
  const auto v_only = read_ok<lo::Shapes>(R"([null,{"roots":[],"wall":[],"bg":null}])");
  EXPECT_TRUE(!v_only.h && v_only.v);

  const auto style = read_ok<lo::WidgetStyle>(R"({"roots":[],"wall":[]})");
  EXPECT_EQ(style, lo::WidgetStyle{});
  // In array form kind comes before roots and wall, so it has to be filled to reach them, although
  // an object may leave it out.
  EXPECT_EQ(read_ok<lo::WidgetStyle>(R"(["",[],[]])"), style);

  EXPECT_EQ(read_ok<lo::TwinBoard>(R"({"layers":[],"bg":null})"), lo::TwinBoard{});
  // A gradient on a board is a fixed triple of two colours and an angle, with no leniency: two
  // elements are refused in the table above, unlike a scene node's list.
  EXPECT_EQ(read_ok<lo::TwinBoard>(R"({"layers":[],"grad":["#1C2130","#090A0F",135]})").grad,
            (lo::TwoColourGradient{"#1C2130", "#090A0F", 135.0f}));

  const auto twin = read_ok<lo::TwinLayer>(R"({"k":"b","x":1,"y":2,"w":3,"h":4})");
  // Five elements cover the required fields; the other 13 of the 18 take their defaults.
  EXPECT_EQ(read_ok<lo::TwinLayer>(R"(["b",1,2,3,4])"), twin);
  EXPECT_FALSE(twin.sh || twin.slot || twin.keep || twin.node || twin.hold);
  // The two positions after the required five are rot and then r.
  const auto placed = read_ok<lo::TwinLayer>(R"(["s",1,2,3,4,45,8])");
  EXPECT_EQ(placed.rot, 45);
  EXPECT_EQ(placed.r, 8);
  // The shadow sits at index 10, after rot, r, f, bw and bc, so those five must be filled in to
  // reach it: numbers take 0 and the colours take null.
  EXPECT_EQ(read_ok<lo::TwinLayer>(R"(["b",1,2,3,4,0,0,null,0,null,["#000",1,2,3,4]])").sh,
            (lo::LayerShadow{"#000", 1, 2, 3, 4}));

  // Six of the seven positions; down is last and defaults to 0.
  const auto root = read_ok<lo::Root>(R"([{"k":"i","w":1,"h":1,"r":0,"n":0},0,0,1,1,0])");
  EXPECT_EQ(root.down, 0);
  const auto item =
      read_ok<lo::WallItem>(R"({"k":"b","x":0,"y":0,"w":1,"h":1,"rot":0,"row":2,"wt":600})");
  // The row key in the text is unknown to a wall item and is skipped; tx was never given.
  EXPECT_EQ(item.tx, "");
  EXPECT_EQ(item.wt, 600);

  // The keys al, dir and inframe are not a wall layer's, and the comparison with the five-element
  // array below shows that they leave nothing behind.
  const auto wall = read_ok<lo::WallLayer>(
      R"({"k":"t","x":1,"y":2,"w":3,"h":4,"al":"c","dir":1,"inframe":[1],"m":-1})");
  // Opacity defaults to 1, not 0, so a layer that says nothing about op must not come back with
  // zero.
  EXPECT_EQ(wall.op, 1.0f);
  EXPECT_EQ(wall.m, -1);
  EXPECT_TRUE(wall.tx.empty() && wall.fn.empty());
  EXPECT_FALSE(wall.in || wall.screen || wall.dev || wall.g || wall.fill || wall.h2);
  // Not const, because the array ends before the position of m; m is set by hand to match the
  // object form above.
  auto five = read_ok<lo::WallLayer>(R"(["t",1,2,3,4])");
  five.m = -1;
  EXPECT_EQ(five, wall);
  EXPECT_FALSE(read_ok<lo::WallLayer>(R"({"k":"p","x":1,"y":2,"w":3,"h":4,"fill":null})").fill);

  // Six positions in the order kids, gap, ah, av, box, al; frame and pad follow and may be left
  // off.
  const auto stack = read_ok<lo::WallStack>(R"([[0,1],4,"c","e",[0,0,10,10],"s"])");
  EXPECT_FALSE(stack.frame || stack.pad);
  EXPECT_EQ(stack.kids, (std::vector<std::uint64_t>{0, 1}));
  // A stack may have no kids, and a null frame counts as absent.
  EXPECT_FALSE(read_ok<lo::WallStack>(R"([[],4,"c","e",[0,0,10,10],"s",null])").frame);
  // The keys slots, icons and screens are not part of the record and are skipped.
  EXPECT_EQ(read_ok<lo::WallBoard>(
                R"({"layers":[],"stacks":[],"kind":"pop","slots":3,"icons":0,"screens":1})")
                .kind,
            "pop");
  // The keys h and v may come in either order in an object.
  EXPECT_EQ(read_ok<lo::WallStyle>(R"({"v":)" + kWallBoard + R"(,"h":)" + kWallBoard + "}"),
            read_ok<lo::WallStyle>(R"({"h":)" + kWallBoard + R"(,"v":)" + kWallBoard + "}"));
}

// ---- lists ----

TEST(ListReaders, ListsLongerThanTheRoomMadeAheadReadWhole) {
  using Layers = std::vector<lo::WallLayer>;
  // A list's own reserve is exact: the readers bound how far ahead of the elements they make room.
  Layers layers;
  // Works through the type's operation table, the same erased interface a list reader can use
  // without knowing the element type.
  rec::ops<Layers>()->reserve(&layers, 1000);
  // The standard promises only a capacity of at least 1000; the equality relies on the library's
  // vector allocating just what was asked.
  EXPECT_EQ(layers.capacity(), 1000u);

  // A list longer than the readers' mebibyte bound still reads whole, from a tree as from
  // buffered content.
  const std::size_t n = 2 * ((std::size_t{1} << 20) / sizeof(lo::WallLayer)) + 3;
  // The count is twice the number of layers that fit in a mebibyte, plus 3. If a layer took 512
  // bytes, 2048 would fit and the list would have 4099, so it has to grow beyond any room made
  // ahead.
  json many = json::array();
  // Each x is its own index, so the last element shows that order was kept. The count cannot
  // exceed 2097155, well below 2^24, so a float holds every index exactly.
  for (std::size_t i = 0; i < n; ++i)
    many.push_back({{"k", "t"}, {"x", i}, {"y", 0}, {"w", 1}, {"h", 1}});
  auto from_tree = rec::from_tree<Layers>(many);
  ASSERT_TRUE(from_tree.has_value()) << from_tree.error().message;
  // Must hold before back() is called, which is undefined on an empty vector.
  ASSERT_EQ(from_tree->size(), n);
  EXPECT_EQ(from_tree->back().x, static_cast<float>(n - 1));
  // The same list goes through text into buffered content, which is the second route into the list
  // reader.
  auto content = rec::parse_content(many.dump());
  ASSERT_TRUE(content.has_value());
  // The content is moved in and must not be used again after this call.
  auto from_content = rec::from_content<Layers>(std::move(*content));
  ASSERT_TRUE(from_content.has_value());
  EXPECT_EQ(*from_content, *from_tree);

  // The first failing element fails the whole list, whatever the array claims.
  json bad = json::array({{{"k", "t"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}});
  // One good layer followed by 100,000 integers: reading must stop at index 1 and give an error
  // instead of a partial list.
  for (int i = 0; i < 100'000; ++i) bad.push_back(1);
  auto refused = rec::from_tree<Layers>(bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "invalid type: integer `1`, expected struct Layer");
  // An empty array makes no room at all, so no allocation is left behind.
  EXPECT_EQ(rec::from_tree<Layers>(json::array()).value().capacity(), 0u);
}

// ---- round trips: every record kind, written and read back ----

template <class T>
void expect_round_trip(std::string_view text) {
  // The value every later comparison uses. Text is not compared with text, so the input may use
  // array forms or nulls that the writer spells differently.
  const T value = read_ok<T>(text);
  // Compact and pretty output differ in layout only, and both have to read back to an equal value.
  for (const rec::Style s : {rec::Style::compact, rec::Style::pretty}) {
    const std::string written = rec::to_text(value, s);
    EXPECT_EQ(read_ok<T>(written), value) << written;
  }
  // The tree route has no text in between. If reading the tree fails, value_or supplies a default
  // T, which shows up as a mismatch as long as the text describes something other than a default
  // value; choose new inputs accordingly.
  EXPECT_EQ(rec::from_tree<T>(rec::to_tree(value)).value_or(T{}), value) << text;
}

TEST(LayoutRecords, EveryRecordKindSurvivesWritingAndReading) {
  // One tree with all seven widget kinds, reused below inside a root and a compare layer. The last
  // placed node is written as an array, so a mixed tree is covered too.
  const std::string all_nodes = R"({"k":"b","row":false,"gap":-4,"pad":[1,2,3,4],"cross":"e",
      "w":100,"f":"#0F1115","bc":"#FFFFFF59","r":12,"sh":1,"side":"l","between":1,"live":1,
      "grow":"pop","pct":"label_1","of":272,"kids":[
        {"k":"t","tx":"12:48 / 48:02","sz":14,"wt":600,"fn":"Inter","c":"#FFFFFF","lh":18,
         "ls":-0.5,"it":1,"mw":200,"field":"heading","lines":2,"time":"pair","tw":88.5,"th":17},
        {"k":"ic","name":"mic","size":16,"c":"#FFFFFF"},
        {"k":"g","gen":"audio_wave","w":120,"h":24,"n":0.167,"c":"#FFFFFF","a":"#2F6BFF"},
        {"k":"l","w":50,"h":50,"f":null,"r":25,"bw":2,"bc":"#000000","kids":[
          {"x":0,"y":0,"n":{"k":"i","w":40,"h":40,"r":20,"n":14}},
          {"x":50,"y":50,"n":["p",14,14,"M0 0L14 14",[0,0,14,14],null,"#FFF",1.5,1]}]}]})";
  expect_round_trip<lo::WidgetNode>(all_nodes);
  // Sets all five keys of the style, and the root carries the whole node tree, so a loss deep
  // inside it is caught here as well.
  expect_round_trip<lo::WidgetStyle>(R"({"kind":"wall","bg":"#101010","backdrop":1,
      "roots":[{"node":)" + all_nodes +
                                     R"(,"x":180,"y":320,"w":300,"h":120,"rot":-3,"down":1}],
      "wall":[{"k":"b","x":1,"y":2,"w":3,"h":4,"rot":5,"r":6,"f":"#fff","bc":"#000","bw":1,
               "tx":"hi","sz":12,"wt":600,"c":"#eee"}]})");
  // Null for bg and v must read back as absent, whether or not the writer prints them.
  expect_round_trip<lo::Shapes>(R"({"h":{"roots":[],"wall":[],"bg":null},"v":null})");

  // Uses all 18 keys of a layer, including a nested widget node.
  const std::string twin_layer = R"({"k":"n","x":320,"y":180,"w":200,"h":60,"rot":2,"r":8,
      "f":"#2F6BFF","bw":1,"bc":"#000","sh":["#000000",0.4,12,0,6],"slot":"before","keep":0.42,
      "part":"Handle","name":"arrow-right","c":"#FFF","node":)" +
                                 all_nodes + R"(,"hold":"cr"})";
  // The two boards of wide differ on purpose: one has a bg and a layer, the other a grad and no
  // layers. The tall shape is the bare minimum.
  expect_round_trip<lo::Layout>(R"({"wide":{"vertical":{"bg":"#0F1115","layers":[)" + twin_layer +
                                R"(]},"horizontal":{"grad":["#1C2130","#090A0F",135],"layers":[]}},
      "tall":)" + kShape + "}");

  // The wide node and its three kids together use all 41 scene keys, and the design uses all seven
  // of its own. When a key is added to either record, add it here too, or its writing goes
  // untested by this case.
  expect_round_trip<lo::Design>(R"({"kind":"scene","title":"#FFFFFF","title_size":48,
      "accent":"#2F6BFF","motion":"resize","tall":["box",360,640],
      "wide":{"k":"box","w":592,"h":333,"at":[0,0],"abs":1,"rot":-348,"op":0.5,"blur":3,"bb":2,
        "sh":[0,8,18,"#00000066"],"wm":"fixed","hm":"hug","f":"#000",
        "grad":["linear",-90,"#FFFFFF12","#FFFFFF12",[[0,"#FFFFFF12"],[1,"#FFFFFF33"]]],
        "r":[2,2,8,8],"line":[1,"#FFFFFF14"],"side":[0,1,1,0],"sidec":"#FFF","slot":"avatar",
        "flex":{"row":true,"gap":8,"pad":[8,12,8,12],"align":"center","justify":"space-between"},
        "kids":[
          {"k":"text","w":100,"h":20,"tx":"What should we build today?","sz":18,"wt":700,
           "c":"#FFFFFF66","ls":-1,"lh":22,"al":"left","it":0,"wrap":1,"font":"Anton",
           "field":"heading","nm":"heading","r":240},
          {"k":"icon","w":16,"h":16,"icon":"sparkles","c":"#FFF"},
          {"k":"path","w":16,"h":16,"d":"M0 119l113-119","vb":[0,0,256,256],"fill":null,
           "stroke":"#FFF","sw":38,"cap":"round","join":null}]}})");

  // The single layer sets all 38 of its keys and the stack all eight, while v is the smallest
  // board. As with the design above, a new key needs a value here to be covered.
  expect_round_trip<lo::WallStyle>(R"({"h":{"kind":"diamond","layers":[
      {"k":"p","x":1,"y":2,"w":3,"h":4,"rot":5,"op":0.5,"m":-1,"in":0,"screen":1,"dev":4,"r":6,
       "f":"#fff","g":["#2F6BFF","#000",45],"bw":1,"bc":"#000","sh":["#000",0.3,10,0,4],"glass":1,
       "slot":3,"diamond":1,"d":"M0 0","vb":[0,0,24,24],"fill":"#fff","stroke":"#000","sw":2,
       "icon":2,"lucide":"image","tx":"Hello","sz":24,"wt":800,"fn":"Anton","c":"#fff","lh":30,
       "ls":1,"it":1,"drop":1,"h2":60,"field":"heading"}],
      "stacks":[{"kids":[0],"gap":4,"ah":"c","av":"e","box":[0,0,640,360],"al":"c","frame":0,
                 "pad":[1,2,3,4]}]},
    "v":)" + kWallBoard + "}");
}

}  // namespace catalog_designs_test
