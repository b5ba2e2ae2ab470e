/*
 * Turns a JSON request for speech cleanup into a JSON list of proposed cuts. `read_request` checks
 * the input and builds a typed request, `cleanup_plan` finds the cuts, and `plan_speech_cleanup`
 * writes them out. The readers return an empty `Failure` on success and a message otherwise, and
 * the first message ends the reading. Nothing here changes the project.
 */
#include "qm/core/logic/speech_cleanup_plan.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "logic/speech_words.hpp"

namespace qm_core::logic {

namespace {

using nlohmann::json;
using Read = std::expected<CleanupRequest, std::string>;

// These names go into the output and differ from the request kinds: the request says `retakes` or
// `fillers`, a cut says `retake` or `filler`.
const char* kind_name(CutKind k) {
  switch (k) {
    case CutKind::dead_air:
      return "dead_air";
    case CutKind::retake:
      return "retake";
    case CutKind::filler:
      return "filler";
    case CutKind::repeat:
      return "repeat";
    case CutKind::maybe_filler:
      return "maybe_filler";
  }
  return "filler";
}

// A found value as reading errors describe it.
std::string unexpected(const json& v) {
  if (v.is_string()) return "string " + v.dump();
  if (v.is_boolean()) return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
  if (v.is_number_integer()) return "integer `" + v.dump() + "`";
  if (v.is_number_float()) return "floating point `" + v.dump() + "`";
  if (v.is_null()) return "null";
  if (v.is_array()) return "sequence";
  return "map";
}

std::string invalid_type(const json& v, std::string_view expected) {
  return "invalid type: " + unexpected(v) + ", expected " + std::string(expected);
}

using Failure = std::optional<std::string>;

Failure read_media_id(const json& v, std::optional<MediaId>& out) {
  // Null means the same as leaving the member out: no media is named.
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) return invalid_type(v, "a formatted UUID string");
  auto id = MediaId::parse(v.get<std::string>());
  if (!id) return "UUID parsing failed: " + id.error();
  out = *id;
  return std::nullopt;
}

Failure read_i64_time(const json& v, Time& out) {
  // nlohmann also reports unsigned numbers as integers, so values beyond the signed range, such as
  // 9223372036854775808, must be caught before the conversion below would wrap them. Negative
  // times pass.
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return "invalid value: integer `" + v.dump() + "`, expected i64";
  if (!v.is_number_integer()) return invalid_type(v, "i64");
  out = Time::from_us(v.get<std::int64_t>());
  return std::nullopt;
}

// A count held to what the planner takes.
Failure read_count(const json& v, std::uint32_t& out) {
  // The number has to be stored as unsigned, which is how nlohmann parses integers from zero up. A
  // parsed -1 is stored as signed and fails here, while 2.5 fails at the next test.
  if (v.is_number_integer() && !v.is_number_unsigned())
    return "invalid value: integer `" + v.dump() + "`, expected usize";
  if (!v.is_number_unsigned()) return invalid_type(v, "usize");
  // Larger counts are held at the 32-bit maximum; a plain cast would turn 4294967296 into 0.
  out = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
  return std::nullopt;
}

Failure read_words(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  for (const auto& w : v) {
    if (!w.is_string()) return invalid_type(w, "a string");
    out.push_back(w.get<std::string>());
  }
  return std::nullopt;
}

// Reads the member when present; unknown members are ignored.
template <class T, class Reader>
Failure member(const json& object, const char* key, T& out, Reader read) {
  // A missing key leaves `out` untouched, so defaults have to be set before the call.
  auto it = object.find(key);
  return it == object.end() ? std::nullopt : read(*it, out);
}

// The kind comes from the `kind` member of an object or from the first element of an array. It is
// settled before other members are read, so an unknown kind is reported ahead of a bad member.
Read read_request(const json& request) {
  if (!request.is_object() && !request.is_array())
    return std::unexpected(invalid_type(request, "internally tagged enum CleanupRequest"));
  const json* tag = nullptr;
  if (request.is_object()) {
    if (auto it = request.find("kind"); it != request.end()) tag = &*it;
  } else if (!request.empty()) {
    tag = &request[0];
  }
  if (!tag) return std::unexpected(std::string("missing field `kind`"));
  if (!tag->is_string()) return std::unexpected(invalid_type(*tag, "variant identifier"));
  const std::string kind = tag->get<std::string>();
  Failure f;
  if (kind == "dead_air" || kind == "retakes") {
    // Only `fillers` has an array form.
    if (request.is_array())
      return std::unexpected(
          std::string("invalid type: sequence, expected struct variant CleanupRequest::") +
          (kind == "dead_air" ? "DeadAir" : "Retakes"));
    std::optional<MediaId> media;
    if ((f = member(request, "media_id", media, read_media_id))) return std::unexpected(*f);
    if (kind == "dead_air") {
      DeadAirRequest r{media, {}};
      // Defaults for absent members: pauses above 0.7 s are cut, with 0.15 s kept beside the
      // words.
      r.options.min_gap = Time::from_us(700'000);
      r.options.keep = Time::from_us(150'000);
      if ((f = member(request, "min_gap", r.options.min_gap, read_i64_time)))
        return std::unexpected(*f);
      if ((f = member(request, "keep", r.options.keep, read_i64_time))) return std::unexpected(*f);
      return CleanupRequest{r};
    }
    RetakesRequest r{media, {}};
    // By default four words must match, with the restart sought inside a window of 25 words.
    r.options.match_words = 4;
    r.options.window = 25;
    if ((f = member(request, "match_words", r.options.match_words, read_count)))
      return std::unexpected(*f);
    if ((f = member(request, "window", r.options.window, read_count))) return std::unexpected(*f);
    return CleanupRequest{r};
  }
  if (kind == "fillers") {
    FillersRequest r;
    if (request.is_object()) {
      if ((f = member(request, "media_id", r.media_id, read_media_id))) return std::unexpected(*f);
      if ((f = member(request, "words", r.words, read_words))) return std::unexpected(*f);
    } else {
      // In the array form, position 1 is the media and position 2 the words. Either may be left
      // off the end, and elements after position 2 are ignored.
      if (request.size() > 1 && (f = read_media_id(request[1], r.media_id)))
        return std::unexpected(*f);
      if (request.size() > 2 && (f = read_words(request[2], r.words))) return std::unexpected(*f);
    }
    return CleanupRequest{r};
  }
  return std::unexpected("unknown variant `" + kind +
                         "`, expected one of `dead_air`, `retakes`, `fillers`");
}

}  // namespace

// Reading and planning errors both come back as a `SpeechCleanupFailure`, with no partial list.
std::expected<json, SpeechCleanupFailure> plan_speech_cleanup(
    const model::project::Project& project, const json& request) {
  auto read = read_request(request);
  if (!read) return std::unexpected(SpeechCleanupFailure{read.error()});
  auto plan = cleanup_plan(project, *read);
  if (!plan) return std::unexpected(SpeechCleanupFailure{plan.error()});
  // Made an array explicitly so that a plan without cuts gives `[]` and not null.
  json out = json::array();
  for (const CleanupCut& c : *plan) {
    json cut = {{"start", c.start.us}, {"end", c.end.us}, {"kind", kind_name(c.kind)}};
    // Empty strings are left out: a dead-air cut has neither `text` nor `word`, and a retake has
    // no `word`.
    if (!c.text.empty()) cut["text"] = c.text;
    if (!c.word.empty()) cut["word"] = c.word;
    cut["suggested"] = c.suggested;
    out.push_back(std::move(cut));
  }
  return out;
}

}  // namespace qm_core::logic
