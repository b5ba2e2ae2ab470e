#include "passcard/pass_card.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

#include "qm/core/folders.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/pass_card/pass_render.hpp"

namespace qm_desktop::passcard {

using nlohmann::json;
namespace kp = qm_mcp::kiv_pass;

namespace {

constexpr std::array<std::string_view, 8> format_names = {"square", "wide",    "story", "stage",
                                                          "panel",  "paywall", "cover", "mini"};
constexpr std::array<Size, 8> sizes = {{{1080, 1080},
                                        {1200, 630},
                                        {1080, 1920},
                                        {880, 400},
                                        {726, 230},
                                        {880, 296},
                                        {880, 200},
                                        {240, 60}}};
struct Place {
  float cx, cy, cw, rotation;
};
constexpr std::array<Place, 8> places = {{{540, 500, 880, 6},
                                          {850, 300, 600, 5},
                                          {540, 820, 1240, 90},
                                          {440, 200, 520, 4},
                                          {363, 115, 360, 3},
                                          {655, 151, 354, 4},
                                          {730, 113, 202, 4},
                                          {120, 30, 240, 0}}};

std::size_t index_of(Format f) { return static_cast<std::size_t>(f); }

std::expected<std::string, std::string> text_field(const json& v, const char* name) {
  if (!v.is_string()) return std::unexpected(std::string("text.") + name + " must be text");
  return v.get<std::string>();
}

// The window's shapes are the card renderer's, in the same order.
kp::PassFormat drawn_format(Format f) { return static_cast<kp::PassFormat>(f); }

kp::PassText drawn_text(const Text& t) {
  return kp::PassText{t.brand, t.kiv,   t.member,    t.name,     t.edition_label, t.edition,
                      t.date,  t.admit, t.made_with, t.headline, t.tags,          t.url};
}

std::expected<void, std::string> write_whole(const std::filesystem::path& file,
                                             const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  const auto part = std::filesystem::path(file.string() + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return std::unexpected("couldn't write " + file.string());
  }
  std::filesystem::rename(part, file, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace

std::optional<Format> format_named(std::string_view name) {
  for (std::size_t i = 0; i < format_names.size(); ++i)
    if (format_names[i] == name) return static_cast<Format>(i);
  return std::nullopt;
}
std::string_view format_name(Format f) { return format_names[index_of(f)]; }
Size format_size(Format f) { return sizes[index_of(f)]; }
bool is_two_layer(Format f) {
  return f == Format::stage || f == Format::panel || f == Format::paywall || f == Format::cover;
}

Geometry card_geometry(Format f) {
  const Place p = places[index_of(f)];
  const Size s = format_size(f);
  const auto w = static_cast<float>(s.width), h = static_cast<float>(s.height);
  return Geometry{{p.cx / w, p.cy / h}, {p.cw / w, 0.46f * p.cw / h}, p.rotation};
}

json geometry_json(const Geometry& g) {
  json out = json::object();
  out["center"] = {g.center[0], g.center[1]};
  out["size"] = {g.size[0], g.size[1]};
  out["rotation_deg"] = g.rotation_deg;
  return out;
}

std::expected<Text, std::string> read_text(const json& value) {
  static constexpr std::array<const char*, 12> names = {
      "brand", "kiv",   "member",    "name",     "edition_label", "edition",
      "date",  "admit", "made_with", "headline", "tags",          "url"};
  json object = value;
  if (value.is_array()) {
    if (value.size() != names.size())
      return std::unexpected(std::string("text must have twelve values"));
    object = json::object();
    for (std::size_t i = 0; i < names.size(); ++i) object[names[i]] = value[i];
  }
  if (!object.is_object()) return std::unexpected(std::string("text must be an object"));
  Text t;
  for (const char* n : names) {
    if (std::string_view(n) == "name") continue;
    if (!object.contains(n)) return std::unexpected(std::string("text.") + n + " is required");
  }
  const auto field = [&](const char* n, std::string& into) -> std::optional<std::string> {
    auto v = text_field(object.at(n), n);
    if (!v) return v.error();
    into = std::move(*v);
    return std::nullopt;
  };
  for (auto [n, into] : {std::pair{"brand", &t.brand},
                         {"kiv", &t.kiv},
                         {"member", &t.member},
                         {"edition_label", &t.edition_label},
                         {"edition", &t.edition},
                         {"date", &t.date},
                         {"admit", &t.admit},
                         {"made_with", &t.made_with},
                         {"headline", &t.headline},
                         {"url", &t.url}})
    if (auto bad = field(n, *into)) return std::unexpected(std::move(*bad));
  if (const auto nm = object.find("name"); nm != object.end() && !nm->is_null()) {
    if (!nm->is_string()) return std::unexpected(std::string("text.name must be text"));
    t.name = kp::clean_text(nm->get<std::string>());
  }
  const json& tags = object.at("tags");
  if (!tags.is_array() || tags.size() != 3)
    return std::unexpected(std::string("text.tags must be three texts"));
  for (std::size_t i = 0; i < 3; ++i) {
    if (!tags[i].is_string()) return std::unexpected(std::string("text.tags must be three texts"));
    t.tags[i] = tags[i].get<std::string>();
  }
  return t;
}

json text_json(const Text& t) {
  json out = json::object();
  out["brand"] = t.brand;
  out["kiv"] = t.kiv;
  out["member"] = t.member;
  out["name"] = t.name ? json(*t.name) : json(nullptr);
  out["edition_label"] = t.edition_label;
  out["edition"] = t.edition;
  out["date"] = t.date;
  out["admit"] = t.admit;
  out["made_with"] = t.made_with;
  out["headline"] = t.headline;
  out["tags"] = t.tags;
  out["url"] = t.url;
  return out;
}

Text empty_text() { return Text{}; }

json look_json(const kp::PassLook& look) {
  json out = json::object();
  out["palette"] = kp::palette_name(look.palette);
  out["seed"] = look.seed;
  out["angle"] = look.angle;
  out["phase"] = look.phase;
  return out;
}

std::expected<std::optional<kp::PassPalette>, std::string> read_palette(const json* value) {
  if (!value || value->is_null()) return std::optional<kp::PassPalette>{};
  if (!value->is_string())
    return std::unexpected(std::string("palette must be the name of a palette"));
  const auto p = kp::palette_named(value->get<std::string>());
  if (!p) return std::unexpected("unknown palette " + value->get<std::string>());
  return std::optional<kp::PassPalette>(*p);
}

std::string cache_name(Format f, const kp::PassLook& look, const Text& text,
                       std::string_view kind) {
  const json key = json::array({format_name(f), look_json(look), text_json(text), kind});
  std::string bytes = key.dump();
  bytes.push_back(static_cast<char>(0xff));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(qm_core::text::sip_hash13(bytes)));
  return std::string(kind) + "-" + std::string(format_name(f)) + "-" + hex;
}

std::filesystem::path card_folder() { return qm_core::folders::cache_dir() / "kiv-pass"; }

std::expected<std::filesystem::path, std::string> resolve_card_file(
    const std::filesystem::path& path) {
  std::error_code ec;
  const auto file = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(std::string("That file isn't there any more."));
  const auto folder = std::filesystem::canonical(card_folder(), ec);
  if (ec) return std::unexpected(ec.message());
  if (!qm_mcp::grants::is_prefix(folder, file) || file == folder)
    return std::unexpected(std::string("Not a Kiv Pass file."));
  return file;
}

std::mutex& pass_lock() {
  static std::mutex lock;
  return lock;
}

records::PassInfo pass_info(const kp::PassState& state) {
  records::PassInfo out;
  out.discovery_seen = state.discovery_seen;
  out.edition = kp::edition_number(state.local_seed);
  out.issued_at = state.issued_at;
  out.look = {.angle = state.look.angle,
              .palette = std::string(kp::palette_name(state.look.palette)),
              .phase = state.look.phase,
              .seed = state.look.seed};
  out.name = state.name;
  out.palettes.assign(kp::kPaletteNames.begin(), kp::kPaletteNames.end());
  return out;
}

namespace {

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - since)
                                        .count());
}

// Draws a picture under the pass lock into `file` unless it is already there; whether it drew.
std::expected<bool, std::string> draw_once(
    const std::filesystem::path& file,
    const std::function<std::expected<std::vector<std::uint8_t>, std::string>()>& draw) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return false;
  std::expected<std::vector<std::uint8_t>, std::string> png;
  {
    std::lock_guard hold(pass_lock());
    png = draw();
  }
  if (!png) return std::unexpected(png.error());
  if (auto written = write_whole(file, *png); !written) return std::unexpected(written.error());
  return true;
}

}  // namespace

