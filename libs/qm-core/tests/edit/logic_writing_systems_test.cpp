// Which font packs a text, a language or a project needs, which families are serif families
// and which weight of a pack face stands in for a requested one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/logic/writing_systems.hpp"
#include "qm/core/text/utf8.hpp"
#include "support/clip_fixtures.hpp"

namespace logic_writing_systems_test {

using namespace qm_core::logic::scripts;
using qm_test::clips::Clip;
using qm_test::clips::Project;
namespace mc = qm_core::model::clip;
using Kind = CharClass::Kind;

// Tests compare ids in order, so a failure prints pack names instead of addresses.
std::vector<std::string> ids_of(const std::vector<const ScriptPack*>& packs) {
  std::vector<std::string> out;
  for (const ScriptPack* p : packs) out.emplace_back(p->id);
  return out;
}

const ScriptPack& pack(std::string_view id) {
  const ScriptPack* p = pack_by_id(id);
  EXPECT_NE(p, nullptr) << id;
  // A missing id has already failed the test here; the first row only gives the reference
  // something valid to bind to.
  return p ? *p : SCRIPT_PACKS.front();
}

CharClass in_pack(std::string_view id) {
  // 99 is beyond the table, whose rows all fit in a 32-bit mask, so a misspelt id can't match a
  // real class by chance.
  return CharClass{Kind::Pack, static_cast<std::uint8_t>(pack_index(id).value_or(99))};
}

// These are the rules a new row must meet: a unique id of four lowercase letters, a sample
// character that leads back to this row alone, and two face names that no earlier or later row
// claims.
TEST(ScriptPacks, EveryRowIsFoundByItsIdAndItsSampleNeedsIt) {
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < SCRIPT_PACKS.size(); ++i) {
    const ScriptPack& p = SCRIPT_PACKS[i];
    SCOPED_TRACE(std::string(p.id));
    EXPECT_TRUE(seen.insert(p.id).second) << "ids are unique";
    ASSERT_EQ(p.id.size(), 4u);
    for (char c : p.id) EXPECT_TRUE(c >= 'a' && c <= 'z');
    EXPECT_EQ(pack_by_id(p.id), &p);
    EXPECT_EQ(pack_index(p.id), i);
    // The sample character, alone, asks for its own pack and no other.
    std::string sample;
    qm_core::text::utf8::append(sample, p.sample);
    EXPECT_EQ(ids_of(packs_for_text(sample)), std::vector<std::string>{std::string(p.id)});
    // Both faces name their own pack.
    EXPECT_EQ(pack_for_family(p.sans), (PackFace{&p, false}));
    // The flag in the result tells the serif face from the sans one.
    EXPECT_EQ(pack_for_family(p.serif), (PackFace{&p, true}));
  }
  // Pins single rows by index. A row's position is its bit in a mask and part of the key in a
  // needs map, so moving rows changes what those mean.
  EXPECT_EQ(SCRIPT_PACKS[18].serif, "Noto Naskh Arabic");
  EXPECT_EQ(SCRIPT_PACKS[12].serif_weights.min, 400);
  EXPECT_EQ(SCRIPT_PACKS[1].sans_bytes, 10540644u);
}

// Ids and face names are compared without folding case, trimming or matching prefixes: "Noto Sans"
// begins many pack faces but is none itself.
TEST(ScriptPacks, IdsMatchByteForByte) {
  for (std::string_view id : {"JPAN", "jpa", "jpann", "", "jpan ", "xxxx"}) {
    SCOPED_TRACE(std::string(id));
    EXPECT_EQ(pack_by_id(id), nullptr);
    EXPECT_EQ(pack_index(id), std::nullopt);
  }
  for (std::string_view family : {"noto sans jp", "Noto Sans", "Inter", ""}) {
    SCOPED_TRACE(std::string(family));
    EXPECT_EQ(pack_for_family(family), std::nullopt);
  }
}

