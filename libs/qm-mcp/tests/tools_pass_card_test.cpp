// The pass card: its state file, the fresh pass, the shuffle, the edition number, the name's
// tidying, and the tools that read, change and render it.
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/mcp/tools/pass_card/pass_render.hpp"
#include "qm/mcp/tools/pass_card/pass_state.hpp"
#include "tools/pass_card/pass_tools.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_pass_card_test {

namespace fs = std::filesystem;
namespace kp = qm_mcp::kiv_pass;
using nlohmann::json;
using qm_engine::encode::testing::probe;
using qm_engine::encode::testing::read_bytes;
using qm_engine::encode::testing::run;
using qm_engine::encode::testing::scratch_dir;
using qm_engine::encode::testing::write_bytes;

// The numbers pin the generator bit for bit. Editions and fresh looks are both computed from it,
// so a change in the mixing would give an existing pass another edition number.
TEST(PassNumbers, SplitMix64MatchesThePublishedSequence) {
  // The first outputs of the reference generator seeded with 1234567; each call adds the
  // increment to the state before mixing, which `splitmix64` does for its argument.
  const std::uint64_t want[] = {6457827717110365317ULL, 3203168211198807973ULL,
                                9817491932198370423ULL, 4593380528125082431ULL,
                                16408922859458223821ULL};
  std::uint64_t state = 1234567;
  for (std::uint64_t w : want) {
    EXPECT_EQ(kp::splitmix64(state), w);
    // The state steps here by the same increment the function adds to its argument, so call n sees
    // 1234567 plus n - 1 increments. The unsigned sum wraps modulo 2^64, as the generator needs.
    state += 0x9E3779B97F4A7C15ULL;
  }
}

// The number is a remainder modulo 99999 plus 1: a remainder of 0 gives 1 and 99998 gives 99999,
// so 0 can't come out. The list includes both ends of the 64-bit range.
TEST(PassNumbers, EditionIsOneTo99999AndFollowsTheSeedOnly) {
  for (std::uint64_t seed : {0ULL, 1ULL, 17ULL, 0x4B49565F50415353ULL, ~0ULL, 123456789012345ULL}) {
    const std::uint32_t e = kp::edition_number(seed);
    EXPECT_GE(e, 1u);
    EXPECT_LE(e, 99999u);
    EXPECT_EQ(e, kp::edition_number(seed));
  }
  // The seed equal to the key mixes zero.
  EXPECT_EQ(kp::edition_number(0x4B49565F50415353ULL), kp::splitmix64(0) % 99999 + 1);
}

// A shuffle moves each value by a step that can't bring it back to where it was, so the
// inequalities hold for all bits and not just by luck.
TEST(PassNumbers, ShuffleMovesEveryPartOfTheCompositionButThePalette) {
  for (std::uint64_t bits : {0ULL, 1ULL, 42ULL, ~0ULL, 0xDEADBEEFULL}) {
    kp::PassLook look;
    // ink_flow isn't the palette a fresh pass gets, so a shuffle that put the palette back to that
    // one would show here.
    look.palette = kp::PassPalette::ink_flow;
    const kp::PassLook moved = kp::shuffle_look(look, bits);
    EXPECT_EQ(moved.palette, kp::PassPalette::ink_flow);
    // The seed moves by 1 to 9999 modulo 10000. From 17, a step of 1 gives 18 and a step of 9999
    // gives 10016, which wraps to 16; 17 itself is out of reach.
    EXPECT_NE(moved.seed, 17u);
    EXPECT_LT(moved.seed, 10000u);
    // The angle moves by whole degrees, so it stays a whole number. The bounds 65 and 345 are 281
    // possible values, the same range a fresh pass draws from.
    EXPECT_EQ(moved.angle, std::round(moved.angle));
    EXPECT_GE(moved.angle, 65.0f);
    EXPECT_LE(moved.angle, 345.0f);
    EXPECT_NE(moved.phase, 0.33f);
    EXPECT_GE(moved.phase, 0.0f);
    EXPECT_LT(moved.phase, 1.0f);
  }
  // A seed of 9999 moved by a multiple of 9999 wraps to 0.
  std::uint64_t bits = 0;
  while (kp::splitmix64(bits) % 9999 != 0) ++bits;
  // The bits found above leave a remainder of 0, which is the smallest step, 1. So 9999 + 1 =
  // 10000 comes round to 0, the one value just past the top of the range.
  kp::PassLook last;
  last.seed = 9999;
  EXPECT_EQ(kp::shuffle_look(last, bits).seed, 0u);
  // Angles wrap into 0–360 from either side.
  last.angle = -350;
  // Starting at -350, a step of 40 to 320 lands between -310 and -30, so the result is only in
  // range if a full turn is added to a negative sum.
  const float a = kp::shuffle_look(last, bits).angle;
  EXPECT_GE(a, 0.0f);
  EXPECT_LT(a, 361.0f);
}