std::expected<records::PassRender, std::string> render_still(Format f, const kp::PassLook& look,
                                                             const Text& text) {
  const Size size = format_size(f);
  const auto began = std::chrono::steady_clock::now();
  records::PassRender out;
  bool drew = false;
  if (is_two_layer(f)) {
    // The backdrop follows the shape and look alone; one card picture serves every two-layer
    // shape and palette.
    const auto backdrop = card_folder() / (cache_name(f, look, empty_text(), "backdrop") + ".png");
    const kp::PassLook card_look{kp::PassPalette::midnight_halo, look.seed, 0, 0};
    const auto card = card_folder() / (cache_name(Format::stage, card_look, text, "card") + ".png");
    auto back = draw_once(backdrop, [&] { return kp::backdrop_png(drawn_format(f), look); });
    if (!back) return std::unexpected(back.error());
    std::error_code ec;
    if (!std::filesystem::exists(card, ec)) {
      const auto icon = kp::icon_path(qm_core::folders::cache_dir());
      if (!icon) return std::unexpected(icon.error());
      auto front =
          draw_once(card, [&] { return kp::card_png(card_look, drawn_text(text), *icon); });
      if (!front) return std::unexpected(front.error());
      drew = drew || *front;
    }
    drew = drew || *back;
    out.path = backdrop.string();
    out.card_path = card.string();
  } else {
    const auto file = card_folder() / (cache_name(f, look, text, "still") + ".png");
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      const auto icon = kp::icon_path(qm_core::folders::cache_dir());
      if (!icon) return std::unexpected(icon.error());
      auto drawn = draw_once(
          file, [&] { return kp::format_png(drawn_format(f), look, drawn_text(text), *icon); });
      if (!drawn) return std::unexpected(drawn.error());
      drew = *drawn;
    }
    out.path = file.string();
  }
  out.width = size.width;
  out.height = size.height;
  const Geometry g = card_geometry(f);
  out.geometry = {.center = {g.center[0], g.center[1]},
                  .rotation_deg = g.rotation_deg,
                  .size = {g.size[0], g.size[1]}};
  out.ms = drew ? elapsed_ms(began) : 0;
  return out;
}

std::expected<std::filesystem::path, std::string> render_video(
    Format f, const kp::PassLook& look, const Text& text, std::string_view kind,
    const qm_engine::export_::ExportControl& control) {
  const auto file = card_folder() / (cache_name(f, look, text, kind) + ".mp4");
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return file;
  const auto icon = kp::icon_path(qm_core::folders::cache_dir());
  if (!icon) return std::unexpected(icon.error());
  std::filesystem::create_directories(card_folder(), ec);
  if (ec) return std::unexpected(ec.message());
  auto part = file;
  part.replace_extension("part.mp4");
  std::lock_guard hold(pass_lock());
  // A two-layer shape's stage is its backdrop moving alone; every other video floats the card,
  // whose picture beside the part file goes once the video is made (nothing draws from it again).
  const auto made =
      kind == "stage-bg"
          ? kp::render_backdrop_video(drawn_format(f), look, part, control)
          : kp::render_card_video(drawn_format(f), look, drawn_text(text), *icon, part, control);
  if (!made) {
    std::filesystem::remove(part, ec);
    return std::unexpected(made.error());
  }
  std::filesystem::rename(part, file, ec);
  if (ec) return std::unexpected(ec.message());
  return file;
}

}  // namespace qm_desktop::passcard
