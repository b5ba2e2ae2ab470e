#include "qm/core/logic/speech_cleanup_plan.hpp"

#include <limits>

#include "logic/speech_words.hpp"

namespace qm_core::logic {

namespace {

using nlohmann::json;
using Read = std::expected<CleanupRequest, std::string>;

const char* kind_name(CutKind k) {
  switch (k) {
    case CutKind::dead_air: return "dead_air";
    case CutKind::retake: return "retake";
    case CutKind::filler: return "filler";
    case CutKind::repeat: return "repeat";
    case CutKind::maybe_filler: return "maybe_filler";
  }
  return "filler";
}

std::string type_of(const json& v) {
  if (v.is_string()) return "string " + v.dump();
  if (v.is_boolean()) return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
  if (v.is_number()) return "number " + v.dump();
  if (v.is_null()) return "null";
  if (v.is_array()) return "sequence";
  return "map";
}

std::string invalid(const json& v, const std::string& expected) {
  return "invalid type: " + type_of(v) + ", expected " + expected;
}

// Reads an optional field into `out`; the field's own error names it.
template <class T>
std::optional<std::string> field(const json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::optional<MediaId>>) {
    if (!it->is_string()) return invalid(*it, "a media id") + " at `" + key + "`";
    auto id = MediaId::parse(it->get<std::string>());
    if (!id) return "invalid media id at `" + std::string(key) + "`: " + id.error();
    out = *id;
  } else if constexpr (std::is_same_v<T, Time>) {
    if (!it->is_number_integer()) return invalid(*it, "i64 microseconds") + " at `" + key + "`";
    out = Time::from_us(it->get<std::int64_t>());
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return invalid(*it, "u32") + " at `" + key + "`";
    out = it->get<std::uint32_t>();
  } else {
    if (!it->is_array()) return invalid(*it, "a sequence of strings") + " at `" + key + "`";
    for (const auto& w : *it) {
      if (!w.is_string()) return invalid(w, "a string") + " at `" + key + "`";
      out.push_back(w.get<std::string>());
    }
  }
  return std::nullopt;
}

Read read_request(const json& request) {
  constexpr const char* what = "internally tagged enum CleanupRequest";
  if (!request.is_object()) return std::unexpected(invalid(request, what));
  auto tag = request.find("kind");
  if (tag == request.end()) return std::unexpected(std::string("missing field `kind` of ") + what);
  if (!tag->is_string()) return std::unexpected(invalid(*tag, what));
  const std::string kind = tag->get<std::string>();
  std::optional<std::string> error;
  const auto checked = [&](auto value) -> Read {
    if (error) return std::unexpected(*error);
    return value;
  };
  if (kind == "dead_air") {
    DeadAirRequest r;
    if (!error) error = field(request, "media_id", r.media_id);
    if (!error) error = field(request, "min_gap", r.options.min_gap);
    if (!error) error = field(request, "keep", r.options.keep);
    return checked(CleanupRequest{r});
  }
  if (kind == "retakes") {
    RetakesRequest r;
    if (!error) error = field(request, "media_id", r.media_id);
    if (!error) error = field(request, "match_words", r.options.match_words);
    if (!error) error = field(request, "window", r.options.window);
    return checked(CleanupRequest{r});
  }
  if (kind == "fillers") {
    FillersRequest r;
    if (!error) error = field(request, "media_id", r.media_id);
    if (!error) error = field(request, "words", r.words);
    return checked(CleanupRequest{r});
  }
  return std::unexpected("unknown variant `" + kind + "`, expected one of `dead_air`, `retakes`, `fillers` in " +
                         what);
}

}  // namespace

std::expected<json, SpeechCleanupFailure> plan_speech_cleanup(const model::project::Project& project,
                                                              const json& request) {
  auto read = read_request(request);
  if (!read) return std::unexpected(SpeechCleanupFailure{read.error()});
  auto plan = cleanup_plan(project, *read);
  if (!plan) return std::unexpected(SpeechCleanupFailure{plan.error()});
  json out = json::array();
  for (const CleanupCut& c : *plan) {
    json cut = {{"start", c.start.us}, {"end", c.end.us}, {"kind", kind_name(c.kind)}};
    if (!c.text.empty()) cut["text"] = c.text;
    if (!c.word.empty()) cut["word"] = c.word;
    cut["suggested"] = c.suggested;
    out.push_back(std::move(cut));
  }
  return out;
}

}  // namespace qm_core::logic