TEST(PassNumbers, RandomBitsDifferBetweenCalls) { EXPECT_NE(kp::random_u64(), kp::random_u64()); }

// Tidying trims the ends, turns each run of white space into one space, drops other control
// characters and keeps at most 32 characters. When nothing is left the result is no name at all,
// not an empty string.
TEST(PassName, Tidying) {
  const std::string forty(40, 'a');
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"  Ada \t\n Lovelace  ", "Ada Lovelace"},
      {"Ada\tLovelace\u0085", "Ada Lovelace"},
      {" \x01\x1f \x7f\u009f ", std::nullopt},
      {"", std::nullopt},
      {forty, std::string(32, 'a')},
      // The 32nd kept character is a space: the name ends one earlier.
      {std::string(31, 'b') + " cdef", std::string(31, 'b')},
      // Characters, not bytes.
      {std::string(20, 'x') + "ééééééééééééééé", std::string(20, 'x') + "éééééééééééé"},
      {"Zoë\u2003Kim", "Zoë Kim"},  // an em space is white space too
  };
  // The limit counts code points: 20 x's leave room for 12 of the 15 é's, though each é takes two
  // bytes. A cut that counted bytes could also split a character and leave invalid UTF-8.
  for (const Case& c : cases) EXPECT_EQ(kp::clean_text(c.in), c.want) << c.in;
  // Unlike the tidying, this replaces character by character: each control becomes one space, and
  // runs and trailing spaces stay. U+0085 is two bytes in UTF-8 but still gives a single space.
  // The length 3 is passed because the literal starts with a NUL, which would otherwise end it at
  // once.
  const std::pair<std::string, std::string> controls[] = {
      {"a\tb\nc", "a b c"},
      {"a\u0085b", "a b"},         // next line is a C1 control
      {"a\u00a0b", "a\u00a0b"},    // a no-break space is kept
      {std::string("\x00\x1f\x7f", 3) + "\u009f" + "\u00a0", "    \u00a0"},
      {"Zoë \u2003", "Zoë \u2003"},
  };
  for (const auto& [in, want] : controls) {
    // The output starts with text in it to show that the function appends and doesn't clear what
    // the caller already has.
    std::string out = "kept:";
    kp::spaces_for_controls(in, out);
    EXPECT_EQ(out, "kept:" + want) << in;
  }
}

// ---- the state file ----

class PassFile : public ::testing::Test {
 protected:
  // Only the paths are set here. The data, cache and home folders are not created, so the tools
  // have to make what they need, and a test that writes the state file first must have its folder
  // in place.
  void SetUp() override {
    dir_ = scratch_dir();
    places_ = kp::Places{dir_ / "data", dir_ / "cache", dir_ / "home"};
  }
  fs::path file() const { return kp::state_file(places_.data); }
  // Runs a tool that must succeed. The outer optional is empty for a name that is no pass tool;
  // the inner result holds either the answer or the text of a refusal. After a refusal the test
  // has failed but goes on with a null json.
  json call(std::string_view name, json args = json::object()) {
    auto a = kp::call(name, args, places_);
    EXPECT_TRUE(a.has_value());
    EXPECT_TRUE(*a) << a->error();
    return *a ? tools_support::first_json(**a) : json();
  }
  // The counterpart of `call`: the tool must exist and must refuse, and its error text comes back.
  // The placeholder keeps a wrongly accepted call from looking like an empty message.
  std::string refused(std::string_view name, json args) {
    auto a = kp::call(name, args, places_);
    EXPECT_TRUE(a.has_value());
    EXPECT_FALSE(*a);
    return *a ? std::string("(not refused)") : a->error();
  }
  fs::path dir_;
  kp::Places places_;
};

