/*
 * Keeps a record of the running, previous, skipped and downloaded versions as JSON in the data
 * folder, and brings it up to date when another version runs. Reading is all or nothing: the
 * helpers throw Bad on a wrong type, read_versions_text turns that into no result, and
 * load_versions into an empty record. merge_running touches no files; it takes a loaded record and
 * returns the changed one, which reaches the disk when a caller passes it to write_versions.
 */
#include "updates/versions.hpp"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "updates/semver.hpp"

namespace qm_desktop::updates {

namespace fs = std::filesystem;
using nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

ordered signed_json(const std::optional<Signed>& s) {
  if (!s) return nullptr;
  ordered o = ordered::object();
  o["url"] = s->url;
  o["signature"] = s->signature;
  return o;
}

// The ordered JSON type writes the keys in the order they are set here, instead of sorting them by
// name.
ordered kept_json(const std::optional<Kept>& k) {
  if (!k) return nullptr;
  ordered o = ordered::object();
  o["version"] = k->version;
  o["schema"] = k->schema;
  o["channel"] = k->channel;
  o["left_ms"] = k->left_ms;
  o["signed"] = signed_json(k->signed_package);
  o["knows_go_back"] = k->knows_go_back;
  return o;
}

// Thrown by the readers below for a value of the wrong type and caught in read_versions_text, so
// it doesn't leave this file.
struct Bad {};

// A missing key gives the fallback, while a present one of the wrong type, null included, throws
// Bad. For numbers, -1 and 1.5 are both refused.
template <class T>
T member_or(const json& object, const char* key, T empty) {
  auto it = object.find(key);
  if (it == object.end()) return empty;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) throw Bad{};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw Bad{};
  } else {
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
      throw Bad{};
  }
  try {
    return it->get<T>();
  } catch (const json::exception&) {
    throw Bad{};
  }
}

std::optional<Signed> read_signed(const json& j) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_object()) throw Bad{};
  return Signed{member_or<std::string>(j, "url", {}), member_or<std::string>(j, "signature", {})};
}

std::optional<Kept> read_kept(const json& j) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_object()) throw Bad{};
  Kept k;
  k.version = member_or<std::string>(j, "version", {});
  const auto schema = member_or<std::uint64_t>(j, "schema", 0);
  // Checked before the cast, which would otherwise turn 4294967296 into 0.
  if (schema > 0xffffffffull) throw Bad{};
  k.schema = static_cast<std::uint32_t>(schema);
  k.channel = member_or<std::string>(j, "channel", {});
  k.left_ms = member_or<std::uint64_t>(j, "left_ms", 0);
  if (auto it = j.find("signed"); it != j.end()) k.signed_package = read_signed(*it);
  k.knows_go_back = member_or<bool>(j, "knows_go_back", false);
  return k;
}

}  // namespace

// Refuses repeated keys, which the parser alone would accept. The stack holds one set of keys per
// open object, so {"a":1,"b":{"a":2}} passes and {"a":1,"a":2} doesn't.
std::optional<json> parse_strict_json(std::string_view text) {
  std::vector<std::set<std::string>> open;
  bool duplicate = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) open.emplace_back();
    if (event == json::parse_event_t::object_end && !open.empty()) open.pop_back();
    if (event == json::parse_event_t::key && !open.empty() &&
        !open.back().insert(parsed.get<std::string>()).second)
      duplicate = true;
    // Returning true keeps the value; the callback watches without filtering.
    return true;
  };
  json j = json::parse(text.begin(), text.end(), watch, false);
  if (j.is_discarded() || duplicate) return std::nullopt;
  return j;
}

std::string versions_text(const Versions& v) {
  ordered o = ordered::object();
  o["current"] = kept_json(v.current);
  o["previous"] = kept_json(v.previous);
  o["skipped"] = v.skipped ? ordered(*v.skipped) : ordered(nullptr);
  o["paused_auto_update"] = v.paused_auto_update;
  // A download is written as a two-element array, the version and then its signed address, and
  // read_versions_text expects that same shape.
  if (v.downloaded)
    o["downloaded"] = ordered::array({v.downloaded->first, signed_json(v.downloaded->second)});
  else
    o["downloaded"] = nullptr;
  return o.dump(2);
}