// Most rows sit on the first or last character of a range, or just outside it. Kana, Hangul and
// Han have kinds of their own instead of a pack, because the pack for Han depends on the text
// around it. An empty class means that the character asks for no pack.
TEST(ClassifyChar, RangeEdges) {
  struct Case {
    char32_t c;
    CharClass want;
  };
  const Case cases[] = {
      {U'A', {}},
      {U'\u0416', {}},  // Cyrillic
      {U'\u3040', {Kind::Kana}},
      {U'\u30FF', {Kind::Kana}},
      {U'\u3100', {}},  // Bopomofo
      {U'\u31F0', {Kind::Kana}},
      {U'\uFF65', {}},
      {U'\uFF66', {Kind::Kana}},
      {U'\uFF9F', {Kind::Kana}},
      {U'\u1100', {Kind::Hangul}},
      {U'\u3130', {Kind::Hangul}},
      {U'\uA97F', {Kind::Hangul}},
      {U'\uAC00', {Kind::Hangul}},
      {U'\uD7FF', {Kind::Hangul}},
      {U'\u33FF', {}},
      {U'\u3400', {Kind::Han}},
      {U'\u4DBF', {Kind::Han}},
      {U'\u4DC0', {}},
      {U'\u9FFF', {Kind::Han}},
      {U'\uF900', {Kind::Han}},
      {U'\U00020000', {Kind::Han}},
      {U'\U0002FA1F', {Kind::Han}},
      {U'\U0002FA20', {}},
      {U'\u0E00', in_pack("thai")},
      {U'\u0E7F', in_pack("thai")},
      {U'\u0E80', in_pack("laoo")},
      {U'\u0EFF', in_pack("laoo")},
      {U'\u0F00', {}},  // Tibetan
      {U'\u19E0', in_pack("khmr")},
      {U'\u109F', in_pack("mymr")},
      {U'\uAA7F', in_pack("mymr")},
      {U'\u0900', in_pack("deva")},
      {U'\uA8FF', in_pack("deva")},
      {U'\u0980', in_pack("beng")},
      {U'\u09FF', in_pack("beng")},
      {U'\u0A00', in_pack("guru")},
      {U'\u0A80', in_pack("gujr")},
      {U'\u0B7F', in_pack("orya")},
      {U'\u0B80', in_pack("taml")},
      {U'\u0C00', in_pack("telu")},
      {U'\u0C80', in_pack("knda")},
      {U'\u0D00', in_pack("mlym")},
      {U'\u0DFF', in_pack("sinh")},
      {U'\u0600', in_pack("arab")},
      {U'\u0750', in_pack("arab")},
      {U'\u0780', {}},  // Thaana
      {U'\u08A0', in_pack("arab")},
      {U'\uFB50', in_pack("arab")},
      {U'\uFEFF', in_pack("arab")},
      {U'\u0590', in_pack("hebr")},
      {U'\uFB1D', in_pack("hebr")},
      {U'\uFB4F', in_pack("hebr")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(classify_char(c.c), c.want);
  }
}

// Kana makes the Han Japanese, even with Hangul present; Hangul without kana makes it Korean.
// Otherwise characters found in only one Chinese script are counted: "这个們" has two simplified
// against one traditional and gives hans. Text without such markers, like "你好", also gives hans.
// The packs come in table order, not in the order of the text, so the line that opens in Hebrew
// lists thai first. Bytes that aren't valid UTF-8 ask for nothing.
TEST(PacksForText, TheCjkChoiceAndTableOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> packs;
  };
  const Case cases[] = {
      {"こんにちは世界", {"jpan"}},
      {"你好", {"hans"}},
      {"這個", {"hant"}},
      {"这个們", {"hans"}},
      {"這个", {"hans"}},  // a tie
      {"한국어 漢字", {"kore"}},
      {"かな 한글 漢字", {"jpan", "kore"}},
      {"Hello", {}},
      {"Привет", {}},
      {"", {}},
      {"\xff\xfe", {}},
      {"שלום مرحبا สวัสดี Latin", {"thai", "arab", "hebr"}},
      {"नमस्ते 你好", {"hans", "deva"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ids_of(packs_for_text(c.text)), c.packs);
  }
}

// The tally only gathers evidence and packs_for_tally makes the choice, so texts can be added one
// after another before the Chinese pack is settled. Here 2 simplified to 1 traditional becomes 2
// to 3, and the answer turns to hant.
TEST(TallyText, CountsMarkersAndAddsUp) {
  ScriptTally t;
  tally_text(t, "这个們");
  EXPECT_EQ(t.traditional, 1u);
  EXPECT_EQ(t.simplified, 2u);
  EXPECT_TRUE(t.han);
  EXPECT_FALSE(t.kana);
  // A second text adds to the same tally: two more traditional markers now outweigh.
  tally_text(t, "說會 ไทย");
  EXPECT_EQ(t.traditional, 3u);
  EXPECT_EQ(ids_of(packs_for_tally(t)), (std::vector<std::string>{"hant", "thai"}));
  // The mask holds only packs that a character names directly. Han is kept apart as a flag and its
  // counts, so no Chinese bit is set.
  EXPECT_EQ(t.packs, 1u << *pack_index("thai"));
}

// Case doesn't matter. A family is serif when "serif" is one of its words and "sans" isn't, or
// when its whole name is a known one: "Georgia" counts, "Georgia Pro" doesn't. Noto Naskh Arabic
// is not a serif family by name, though the pack table uses it as the serif face for Arabic.
TEST(IsSerifFamily, NamesAndTheSerifWord) {
  struct Case {
    const char* family;
    bool serif;
  };
  const Case cases[] = {
      {"Noto Serif JP", true},  {"Roboto Serif", true},
      {"sans-serif", false},    {"Noto Naskh Arabic", false},
      {"GEORGIA", true},        {"times new roman", true},
      {"Times", true},          {"serif", true},
      {"PT Sans Serif", false}, {"Georgia Pro", false},
      {"Inter", false},         {"", false},
      {"New York", true},       {"Noto Sans JP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(is_serif_family(c.family), c.serif);
  }
}

// The first subtag decides, in either case and with "-" or "_" after it, and it must be a listed
// two-letter code: "jpn" finds nothing. For zh, the script Hant or a region of TW, HK or MO gives
// hant, and HK does so even beside Hans; the rest give hans.
TEST(PackForLanguage, PrimarySubtagAndChineseVariants) {
  struct Case {
    const char* tag;
    const char* pack;  // null: none
  };
  const Case cases[] = {
      {"ja", "jpan"},    {"ja-JP", "jpan"}, {"KO_kr", "kore"},  {"zh-Hant", "hant"},
      {"zh_TW", "hant"}, {"ZH-hk", "hant"}, {"zh-mo", "hant"},  {"zh-Hans-HK", "hant"},
      {"zh", "hans"},    {"zh-CN", "hans"}, {"zh-SG", "hans"},  {"th", "thai"},
      {"lo", "laoo"},    {"km", "khmr"},    {"my", "mymr"},     {"hi", "deva"},
      {"mr-IN", "deva"}, {"ne", "deva"},    {"bn", "beng"},     {"pa", "guru"},
      {"gu", "gujr"},    {"or", "orya"},    {"ta", "taml"},     {"te", "telu"},
      {"kn", "knda"},    {"ml", "mlym"},    {"si", "sinh"},     {"ar", "arab"},
      {"fa-IR", "arab"}, {"ur", "arab"},    {"ps", "arab"},     {"he", "hebr"},
      {"iw", "hebr"},    {"yi", "hebr"},    {"en", nullptr},    {"eng", nullptr},
      {"e", nullptr},    {"", nullptr},     {"pt-BR", nullptr}, {"-ja", nullptr},
      {"jpn", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const ScriptPack* want = c.pack ? &pack(c.pack) : nullptr;
    EXPECT_EQ(pack_for_language(c.tag), want);
  }
}

// The weight is first rounded to the nearest hundred, halves upward, and then held to the range of
// the face: 450 becomes 500, and 950 becomes 1000 and then 900. The range belongs to the face and
// not the pack, so 300 stays 300 in the sans face of orya but becomes 400 in its serif. For 65535,
// rounding by adding 50 in 16 bits would wrap to a small number and give the lightest weight.
TEST(FaceWeight, RoundsThenKeepsToTheFace) {
  struct Case {
    const char* pack;
    bool serif;
    std::uint16_t asked;
    std::uint16_t got;
  };
  const Case cases[] = {
      {"thai", false, 0, 100},     {"thai", false, 149, 100}, {"thai", false, 150, 200},
      {"thai", false, 450, 500},   {"thai", false, 950, 900}, {"thai", true, 1000, 900},
      {"thai", false, 65535, 900}, {"orya", true, 300, 400},  {"orya", true, 800, 700},
      {"orya", false, 300, 300},   {"jpan", true, 100, 200},  {"arab", true, 749, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pack) + " " + std::to_string(c.asked));
    EXPECT_EQ(face_weight(pack(c.pack), c.serif, c.asked), c.got);
  }
}

// The key is the row and whether the face is serif. The asked family only picks between the two
// faces: Inter or no family gives sans, Georgia gives serif. Weights are adjusted before they are
// stored, so 400 and 420 become one entry.
TEST(AddRunNeeds, OneListPerFaceEachWeightOnce) {
  NeedsMap needs;
  const std::size_t thai = *pack_index("thai"), arab = *pack_index("arab");
  add_run_needs(nullptr, needs, "สวัสดี", std::string_view("Inter"), 400);
  add_run_needs(nullptr, needs, "ไทย", std::string_view("Inter"), 420);
  add_run_needs(nullptr, needs, "ไทย", std::nullopt, 700);
  add_run_needs(nullptr, needs, "", std::string_view("Georgia"), 400);
  // With no project pack there is nothing to say which language the Han belongs to, so it adds no
  // need.
  add_run_needs(nullptr, needs, "漢字", std::nullopt, 400);  // Han without a project pack
  add_run_needs(nullptr, needs, "مرحبا ไทย", std::string_view("Georgia"), 300);
  const NeedsMap want = {
      {{thai, false}, {400, 700}},
      {{thai, true}, {300}},
      {{arab, true}, {400}},  // the Naskh face starts at 400
  };
  EXPECT_EQ(needs, want);

  NeedsMap han;
  // The pack passed in settles the Han, and kana in the same text doesn't overrule it as it does
  // in packs_for_text. The kana still asks for jpan, so both packs are needed.
  add_run_needs(&pack("hant"), han, "漢字 かな", std::nullopt, 500);
  EXPECT_EQ(han, (NeedsMap{{{*pack_index("jpan"), false}, {500}},
                           {{*pack_index("hant"), false}, {500}}}));
}

// ---- the needs of a project ----

Clip text_clip(int n, std::string text, std::optional<std::string> font = std::nullopt,
               std::uint16_t weight = 400, std::vector<mc::TextSpan> spans = {}) {
  Clip c = qm_test::clips::title(n, n, 1);
  mc::TextContent t;
  t.text = std::move(text);
  t.font = std::move(font);
  t.weight = weight;
  t.spans = std::move(spans);
  c.content = mc::ClipContent(std::move(t));
  return c;
}

mc::TextSpan span(std::string text, std::optional<std::string> font = std::nullopt,
                  std::optional<std::uint16_t> weight = std::nullopt) {
  mc::TextSpan s;
  s.text = std::move(text);
  s.font = std::move(font);
  s.weight = weight;
  return s;
}

// Holds the pack's id in place of the pointer, so that expected lists can be written out as
// literals and compared whole.
struct Need {
  std::string pack;
  bool serif;
  std::vector<std::uint16_t> weights;
  bool operator==(const Need&) const = default;
};

std::vector<Need> needs_of(const Project& p) {
  std::vector<Need> out;
  for (const FontNeed& n : project_font_needs(p))
    out.push_back({std::string(n.pack->id), n.serif, n.weights});
  return out;
}

// The whole project has to be read before any Han is resolved, because the kana that decides it
// may be in another clip.
TEST(ProjectFontNeeds, SpansFamiliesAndTheProjectPack) {
  // Kana anywhere makes the Han of every clip Japanese; spans replace the clip's own text.
  Project p = qm_test::clips::project({
      text_clip(1, "こんにちは", "Noto Serif JP", 700),
      text_clip(2, "ภาษาไทย is ignored", std::nullopt, 400,
                {span("漢字", std::nullopt, 300), span("สวัสดี", "Georgia")}),
      qm_test::clips::clip(3, qm_core::model::clip::TrackKind::Screen, 0, 1),
  });
  p.default_font = "Inter";
  // The Han span has no family and takes Inter from the project, which gives the sans face at 300.
  // The Thai span has no weight and takes the clip's 400. Had the clip's own text been read, a
  // sans thai entry would be here as well.
  EXPECT_EQ(needs_of(p), (std::vector<Need>{
                             {"jpan", false, {300}},
                             {"jpan", true, {700}},
                             {"thai", true, {400}},
                         }));

  // Han with Hangul and no kana is Korean; no family at all is the sans face; weight 0 is 100.
  Project korean = qm_test::clips::project(
      {text_clip(1, "漢字", std::nullopt, 0), text_clip(2, "한국", std::nullopt, 900)});
  korean.default_font.reset();
  EXPECT_EQ(needs_of(korean), (std::vector<Need>{{"kore", false, {100, 900}}}));

  // The markers of all clips together choose the Chinese pack; a tie is simplified.
  Project chinese =
      qm_test::clips::project({text_clip(1, "這個", "Noto Serif TC"), text_clip(2, "们")});
  // Two traditional markers in the first clip outweigh the one in the second, so even the
  // simplified text gets the hant pack. The clips differ in family, hence one entry for each face,
  // sans first.
  EXPECT_EQ(needs_of(chinese), (std::vector<Need>{{"hant", false, {400}}, {"hant", true, {400}}}));
  Project tie = qm_test::clips::project({text_clip(1, "這"), text_clip(2, "们")});
  EXPECT_EQ(needs_of(tie), (std::vector<Need>{{"hans", false, {400}}}));

  EXPECT_TRUE(needs_of(qm_test::clips::project({text_clip(1, "Latin only")})).empty());
}

// The result follows the keys: row first, then sans before serif. Weights come out ascending
// whatever order they went in, and a face with no weights keeps its entry.
TEST(ScriptFontNeeds, KeyOrderAndWeightsFromLightToHeavy) {
  const NeedsMap needs{{{18, false}, {700, 400, 100}}, {{0, true}, {400}}, {{0, false}, {}}};
  const auto got = script_font_needs(needs);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (FontNeed{&SCRIPT_PACKS[0], false, {}}));
  EXPECT_EQ(got[1], (FontNeed{&SCRIPT_PACKS[0], true, {400}}));
  EXPECT_EQ(got[2].pack->id, "arab");
  EXPECT_EQ(got[2].weights, (std::vector<std::uint16_t>{100, 400, 700}));
  EXPECT_TRUE(script_font_needs({}).empty());
}

// Bit i stands for row i, so bits 0 and 3 give jpan and kore.
TEST(ScriptPacks, AMaskListsItsRowsInTableOrder) {
  const auto packs = font_packs_in_mask((1u << 3) | 1u);
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0]->id, "jpan");
  EXPECT_EQ(packs[1]->id, "kore");
  EXPECT_TRUE(font_packs_in_mask(0).empty());
  // Bits beyond the last row are ignored, so a full mask lists the table once and doesn't read
  // past it.
  EXPECT_EQ(font_packs_in_mask(0xFFFFFFFFu).size(), SCRIPT_PACKS.size());
}

}  // namespace logic_writing_systems_test