// The whole text is compared, so key order, indentation and number format are all fixed.
TEST_F(PassFile, TheFileLayout) {
  kp::PassState s;
  // This is the largest 64-bit value. It has to be written and read as an unsigned integer; a
  // double holds only 53 bits of precision and would change the last digits.
  s.local_seed = 18446744073709551615ULL;
  // Floats must come out in their short form: 0.33 and 25. Widened to double first, 0.33f would
  // print as 0.33000001311302185.
  s.look = kp::PassLook{kp::PassPalette::dusk_drift, 9999, 25, 0.33f};
  s.name = "Zoë \"Z\"";
  s.issued_at = -86400;
  s.discovery_seen = true;
  EXPECT_EQ(kp::state_text(s),
            "{\n  \"local_seed\": 18446744073709551615,\n  \"look\": {\n    \"palette\": "
            "\"dusk_drift\",\n    \"seed\": 9999,\n    \"angle\": 25,\n    \"phase\": 0.33\n  },\n"
            "  \"name\": \"Zoë \\\"Z\\\"\",\n  \"issued_at\": -86400,\n  \"kiv_since\": null,\n"
            "  \"discovery_seen\": true\n}");
  // Read back, the same state; no name, no line; a since-moment as its number.
  EXPECT_EQ(kp::read_state_text(kp::state_text(s)), s);
  // The two optional fields differ in the file: a missing name leaves its line out, while a
  // missing `kiv_since` is written as null.
  s.name.reset();
  s.kiv_since = 1700000000;
  const std::string text = kp::state_text(s);
  EXPECT_EQ(text.find("\"name\""), std::string::npos);
  EXPECT_NE(text.find("\"kiv_since\": 1700000000,\n"), std::string::npos);
  EXPECT_EQ(kp::read_state_text(text), s);
}

TEST_F(PassFile, ReadingRules) {
  const std::string look = R"("look":{"palette":"ink_flow","seed":5,"angle":10.5,"phase":0.5})";
  // Reading is all or nothing: one required field missing, of the wrong type or out of range
  // rejects the text. Unknown keys are passed over, a null name or `kiv_since` counts as absent,
  // and palette names must match in case. A repeated key is rejected too, which a plain
  // nlohmann::json parse would let through.
  struct Case {
    std::string text;
    bool reads;
  } cases[] = {
      {"{\"local_seed\":7," + look + ",\"issued_at\":100}", true},
      {"{\"local_seed\":7," + look + ",\"issued_at\":100,\"name\":null,\"extra\":[1]}", true},
      {"{\"local_seed\":7," + look + ",\"issued_at\":100,\"kiv_since\":null}", true},
      {"{\"local_seed\":7," + look + "}", false},  // no issued_at
      {R"({"local_seed":7,"look":{"palette":"ink_flow","seed":5,"angle":1},"issued_at":1})", false},
      {R"({"local_seed":7,"look":{"palette":"Ink_Flow","seed":5,"angle":1,"phase":0},"issued_at":1})",
       false},
      {R"({"local_seed":7,"look":{"palette":"ink_flow","seed":-5,"angle":1,"phase":0},"issued_at":1})",
       false},
      {R"({"local_seed":7,"look":{"palette":"ink_flow","seed":5,"angle":"1","phase":0},"issued_at":1})",
       false},
      {"{\"local_seed\":-7," + look + ",\"issued_at\":100}", false},
      {"{\"local_seed\":7," + look + ",\"issued_at\":1.5}", false},
      {"{\"local_seed\":7," + look + ",\"issued_at\":100,\"name\":5}", false},
      {"{\"local_seed\":7," + look + ",\"issued_at\":100,\"discovery_seen\":1}", false},
      {"{\"local_seed\":7," + look + ",\"issued_at\":100,\"kiv_since\":\"x\"}", false},
      {"{\"local_seed\":7,\"local_seed\":8," + look + ",\"issued_at\":100}", false},  // twice
      {"{\"local_seed\":7," + look + ",\"issued_at\":100,\"name\":\"\xff\"}", false},
      {"[1]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto got = kp::read_state_text(c.text);
    EXPECT_EQ(got.has_value(), c.reads) << c.text;
  }
  const auto read = kp::read_state_text("{\"local_seed\":7," + look + ",\"issued_at\":100}");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->name);
  EXPECT_FALSE(read->discovery_seen);
  // 10.5 and 0.5 have exact binary forms, so the floats can be compared for equality.
  EXPECT_EQ(read->look, (kp::PassLook{kp::PassPalette::ink_flow, 5, 10.5f, 0.5f}));

  // A file that breaks a rule is replaced by a fresh pass.
  write_bytes(file(), cases[3].text);
  // The replacement must be saved as well as returned; otherwise each load would draw another
  // pass, with another edition number.
  const kp::PassState fresh = kp::load_state(places_.data);
  EXPECT_EQ(kp::read_state_text(read_bytes(file())), fresh);
}

