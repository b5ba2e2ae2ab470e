/*
 * Keeps a pass (a random local seed, a look, an optional name, two times and a flag) in a JSON
 * file and makes a new one when none can be read. load_state goes through load_or_create, which
 * gives the file's text to read_state_text and, if that refuses it, draws a seed from random_u64,
 * derives a look with shuffle_look and writes both out. save_state and that first write share
 * write_state, which gets its text from state_text. The edition number is worked out from the seed
 * and never stored. The only state kept in memory between calls is random_u64's per-thread key.
 */
#include "qm/mcp/tools/pass_card/pass_state.hpp"

#include <sys/random.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::kiv_pass {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

// The enum's value is the index, so kPaletteNames must list the names in the enum's order.
std::string_view palette_name(PassPalette palette) {
  return kPaletteNames[static_cast<std::size_t>(palette)];
}

// The inverse of palette_name, by exact and case-sensitive match. Both the state file and the
// tools' `palette` argument are checked through it.
std::optional<PassPalette> palette_named(std::string_view name) {
  for (std::size_t i = 0; i < kPaletteNames.size(); ++i)
    if (kPaletteNames[i] == name) return static_cast<PassPalette>(i);
  return std::nullopt;
}

// Every step can be undone, so different inputs always give different outputs. The sums and
// products wrap at 64 bits, which unsigned arithmetic allows.
std::uint64_t splitmix64(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

namespace {

// A clock set before 1970 gives 0, so a new pass never gets a negative issue time.
std::int64_t unix_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

struct ThreadKey {
  std::uint64_t k0 = 0, k1 = 0;
  ThreadKey() {
    std::uint64_t words[2] = {0, 0};
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    // getrandom may hand over fewer bytes than asked for, so the loop goes on from where the last
    // call stopped until all 16 are filled.
    while (got < sizeof words) {
      const ssize_t n = ::getrandom(bytes + got, sizeof words - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    k0 = words[0];
    k1 = words[1];
  }
};

}  // namespace

std::uint64_t random_u64() {
  // One key per thread: it is drawn on the thread's first call, and no lock is needed afterwards.
  thread_local ThreadKey key;
  const std::uint64_t now = static_cast<std::uint64_t>(unix_seconds());
  // Keyed SipHash-1-3 of the time as one little-endian word.
  qm_core::text::SipHash13 h(key.k0, key.k1);
  unsigned char word[8];
  for (int i = 0; i < 8; ++i) word[i] = static_cast<unsigned char>(now >> (8 * i));
  h.write(word, sizeof word);
  const std::uint64_t out = h.finish();
  // The time changes only once a second, so the key moves on after each call; two calls within the
  // same second hash the same word under different keys.
  ++key.k0;
  return out;
}

// Moves seed, angle and phase on from the given look and keeps its palette. The result depends on
// `look` and `bits` alone, so the same pair gives the same look again.
PassLook shuffle_look(const PassLook& look, std::uint64_t bits) {
  const std::uint64_t h = splitmix64(bits);
  PassLook out = look;
  // The step is 1 to 9999, never a full 10000, so a seed below 10000 always changes: 9999 with the
  // smallest step gives 10000 % 10000 = 0.
  out.seed = static_cast<std::uint32_t>(((h % 9999) + look.seed + 1) % 10000);
  // The turn is 40 to 320 degrees, so the new angle lies at least 40 degrees from the old one in
  // either direction: 350 turned by 40 is 390, which wraps to 30. fmod keeps the sign of its
  // input, hence the correction for a negative angle.
  float angle = std::fmod(static_cast<float>((h >> 16) % 281 + 40) + look.angle, 360.0f);
  if (angle < 0) angle += 360.0f;
  out.angle = std::round(angle);
  // The same idea on a circle of length 1: the step is 0.2 to 0.8, so 0.9 moved by 0.3 wraps to
  // 0.2. Angle, phase and seed each read the hash at a different shift.
  float phase = std::fmod(static_cast<float>((h >> 32) % 601) / 1000.0f + 0.2f + look.phase, 1.0f);
  if (phase < 0) phase += 1.0f;
  out.phase = phase;
  return out;
}

std::uint32_t edition_number(std::uint64_t local_seed) {
  constexpr std::uint64_t kKiv = 0x4B49565F50415353ULL;  // "KIV_PASS"
  // The remainder is 0 to 99998, so editions run from 1 to 99999. Different seeds can share one.
  return static_cast<std::uint32_t>(splitmix64(local_seed ^ kKiv) % 99999 + 1);
}

// Appends to `out` without clearing it. The loop has no step of its own because utf8::next moves
// `at` past the character it reads. Replaced are U+0000 to U+001F and U+007F to U+009F.
void spaces_for_controls(std::string_view text, std::string& out) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = utf8::next(text, at);
    utf8::append(out, c <= 0x1F || (c >= 0x7F && c <= 0x9F) ? U' ' : c);
  }
}

// Controls become spaces before the split, so a tab or line break parts two words instead of
// vanishing between them: "Ada\tB" becomes "Ada B". Text with nothing but spaces and controls
// gives none, which apply_changes stores as no name.
std::optional<std::string> clean_text(std::string_view text) {
  std::string spaced;
  spaces_for_controls(text, spaced);
  std::string joined;
  for (std::string_view word : utf8::split_white_space(spaced)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  // The cut comes after the joining, so runs of spaces don't use up the 32 characters. It may fall
  // just behind a joining space, hence the second trim.
  const std::string_view kept = utf8::trim_white_space(utf8::first_chars(joined, 32));
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

// ---- the file ----

namespace {

std::string float_text(float v) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(v)) return "0";
  char buf[32];
  // to_chars gives the shortest text that reads back as the same float, whatever the locale: 0.3f
  // becomes 0.3, and 40.0f becomes plain 40, which float_of accepts as an integer.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Takes whole numbers from 0 to the 64-bit maximum; a fraction, a negative number or another type
// gives none.
std::optional<std::uint64_t> unsigned_of(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// The parser stores numbers without a minus sign as unsigned, so ordinary timestamps come through
// the second branch, which refuses those too large for a signed 64-bit value.
std::optional<std::int64_t> signed_of(const json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  return std::nullopt;
}

std::optional<float> float_of(const json& v) {
  if (!v.is_number()) return std::nullopt;
  return static_cast<float>(v.get<double>());
}

// Parses, refusing an object that names a member twice.
std::optional<json> parse_once(std::string_view text) {
  // One set of keys for each object still open, so a name may recur in different objects.
  // {"a":{"x":1},"b":{"x":2}} passes and {"a":1,"a":2} is refused, where the parser alone would
  // keep just one of the two values.
  std::vector<std::set<std::string>> seen;
  bool repeated = false;
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) seen.emplace_back();
    if (event == json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    if (event == json::parse_event_t::key && !seen.empty() &&
        !seen.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  // The false turns exceptions off: malformed text comes back as a discarded value instead.
  json value = json::parse(text.begin(), text.end(), cb, false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

}  // namespace

// Built by hand, which fixes the order of the members and lets float_text write the numbers. A
// missing name is left out while a missing kiv_since is written as null; read_state_text takes
// either form for both. `discovery_seen` is always written last, so the commas hold with or
// without a name.
std::string state_text(const PassState& s) {
  const auto str = [](std::string_view t) {
    // Bytes that aren't valid UTF-8 are replaced; dump would throw on them by default.
    return json(std::string(t)).dump(2, ' ', false, json::error_handler_t::replace);
  };
  std::string out = "{\n";
  out += "  \"local_seed\": " + std::to_string(s.local_seed) + ",\n";
  out += "  \"look\": {\n";
  out += "    \"palette\": " + str(palette_name(s.look.palette)) + ",\n";
  out += "    \"seed\": " + std::to_string(s.look.seed) + ",\n";
  out += "    \"angle\": " + float_text(s.look.angle) + ",\n";
  out += "    \"phase\": " + float_text(s.look.phase) + "\n";
  out += "  },\n";
  if (s.name) out += "  \"name\": " + str(*s.name) + ",\n";
  out += "  \"issued_at\": " + std::to_string(s.issued_at) + ",\n";
  out += "  \"kiv_since\": " + (s.kiv_since ? std::to_string(*s.kiv_since) : std::string("null")) +
         ",\n";
  out += "  \"discovery_seen\": " + std::string(s.discovery_seen ? "true" : "false") + "\n";
  out += "}";
  return out;
}

// All or nothing: one missing or mistyped required member refuses the whole text. local_seed,
// issued_at and the four members of `look` are required; name, kiv_since and discovery_seen may be
// absent. Unknown members are ignored.
std::optional<PassState> read_state_text(std::string_view text) {
  if (!utf8::valid(text)) return std::nullopt;
  auto value = parse_once(text);
  if (!value || !value->is_object()) return std::nullopt;
  const json& v = *value;
  PassState s;
  const auto seed = v.contains("local_seed") ? unsigned_of(v["local_seed"]) : std::nullopt;
  const auto issued = v.contains("issued_at") ? signed_of(v["issued_at"]) : std::nullopt;
  if (!seed || !issued || !v.contains("look") || !v["look"].is_object()) return std::nullopt;
  s.local_seed = *seed;
  s.issued_at = *issued;
  const json& look = v["look"];
  // Must come before the lookups below: `look` is const, and operator[] on a const object requires
  // the key to exist.
  for (const char* key : {"palette", "seed", "angle", "phase"})
    if (!look.contains(key)) return std::nullopt;
  if (!look["palette"].is_string()) return std::nullopt;
  const auto palette = palette_named(look["palette"].get<std::string>());
  const auto look_seed = unsigned_of(look["seed"]);
  const auto angle = float_of(look["angle"]);
  const auto phase = float_of(look["phase"]);
  if (!palette || !look_seed || *look_seed > UINT32_MAX || !angle || !phase) return std::nullopt;
  s.look = PassLook{*palette, static_cast<std::uint32_t>(*look_seed), *angle, *phase};
  if (auto it = v.find("name"); it != v.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    s.name = it->get<std::string>();
  }
  if (auto it = v.find("kiv_since"); it != v.end() && !it->is_null()) {
    const auto since = signed_of(*it);
    if (!since) return std::nullopt;
    s.kiv_since = *since;
  }
  if (auto it = v.find("discovery_seen"); it != v.end()) {
    if (!it->is_boolean()) return std::nullopt;
    s.discovery_seen = it->get<bool>();
  }
  return s;
}

// A missing file and one that read_state_text refuses end alike: a new pass is made and written in
// its place. The result of that write is ignored, so the caller gets a pass even when it couldn't
// be stored, and the next load then makes another.
PassState load_or_create(const fs::path& file) {
  {
    // The inner scope closes the file before write_state renames a new one over it.
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      if (auto state = read_state_text(text)) return *state;
    }
  }
  PassState fresh;
  fresh.local_seed = random_u64();
  fresh.issued_at = unix_seconds();
  // The first look comes from the same seed, with its bits rotated, and keeps the default palette.
  fresh.look = shuffle_look(PassLook{}, std::rotl(fresh.local_seed, 17));
  (void)write_state(file, fresh);
  return fresh;
}

// Writes a neighbouring file and renames it over the real one, so a write that fails part way
// leaves the old state as it was. The first step to fail returns its message.
std::expected<void, std::string> write_state(const fs::path& file, const PassState& state) {
  std::error_code ec;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  fs::path temporary = file;
  // kiv-pass.json becomes kiv-pass.json.tmp. It stays in the same folder because a rename can't
  // cross file systems.
  temporary.replace_extension("json.tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    out << state_text(state);
    // Flushed here so that a write error shows in the check below; the destructor would close the
    // file without reporting one.
    out.flush();
    if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  }
  fs::rename(temporary, file, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

fs::path state_file(const fs::path& data_folder) { return data_folder / "kiv-pass.json"; }

PassState load_state(const fs::path& data_folder) {
  return load_or_create(state_file(data_folder));
}

std::expected<void, std::string> save_state(const fs::path& data_folder, const PassState& state) {
  return write_state(state_file(data_folder), state);
}

}  // namespace qm_mcp::kiv_pass