std::optional<Versions> read_versions_text(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& j = *parsed;
  try {
    Versions v;
    if (auto it = j.find("current"); it != j.end()) v.current = read_kept(*it);
    if (auto it = j.find("previous"); it != j.end()) v.previous = read_kept(*it);
    if (auto it = j.find("skipped"); it != j.end() && !it->is_null()) {
      if (!it->is_string()) return std::nullopt;
      v.skipped = it->get<std::string>();
    }
    v.paused_auto_update = member_or<bool>(j, "paused_auto_update", false);
    if (auto it = j.find("downloaded"); it != j.end() && !it->is_null()) {
      if (!it->is_array() || it->size() != 2 || !(*it)[0].is_string()) return std::nullopt;
      auto s = read_signed((*it)[1]);
      // A null is allowed for the signed part of a kept version, but a download without one makes
      // the whole record unreadable.
      if (!s) return std::nullopt;
      v.downloaded = std::pair{(*it)[0].get<std::string>(), std::move(*s)};
    }
    return v;
  } catch (const Bad&) {
    return std::nullopt;
  }
}

fs::path versions_file(const fs::path& data_folder) { return data_folder / "versions.json"; }

Versions load_versions(const fs::path& data_folder) {
  std::ifstream in(versions_file(data_folder), std::ios::binary);
  // A missing file and an unreadable record both end as an empty record, so callers can't tell a
  // first start from a damaged file.
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return read_versions_text(text.str()).value_or(Versions{});
}

std::expected<void, std::string> write_versions(const fs::path& data_folder, const Versions& v) {
  std::error_code ec;
  // An error here isn't looked at, because a folder that is still missing makes the write below
  // fail and be reported.
  fs::create_directories(data_folder, ec);
  const fs::path file = versions_file(data_folder);
  const fs::path temporary = data_folder / "versions.json.tmp";
  {
    // The text goes to a second file in the same folder, and the rename then replaces the old one
    // in a single step, so a failed write leaves the earlier record in place. The block closes the
    // stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << versions_text(v);
    out.flush();
    if (!out) return std::unexpected("couldn't write " + temporary.string());
  }
  fs::rename(temporary, file, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

Merged merge_running(Versions v, const std::string& running, const std::string& channel,
                     const std::optional<std::string>& seen, std::uint64_t now_ms) {
  Merged out;
  std::optional<Signed> running_signed;
  // Has to be read before the reset below. The signature is carried over only if the downloaded
  // version is the one now running.
  if (v.downloaded && v.downloaded->first == running) running_signed = v.downloaded->second;
  v.downloaded.reset();
  std::optional<Kept> current = std::move(v.current);
  v.current.reset();
  if (!current) {
    // With no current entry, an older version seen before becomes the previous one. Its last field
    // is false for a version below 2.0.82, such as 2.0.81, and true from 2.0.82 on.
    if (seen && is_newer_version(running, *seen))
      v.previous =
          Kept{*seen, k_schema, channel, now_ms, std::nullopt, !is_newer_version("2.0.82", *seen)};
    v.current = Kept::for_running(running, channel, k_schema, running_signed);
  } else if (current->version == running) {
    // Same version as last time: the channel and schema are refreshed, and the signed package
    // already on record stays.
    current->channel = channel;
    current->schema = k_schema;
    v.current = std::move(current);
  } else if (is_newer_version(running, current->version)) {
    // An upgrade: with 2.1.0 on record and 2.2.0 running, 2.1.0 becomes the previous version,
    // stamped with the time it was left.
    current->left_ms = now_ms;
    v.previous = std::move(current);
    v.current = Kept::for_running(running, channel, k_schema, running_signed);
    // A skip of a version newer than the running one still has a purpose, so it stays and so does
    // the pause. Otherwise both are cleared, and resume_auto_update tells the caller whether a
    // pause was lifted.
    if (!(v.skipped && is_newer_version(*v.skipped, running))) {
      v.skipped.reset();
      out.resume_auto_update = v.paused_auto_update;
      v.paused_auto_update = false;
    }
  } else {
    // Reached when the running version isn't newer than the recorded one, as after going back from
    // 2.2.0 to 2.1.0. The previous entry is used up here, and its signed package, if it is for the
    // running version, takes precedence over the downloaded one.
    std::optional<Kept> previous = std::move(v.previous);
    v.previous.reset();
    std::optional<Signed> s = running_signed;
    if (previous && previous->version == running && previous->signed_package)
      s = previous->signed_package;
    v.current = Kept::for_running(running, channel, k_schema, s);
    // The version that was left becomes the skipped one, so automatic checks don't offer it again
    // at once; a skip of something newer still is kept.
    if (!(v.skipped && is_newer_version(*v.skipped, current->version)))
      v.skipped = current->version;
  }
  out.versions = std::move(v);
  return out;
}

}  // namespace qm_desktop::updates