// Only `local_seed` and the time are new in a fresh pass. Its look is worked out from the seed, so
// the test can compute the same look again from what was stored.
TEST_F(PassFile, AFreshPassFollowsFromItsSeedAndStays) {
  ASSERT_FALSE(fs::exists(file()));
  const kp::PassState made = kp::load_state(places_.data);
  ASSERT_TRUE(fs::exists(file()));
  // One hash feeds three draws, taken from its low bits, from bit 16 up and from bit 32 up. The
  // seed is rotated by 17 first, so the look doesn't hash the same input as the plain seed would
  // give.
  const std::uint64_t h = kp::splitmix64(std::rotl(made.local_seed, 17));
  EXPECT_EQ(made.look.palette, kp::PassPalette::midnight_halo);
  // This is 17 plus a step of 1 to 9999: a remainder of 0 gives 18, and 9998 gives 10016, which
  // wraps to 16.
  EXPECT_EQ(made.look.seed, (h % 9999 + 18) % 10000);
  EXPECT_EQ(made.look.angle, static_cast<float>((h >> 16) % 281 + 65));
  // The phase moves on from 0.33 by 0.2 to 0.8 and keeps the fraction: a draw of 600 gives 0.6 +
  // 0.53 = 1.13, so 0.13. The tolerance covers the step from double to float.
  EXPECT_NEAR(made.look.phase, std::fmod(static_cast<double>((h >> 32) % 601) / 1000 + 0.53, 1.0),
              1e-6);
  EXPECT_FALSE(made.name);
  EXPECT_FALSE(made.discovery_seen);
  EXPECT_NEAR(static_cast<double>(made.issued_at), static_cast<double>(std::time(nullptr)), 5);
  // The second load must read the saved file; a new draw would give another seed.
  EXPECT_EQ(kp::load_state(places_.data), made);
  // A save writes this neighbour first, and it must be gone once the save is done.
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
}

TEST_F(PassFile, GetAndSet) {
  // The arguments here are a string, not an object: the read tool takes no arguments and must not
  // fail on their type.
  const json first = call("kiv_pass_get", "ignored");
  EXPECT_EQ(first["edition_is"],
            "decorative: a hash of a random number made on this computer, not a license, order or "
            "device id");
  EXPECT_EQ(
      first["palettes"],
      json::parse(R"(["midnight_halo","orchid_flutes","dusk_drift","ink_flow","daylight_halo"])"));
  EXPECT_EQ(first["formats"],
            json::parse(R"({"square":[1080,1080],"wide":[1200,630],"story":[1080,1920]})"));
  EXPECT_TRUE(first["name"].is_null());
  EXPECT_EQ(call("kiv_pass_get"), first);
  const auto edition = first["edition"];
  const std::string original = read_bytes(file());

  // {} rewrites the file with the same pass: one written on one line comes back laid out.
  write_bytes(file(), json::parse(original).dump());
  // The bytes match the original only if every value survives the round trip, floats included, and
  // the layout comes from the writer rather than from the file that was read.
  EXPECT_EQ(call("kiv_pass_set"), first);
  EXPECT_EQ(read_bytes(file()), original);

  json got = call("kiv_pass_set",
                  {{"palette", "ink_flow"}, {"shuffle", true}, {"name", "  Ada \n Lovelace "}});
  EXPECT_EQ(got["look"]["palette"], "ink_flow");
  EXPECT_NE(got["look"]["seed"], first["look"]["seed"]);
  EXPECT_NE(got["look"]["angle"], first["look"]["angle"]);
  EXPECT_NE(got["look"]["phase"], first["look"]["phase"]);
  EXPECT_EQ(got["name"], "Ada Lovelace");
  const json look = got["look"];

  // Only the boolean true shuffles. Other values, truthy-looking ones like "yes" and 1 included,
  // count as not given and are no error.
  for (json shuffle : {json("yes"), json(1), json(false), json(nullptr)})
    EXPECT_EQ(call("kiv_pass_set", {{"shuffle", shuffle}})["look"], look) << shuffle;
  EXPECT_EQ(call("kiv_pass_set", {{"name", nullptr}, {"palette", nullptr}})["name"],
            "Ada Lovelace");
  // A name that isn't a string is ignored, so the stored one stays. A palette of the wrong type is
  // refused instead, as the next cases show.
  EXPECT_EQ(call("kiv_pass_set", {{"name", 5}})["name"], "Ada Lovelace");

  // Refused palettes change nothing, the name given beside them included.
  const std::string before = read_bytes(file());
  // The message shows the value as JSON, so a string keeps its quotes and a number has none.
  struct Refusal {
    json palette;
    std::string text;
  } refusals[] = {{"Ink_Flow", "unknown palette \"Ink_Flow\""},
                  {3, "unknown palette 3"},
                  {true, "unknown palette true"},
                  {json::array({"ink_flow"}), "unknown palette [\"ink_flow\"]"}};
  for (const Refusal& r : refusals) {
    // The palette has to be checked before anything is saved. The valid name beside it would
    // otherwise reach the file although the call was refused.
    EXPECT_EQ(refused("kiv_pass_set", {{"palette", r.palette}, {"name", "Other"}}), r.text);
    EXPECT_EQ(read_bytes(file()), before);
  }

  // A blank string is how a name is removed: it tidies to no name, while null means leave it as it
  // is.
  got = call("kiv_pass_set", {{"name", "   "}});
  EXPECT_TRUE(got["name"].is_null());
  EXPECT_EQ(read_bytes(file()).find("\"name\""), std::string::npos);
  // The edition hangs on `local_seed` alone, so a new palette, a shuffle and two changes of name
  // leave it the same.
  EXPECT_EQ(got["edition"], edition);
  // An unknown tool gives an empty optional, not an error text, so a caller can tell "not one of
  // these tools" from a refusal.
  EXPECT_FALSE(kp::call("kiv_pass_delete", json::object(), places_).has_value());
}

TEST_F(PassFile, TheDispatcherKeepsThePassInTheAppDataFolder) {
  qm_mcp_test::EnvGuard env({"XDG_DATA_HOME", "HOME"});
  ::setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  qm_mcp::MemoryHost host;  // no project: the pass needs none
  // This goes through the full dispatcher, which has to work out the places from the environment;
  // the other tests hand them in.
  const json got = qm_mcp::dispatch::call_tool(host, "kiv_pass_set", json{{"name", "Ada"}});
  ASSERT_FALSE(tools_support::is_error(got)) << got.dump();
  EXPECT_EQ(tools_support::first_json(got)["name"], "Ada");
  const auto saved =
      kp::read_state_text(read_bytes(dir_ / "xdg" / "app.quillmont" / "kiv-pass.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Ada");
  // A refusal reaches the client as a result marked as an error, with the same text the pass tool
  // gave.
  const json refused =
      qm_mcp::dispatch::call_tool(host, "kiv_pass_render", json{{"format", "mini"}});
  ASSERT_TRUE(tools_support::is_error(refused));
  EXPECT_EQ(tools_support::first_text(refused), "format must be square, wide or story");
}

// Each change rewrites the whole file, so fields that the tool doesn't touch survive only if they
// are loaded and written back.
TEST_F(PassFile, DiscoveryAndSinceAreCarriedThroughEverySave) {
  kp::PassState s = kp::load_state(places_.data);
  s.discovery_seen = true;
  s.kiv_since = 1234;
  ASSERT_TRUE(kp::save_state(places_.data, s));
  call("kiv_pass_set", {{"shuffle", true}});
  const auto after = kp::read_state_text(read_bytes(file()));
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->discovery_seen);
  EXPECT_EQ(after->kiv_since, 1234);
  EXPECT_EQ(after->local_seed, s.local_seed);
  EXPECT_EQ(after->issued_at, s.issued_at);
}

TEST_F(PassFile, ASaveThatFailsSaysWhyAndKeepsTheOldFile) {
  // The first read creates the state file, so there is an old one to keep.
  const json pass = call("kiv_pass_get");
  const std::string before = read_bytes(file());
  // The temporary file's place is taken by a folder, so it can't be written.
  fs::create_directories(file().string() + ".tmp");
  // With something inside it, the folder can't be removed as an empty one either, so the save has
  // no way round it.
  fs::create_directories(fs::path(file().string() + ".tmp") / "x");
  EXPECT_FALSE(refused("kiv_pass_set", {{"name", "New"}}).empty());
  EXPECT_EQ(read_bytes(file()), before);
}

// ---- rendering ----

TEST(PassRender, APillIsItsTextsWidthWithThePaddingOnBothSides) {
  const std::vector<std::string> tags = {"", "A", "ADMIT ONE", "A"};
  // The arguments after the texts are the text size and the padding on one side: 16 on each side
  // adds 32 to every width.
  const std::vector<float> padded = kp::pill_widths(tags, 20, 16);
  const std::vector<float> bare = kp::pill_widths(tags, 20, 0);
  const std::vector<float> twice = kp::pill_widths(tags, 40, 0);
  ASSERT_EQ(padded.size(), tags.size());
  ASSERT_EQ(bare.size(), tags.size());
  EXPECT_EQ(padded[0], 32.0f) << "an empty text is its padding";
  EXPECT_EQ(bare[0], 0.0f);
  for (std::size_t i = 0; i < tags.size(); ++i)
    EXPECT_NEAR(padded[i] - bare[i], 32.0f, 1e-4f) << tags[i];
  EXPECT_GT(bare[1], 0.0f);
  EXPECT_GT(bare[2], bare[1]);
  // "A" stands before and after a longer text; equal widths show that nothing is carried over from
  // one measurement to the next.
  EXPECT_EQ(bare[3], bare[1]) << "each text is measured alone";
  // Doubling the size need not double the width exactly, so the ratio may be off by 2 percent.
  EXPECT_NEAR(twice[2] / bare[2], 2.0f, 0.04f) << "the width follows the size";
  EXPECT_TRUE(kp::pill_widths({}, 20, 16).empty());
}

// The system's `date` is the reference. Times before 1970 need division that rounds down: -1 is 31
// December 1969, but -1 / 86400 truncates to day 0, which is 1 January 1970. 1800, 1900 and 2100
// are not leap years while 2000 is, and the last value is the final second of 9999.
TEST(PassRender, DateTextAgreesWithTheSystemsCalendar) {
  for (std::int64_t t : {1741305600LL,   // 7 March 2025
                         -86400LL,       // 31 December 1969
                         -1LL, 0LL, 951782400LL /* 29 February 2000 */, 946684799LL,
                         -2208988800LL /* 1 January 1900 */, -5364662400LL /* 1800 */,
                         4102444800LL /* 2100 */, 253402300799LL}) {
    const auto r = run({"date", "-u", "-d", "@" + std::to_string(t), "+%d · %m · %y"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // `date` ends its output with a newline, which is added here to the text compared.
    EXPECT_EQ(kp::date_text(t) + "\n", r.out) << t;
  }
  EXPECT_EQ(kp::date_text(1741305600), "07 · 03 · 25");
}

TEST_F(PassFile, TheIconIsWrittenWhenItsLengthIsWrong) {
  // The carried mark is a 512 × 512 RGBA PNG.
  const auto icon = kp::icon_path(places_.cache);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(*icon, places_.cache / "kiv-pass" / "icon.png");
  const json info = probe(*icon);
  const json* picture = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(picture) << info.dump();
  EXPECT_EQ((*picture)["codec_name"], "png");
  EXPECT_EQ((*picture)["width"], 512);
  EXPECT_EQ((*picture)["height"], 512);
  EXPECT_EQ((*picture)["pix_fmt"], "rgba");
  EXPECT_EQ(read_bytes(*icon), kp::carried_icon());

  // Same length, other bytes: left alone. Another length: written again.
  std::string same(kp::carried_icon().size(), 'x');
  write_bytes(*icon, same);
  ASSERT_TRUE(kp::icon_path(places_.cache));
  EXPECT_EQ(read_bytes(*icon), same);
  write_bytes(*icon, "short");
  ASSERT_TRUE(kp::icon_path(places_.cache));
  EXPECT_EQ(read_bytes(*icon), kp::carried_icon());

  // The file is looked for before anything is drawn, and the message gives only its name, not the
  // folder. An empty optional means the request is fine; 7680 is the widest size accepted.
  EXPECT_EQ(kp::check_still_request(places_.cache / "none" / "icon.png", 0, 5),
            "the app icon is missing: icon.png");
  EXPECT_EQ(kp::check_still_request(*icon, 0, 5), "unsupported size 0×5");
  EXPECT_EQ(kp::check_still_request(*icon, 7681, 1), "unsupported size 7681×1");
  EXPECT_EQ(kp::check_still_request(*icon, 7680, 1), std::nullopt);
}

// The format is checked by exact, case-sensitive match, and the ending must fit the kind: .png for
// a picture, .mp4 for a video. In the last two cases only the start of the message is fixed, up to
// the reason.
TEST_F(PassFile, RenderRefusalsWriteNothing) {
  const json pass = call("kiv_pass_get");
  struct Case {
    json args;
    std::string starts;
  } cases[] = {
      {json::object(), "format must be square, wide or story"},
      {{{"format", "Square"}}, "format must be square, wide or story"},
      {{{"format", "stage"}}, "format must be square, wide or story"},
      {{{"format", 1}}, "format must be square, wide or story"},
      {{{"format", "wide"}, {"path", "card.mp4"}},
       "can't write to card.mp4: the file must end in .png"},
      {{{"format", "wide"}, {"kind", "video"}, {"path", "card.png"}},
       "can't write to card.png: the file must end in .mp4"},
      {{{"format", "wide"}, {"path", ""}}, "can't write to : "},
      {{{"format", "wide"}, {"path", "../card.png"}}, "can't write to ../card.png: "},
  };
  for (const Case& c : cases) {
    const std::string text = refused("kiv_pass_render", c.args);
    EXPECT_TRUE(text.starts_with(c.starts)) << c.args.dump() << " -> " << text;
  }
  // Not even the output folders may appear, so the checks have to come before any folder is made.
  EXPECT_FALSE(fs::exists(places_.home / "Pictures"));
  EXPECT_FALSE(fs::exists(places_.home / "Videos"));
}

// Straight RGBA pixels of a picture, as ffmpeg decodes it.
std::string rgba_of(const fs::path& picture) {
  const auto r = run(
      {"ffmpeg", "-v", "error", "-i", picture.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

TEST_F(PassFile, RendersThePictureAndTheVideoWithTheEngine) {
  // The software Vulkan driver is chosen before the first render, so the test needs no graphics
  // card.
  qm_engine::gpu::testing::pin_lavapipe();
  // A pass made with one fixed look: a fresh pass draws its look at random, and some looks lay
  // a softer pattern under the measured part of the card than others.
  kp::PassState fixed;
  fixed.local_seed = 7;
  fixed.issued_at = 100;
  fixed.look = kp::PassLook{kp::PassPalette::dusk_drift, 5, 25, 0};
  // Nothing has saved a pass yet, so the data folder doesn't exist, and an ofstream doesn't create
  // folders.
  fs::create_directories(file().parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // next call reads the file.
  std::ofstream(file()) << kp::state_text(fixed);
  const json pass = call("kiv_pass_set", {{"name", "Ada"}});
  // The edition is a JSON number, so `dump` gives its bare digits without quotes.
  const std::string default_name = "Quillmont Kiv Pass " + pass["edition"].dump() + ".png";

  // {"kind": "VIDEO"} is no video: a picture in the pictures folder, under the pass's name.
  const json got = call("kiv_pass_render", {{"format", "wide"}, {"kind", "VIDEO"}});
  const fs::path picture = places_.home / "Pictures" / "Quillmont" / default_name;
  EXPECT_EQ(got["path"], picture.string());
  EXPECT_EQ(got["format"], "wide");
  EXPECT_EQ(got["kind"], "image");
  EXPECT_TRUE(got["ms"].is_number_unsigned());
  const json info = probe(picture);
  const json* image = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(image) << info.dump();
  EXPECT_EQ((*image)["codec_name"], "png");
  EXPECT_EQ((*image)["width"], 1200);
  EXPECT_EQ((*image)["height"], 630);
  // The card lies over the backdrop: inside its body the picture is darker than the backdrop's
  // brightest, and the white label is there.
  const std::string px = rgba_of(picture);
  // The size must be right before pixels are read: 1200 × 630 × 4 = 3,024,000 bytes, and `luma`
  // does no bounds check.
  ASSERT_EQ(px.size(), 1200u * 630 * 4);
  // Brightness on a scale of 0 to 255 with the Rec. 709 weights, which add up to 1; alpha is left
  // out.
  const auto luma = [&](int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(px.data()) +
                    (static_cast<std::size_t>(y) * 1200 + x) * 4;
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
  };
  // The start values are the wrong way round on purpose, so the first sample replaces both. The
  // area is the left 500 columns, read at every fifth pixel.
  double brightest = 0, darkest = 255;
  for (int y = 0; y < 630; y += 5)
    for (int x = 0; x < 500; x += 5) {
      brightest = std::max(brightest, luma(x, y));
      darkest = std::min(darkest, luma(x, y));
    }
  EXPECT_GT(brightest - darkest, 10) << "the backdrop shows no pattern";
  double white = 0;
  for (int y = 200; y < 420; ++y)
    for (int x = 560; x < 1000; ++x) white = std::max(white, luma(x, y));
  EXPECT_GT(white, 200) << "no white label on the card";

  // A second render replaces the first; a relative path goes under the pictures folder.
  const std::string first = read_bytes(picture);
  call("kiv_pass_render", {{"format", "wide"}});
  EXPECT_EQ(read_bytes(picture).size(), first.size());
  // The `cards` folder doesn't exist yet, so the render has to create it.
  const json nested = call("kiv_pass_render", {{"format", "square"}, {"path", "cards/mine.png"}});
  EXPECT_EQ(nested["path"],
            (places_.home / "Pictures" / "Quillmont" / "cards" / "mine.png").string());
  const json square_info = probe(nested["path"].get<std::string>());
  const json* square = qm_engine::encode::testing::stream_of(square_info, "video");
  ASSERT_TRUE(square);
  EXPECT_EQ((*square)["width"], 1080);
  EXPECT_EQ((*square)["height"], 1080);

  const json video = call("kiv_pass_render", {{"format", "story"}, {"kind", "video"}});
  const fs::path movie = places_.home / "Videos" / "Quillmont" /
                         ("Quillmont Kiv Pass " + pass["edition"].dump() + ".mp4");
  EXPECT_EQ(video["path"], movie.string());
  EXPECT_EQ(video["kind"], "video");
  const json minfo = probe(movie);
  const json* stream = qm_engine::encode::testing::stream_of(minfo, "video");
  ASSERT_TRUE(stream) << minfo.dump();
  EXPECT_EQ((*stream)["width"], 1080);
  EXPECT_EQ((*stream)["height"], 1920);
  // 180 frames in 6 seconds is 30 a second; the tolerance of 0.05 is one and a half frames.
  // ffprobe gives both the duration and `nb_frames` as strings.
  EXPECT_NEAR(std::stod(minfo["format"]["duration"].get<std::string>()), 6.0, 0.05);
  EXPECT_EQ((*stream)["nb_frames"], "180");
  // The card sways: a quarter of the loop in, the picture has moved; the card's still that the
  // video was made from is gone.
  const auto frame_at = [&](const char* at) {
    const auto r = run({"ffmpeg", "-v", "error", "-ss", at, "-i", movie.string(), "-frames:v", "1",
                        "-vf", "scale=108:192", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  };
  const std::string a = frame_at("0"), b = frame_at("1.5");
  ASSERT_EQ(a.size(), b.size());
  double moved = 0;
  // The bytes go through unsigned char because char may be signed: 200 would read as -56 and spoil
  // the difference. The sum divided by the pixel count is the mean change, which must be above 2
  // of 255 levels.
  for (std::size_t i = 0; i < a.size(); ++i)
    moved += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
  EXPECT_GT(moved / static_cast<double>(a.size()), 2.0);
  // The movie must be alone in its folder, so a leftover still or temporary file would fail here.
  EXPECT_EQ(qm_engine::encode::testing::folder_names(movie.parent_path()),
            std::vector<std::string>{movie.filename().string()});
  // ffprobe names this container by a comma-separated list of formats, so the text is searched and
  // not compared whole.
  EXPECT_NE(minfo["format"]["format_name"].get<std::string>().find("mp4"), std::string::npos);
}

}  // namespace tools_pass_card_test
