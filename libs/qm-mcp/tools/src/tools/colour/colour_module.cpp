// The colour module's routing and the lookups, measuring and picture steps its tools share.

#include <algorithm>
#include "tools/host/animation_video.hpp"
#include "tools/text/base64.hpp"
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/lut/lut_tables.hpp"
#include "qm/engine/picture/jpeg_read.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "tools/colour/colour.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::color {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::commands::CommandCall;
namespace grade_bake = qm_core::logic::grade_bake;

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  static const json empty = json::object();
  // Arguments that are null, a list or a plain value become an empty object, so the tools can look
  // members up without checking first. `empty` is static so that the reference stays valid, and no
  // copy of the arguments is made.
  const json& a = args.is_object() ? args : empty;
  if (name == "color_auto") return color_auto(host, a);
  if (name == "color_white_balance") return color_white_balance(host, a);
  if (name == "color_key_pick") return color_key_pick(host, a);
  if (name == "color_key_view") return color_key_view(host, a);
  if (name == "color_match") return color_match(host, a);
  if (name == "grade_apply") return grade_apply(host, a);
  if (name == "grade_export_lut") return grade_export_lut(host, a);
  if (name == "scope_read") return scope_read(host, a);
  if (name == "looks") return looks(host, a);
  return std::nullopt;
}

// ---- lookups ----

Result<Project> open_project(ToolHost& host) {
  // Filled only if the host runs the callback, which is how a missing project is told apart from
  // one that was read. Working on a copy lets slow steps such as decoding run outside
  // with_project; changes made to the copy don't reach the document.
  std::optional<Project> copy;
  auto answer = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    copy = d.project();
    return json(nullptr);
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!copy) return std::unexpected(std::string("no project is open"));
  return std::move(*copy);
}

std::vector<ClipId> selected_clip_ids(std::span<const Clip> clips, const json& args) {
  const auto it = args.find("clip_ids");
  // A missing or wrongly typed list selects nothing instead of failing, and ids that match no clip
  // drop out silently, so the result may be shorter than the list or empty.
  if (it == args.end() || !it->is_array()) return {};
  const auto texts = json_str_refs_of(*it);
  return clip_ids_in_list(clips, texts);
}

// The pointer leads into the storage behind `clips`, so the caller has to keep that project or
// vector alive and unchanged while using it.
Result<const Clip*> clip_argument(std::span<const Clip> clips, const json& args,
                                  std::string_view name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string())
    return std::unexpected(fmt::format("{} is required", name));
  const std::string& text = it->get_ref<const std::string&>();
  for (const Clip& c : clips)
    if (c.id.to_string() == text) return &c;
  return std::unexpected(fmt::format("no clip with the id in {}", name));
}

CommandCall grade_command(const ClipId& id, const ColorGrade& grade) {
  qm_core::commands::clip::clip_modify::ClipModify modify;
  modify.clip_ids = {id};
  modify.grade = grade;
  return CommandCall(std::move(modify));
}

Result<void> apply_step(ToolHost& host, std::string_view label,
                        const std::vector<CommandCall>& calls) {
  // Tells a step that succeeded from a callback that was not run: without it, a host that returns
  // no error and no project would look like success.
  bool ran = false;
  auto answer = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    ran = true;
    return dispatch::apply_and_report(d, [&](qm_core::edit::Document& doc) {
      return doc.apply_batch(std::string(label), calls);
    });
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!ran) return std::unexpected(std::string("no project is open"));
  // Reached only after the batch went through, and after with_project has returned, so a failed
  // step announces nothing.
  host.project_changed();
  return {};
}

ColorGrade grade_or_neutral(const Clip& clip) { return clip.grade ? *clip.grade : ColorGrade{}; }

bool is_color_layer(const Clip& clip) {
  return clip.content &&
         std::holds_alternative<qm_core::model::clip::ColorLayerContent>(*clip.content);
}

// ---- grades for pixels ----

PixelGrade prepare_with_lut(const ColorGrade& grade) {
  PixelGrade out;
  std::optional<grade_bake::LutView> view;
  if (grade.lut) {
    if (auto table = qm_engine::lut::file_table(grade.lut->path)) {
      // The view refers to the table's values, so `lut_data` holds the table for as long as the
      // returned grade lives; without it the table could go away when this function ends.
      view = grade_bake::LutView{table->size, table->values};
      out.lut_data = table;
    }
  }
  out.prepared = grade_bake::prepare(grade, view);
  return out;
}

// This and grade_pixel share the PixelFunction signature, so a caller of measure_clip chooses
// between the per-colour stage and the whole grade by passing one or the other.
Rgb grade_base_pixel(const grade_bake::PreparedGrade& grade, Rgb rgb) {
  return grade_bake::apply(grade, rgb);
}

Rgb grade_pixel(const grade_bake::PreparedGrade& grade, Rgb rgb) {
  return grade_bake::apply_full(grade, rgb);
}

// ---- measuring ----

std::optional<LayerGrade> layer_at(const Clip& layer, Time at) {
  // The two calls count time differently: visible_opacity gets the timeline time, grade_at the
  // time since the layer's start. For a layer that starts at 2,000,000 µs and a moment at
  // 5,000,000 µs, grade_at gets 3,000,000.
  float strength = qm_core::model::clip::visible_opacity(layer, at);
  const auto grade = qm_core::model::clip::grade_at(layer, Time{at.us - layer.start.us});
  if (!grade) return std::nullopt;
  strength = std::min(strength, 1.0f);
  // Written as a negated comparison so that a NaN strength is refused too, along with anything at
  // or under 0.1 %.
  if (!(strength > 0.001f)) return std::nullopt;
  return LayerGrade{*grade, strength};
}

namespace {

// Casting a double outside the range of int64 is undefined behaviour, so such values stop at the
// nearest limit, and NaN becomes 0. Values inside the range lose their fraction: 2.9 gives 2 and
// -2.9 gives -2.
std::int64_t saturating_truncate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547748e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// A layer's grade made ready once per frame, so that the pixel loop doesn't prepare it again for
// each sample.
struct PreparedLayer {
  PixelGrade grade;
  float strength = 0;
};

// The layers keep the order of the project's clip list, and measure_clip applies them in that
// order.
std::vector<PreparedLayer> layers_over(const Project& project, const Clip& clip, Time at) {
  std::vector<PreparedLayer> out;
  for (LayerGrade& layer : color_layers_at(project.timeline.clips, clip, at))
    out.push_back({prepare_with_lut(layer.grade), layer.strength});
  return out;
}

}  // namespace

Result<ColorStats> measure_clip(const Project& project, const Clip& clip, const PixelGrade& grade,
                                PixelFunction pixel, bool with_layers) {
  const qm_core::model::media::MediaRef* media = nullptr;
  if (clip.media_id)
    for (const auto& m : project.media)
      if (m.id == *clip.media_id) {
        media = &m;
        break;
      }
  if (!media) return std::unexpected(std::string("that clip has no picture of its own to look at"));
  // Has to succeed before the decoder opens the same path; its error text goes to the caller as it
  // is.
  if (auto made = animation_video::make_for_call(media->path); !made)
    return std::unexpected(std::move(made.error()));
  auto decoder = qm_engine::decode::VideoDecoder::open(media->path, false);
  if (!decoder) return std::unexpected(decoder.error().text());

  ColorStats stats;
  const auto map = clip.time_map();
  for (const double f : {0.15, 0.5, 0.85}) {
    const double t = f * static_cast<double>(clip.duration.us);
    // Turns a time in the clip into a time in the media file through the clip's time map, then
    // adds where the clip starts in the file. At normal speed, a 10 s clip with `source_in` at 4 s
    // is first read at 1.5 + 4 = 5.5 s. A result before the file's start is moved to 0.
    const std::int64_t offset = saturating_truncate(qm_core::model::timing::source_offset(map, t));
    const std::int64_t source = std::max<std::int64_t>(0, offset + clip.source_in.us);
    std::vector<PreparedLayer> layers;
    if (with_layers)
      layers = layers_over(project, clip, Time{clip.start.us + saturating_truncate(t)});
    auto frame = decoder->seek_frame(source);
    // A frame that can't be read is skipped, so one good frame out of three is enough for a
    // result; the error comes only when no sample was taken at all.
    if (!frame || !*frame) continue;
    const auto& fr = **frame;
    const std::uint32_t w = fr.width(), h = fr.height();
    const auto luma = fr.luma();
    const auto chroma = fr.chroma();
    if (w == 0 || h == 0 || luma.size() < std::size_t{w} * h) continue;
    // Thins the picture to a grid of roughly 20,000 samples. For 1920 × 1080, the square root of
    // 2,073,600 / 20,000 is about 10.2, so the step is 11; starting at 5 gives 175 columns by 98
    // rows, or 17,150 samples. Small pictures get step 1 and every pixel is read.
    auto step =
        static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(w) * h / 20000.0)));
    step = std::max(step, 1u);
    const std::uint32_t start = step / 2;
    for (std::uint32_t y = start; y < h; y += step) {
      for (std::uint32_t x = start; x < w; x += step) {
        const float yy = luma[std::size_t{y} * w + x];
        // Chroma is stored as interleaved Cb and Cr at half the height, one pair for each 2 × 2
        // block of pixels. The pixel at x = 5, y = 3 uses row 1, with Cb at column 4 and Cr at
        // column 5. Where the data ends early, 128 stands for no colour.
        const std::size_t c = std::size_t{y / 2} * w + (x & ~1u);
        const float cb = c < chroma.size() ? chroma[c] : 128.0f;
        const float cr = c + 1 < chroma.size() ? chroma[c + 1] : 128.0f;
        // Limited-range 8-bit values: luma 16 becomes 0 and 235 becomes 1, while chroma is centred
        // on 128. The factors below are those of BT.709, and the clamp catches combinations that
        // fall outside RGB.
        const float yp = (yy - 16.0f) / 219.0f, u = (cb - 128.0f) / 224.0f,
                    v = (cr - 128.0f) / 224.0f;
        Rgb rgb{std::clamp(yp + 1.5748f * v, 0.0f, 1.0f),
                std::clamp(yp - 0.1873f * u - 0.4681f * v, 0.0f, 1.0f),
                std::clamp(yp + 1.8556f * u, 0.0f, 1.0f)};
        rgb = pixel(grade.prepared, rgb);
        // Each layer grades what the layers before it left, then mixes in by its strength: a
        // channel at 0.4 that the grade takes to 0.8 ends at 0.6 with strength 0.5.
        for (const PreparedLayer& l : layers) {
          const Rgb g = grade_pixel(l.grade.prepared, rgb);
          for (std::size_t i = 0; i < 3; ++i) rgb[i] += (g[i] - rgb[i]) * l.strength;
        }
        stats.add_sample(rgb);
      }
    }
  }
  if (stats.samples == 0) return std::unexpected(std::string("couldn't read that clip's picture"));
  return stats;
}

// ---- pictures ----

Result<RgbPicture> decode_picture(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The length is checked first so that a short input isn't read past its end; the same holds for
  // the three bytes of the JPEG test.
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) {
    auto png = qm_engine::sprite::decode_png(bytes);
    if (!png) return std::unexpected(std::string("the picture couldn't be read: a damaged PNG"));
    RgbPicture out{png->width, png->height, {}};
    out.rgb.reserve(std::size_t{png->width} * png->height * 3);
    // Copies the first three of every four bytes, so alpha is dropped without blending and a
    // half-transparent pixel keeps its stored colour.
    for (std::size_t i = 0; i + 3 < png->pixels.size(); i += 4)
      out.rgb.insert(out.rgb.end(), png->pixels.begin() + static_cast<std::ptrdiff_t>(i),
                     png->pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return out;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    auto jpeg = qm_engine::sprite::read_jpeg(bytes);
    if (!jpeg)
      return std::unexpected(fmt::format("the picture couldn't be read: {}", jpeg.error()));
    return RgbPicture{jpeg->width, jpeg->height, std::move(jpeg->rgb)};
  }
  return std::unexpected(std::string("the picture couldn't be read: it is neither PNG nor JPEG"));
}

Rgb window_colour(const RgbPicture& p, double x, double y) {
  // An empty picture, or one with fewer bytes than its size calls for, gives black; the check also
  // keeps the loop below inside the buffer.
  if (p.width == 0 || p.height == 0 || p.rgb.size() < std::size_t{p.width} * p.height * 3)
    return {0, 0, 0};
  // Fraction 0 is the first pixel and 1 the last. With a width of 1920, x = 0.5 gives column 959
  // and a window from 956 to 962; x = 1 gives column 1919, where the window shrinks to 1916 to
  // 1919.
  const std::int64_t cx = saturating_truncate(x * (p.width - 1));
  const std::int64_t cy = saturating_truncate(y * (p.height - 1));
  const std::int64_t x0 = std::max<std::int64_t>(0, cx - 3),
                     x1 = std::min<std::int64_t>(cx + 3, p.width - 1);
  const std::int64_t y0 = std::max<std::int64_t>(0, cy - 3),
                     y1 = std::min<std::int64_t>(cy + 3, p.height - 1);
  // A point well outside the picture leaves no pixels: x = 1.1 at width 1920 gives column 2110, so
  // the window would run from 2107 to 1919. Returning here also avoids a division by zero.
  if (x0 > x1 || y0 > y1) return {0, 0, 0};
  double sum[3] = {0, 0, 0};
  std::size_t n = 0;
  for (std::int64_t row = y0; row <= y1; ++row)
    for (std::int64_t col = x0; col <= x1; ++col) {
      const std::size_t at =
          (static_cast<std::size_t>(row) * p.width + static_cast<std::size_t>(col)) * 3;
      for (std::size_t c = 0; c < 3; ++c) sum[c] += p.rgb[at + c] / 255.0;
      ++n;
    }
  return {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
          static_cast<float>(sum[2] / n)};
}

Result<Rgb> point_colour(std::span<const std::uint8_t> bytes, double x, double y) {
  auto picture = decode_picture(bytes);
  if (!picture) return std::unexpected(std::move(picture.error()));
  return window_colour(*picture, x, y);
}

Project project_under_layer(const Project& project, const Clip& layer) {
  const auto stack = project.timeline.lane_stack();
  // The height of a clip is the index of its track and lane in the lane stack; none when the stack
  // has no such lane.
  const auto position = [&](const Clip& c) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < stack.size(); ++i)
      if (stack[i].track == c.track && stack[i].lane_index == c.lane_index) return i;
    return std::nullopt;
  };
  const auto own = position(layer);
  Project out = project;
  // Clips that aren't colour layers stay whatever their height. With the layer at position 2,
  // colour layers at 1 and 2 stay and one at 3 goes. If the layer's own position is unknown, each
  // colour layer with a known position is removed.
  std::erase_if(out.timeline.clips, [&](const Clip& c) {
    if (c.id == layer.id) return true;
    if (!is_color_layer(c)) return false;
    const auto at = position(c);
    if (!at) return false;
    return !own || *at > *own;
  });
  return out;
}

// ---- steps over clips and lists ----

std::vector<std::string_view> json_str_refs_of(const json& array) {
  // The views point into the strings of `array`, so it has to outlive them; a temporary JSON value
  // must not be passed here.
  std::vector<std::string_view> out;
  if (!array.is_array()) return out;
  for (const json& item : array)
    if (item.is_string()) out.emplace_back(item.get_ref<const std::string&>());
  return out;
}

std::vector<ClipId> clip_ids_in_list(std::span<const Clip> clips,
                                     std::span<const std::string_view> texts) {
  std::unordered_set<std::string_view> wanted(texts.begin(), texts.end());
  std::vector<ClipId> out;
  for (const Clip& c : clips)
    if (wanted.erase(c.id.to_string()) > 0) out.push_back(c.id);
  return out;
}

std::vector<ClipId> same_media_clips(std::span<const Clip> clips, const Clip& source) {
  std::vector<ClipId> out;
  // Needed because two empty media ids compare equal: without it, a source with no media would
  // match every other clip that has none.
  if (!source.media_id) return out;
  for (const Clip& c : clips)
    if (c.id != source.id && c.media_id == source.media_id) out.push_back(c.id);
  return out;
}

// The source may itself have no media, since only its track and lane are compared; the media test
// applies to the clips found.
std::vector<ClipId> same_lane_clips(std::span<const Clip> clips, const Clip& source) {
  std::vector<ClipId> out;
  for (const Clip& c : clips)
    if (c.id != source.id && c.media_id && c.track == source.track &&
        c.lane_index == source.lane_index)
      out.push_back(c.id);
  return out;
}

std::vector<CommandCall> grade_commands(std::span<const ClipId> ids, const ColorGrade& grade) {
  std::vector<CommandCall> out;
  for (const ClipId& id : ids) out.push_back(grade_command(id, grade));
  return out;
}

// For start 0, length 10,000,000 and n = 5, the samples fall at 1,000,000, 3,000,000 and so on to
// 9,000,000, so none sits on an edge. `a` and `b` pick a part of that series, and the list is
// empty when `a` isn't below `b`.
std::vector<std::int64_t> sample_times(std::int64_t start, std::int64_t length, std::size_t n,
                                       std::size_t a, std::size_t b) {
  std::vector<std::int64_t> out;
  for (std::size_t i = a; i < b; ++i)
    out.push_back(saturating_truncate(static_cast<double>(start) + (static_cast<double>(i) + 0.5) *
                                                                       static_cast<double>(length) /
                                                                       static_cast<double>(n)));
  return out;
}

std::vector<LayerGrade> color_layers_at(std::span<const Clip> clips, const Clip& clip, Time at) {
  std::vector<LayerGrade> out;
  for (const Clip& c : clips) {
    if (c.id == clip.id || !is_color_layer(c)) continue;
    // The end is left out so that of two layers placed end to end only the later one counts at the
    // join.
    if (!(c.start.us <= at.us && at.us < c.start.us + c.duration.us)) continue;
    if (auto layer = layer_at(c, at)) out.push_back(std::move(*layer));
  }
  return out;
}

// Finds a clip that an edit has added; `known` has to be filled from the clip list before that
// edit runs.
std::optional<std::string> first_new_clip_id(std::span<const Clip> clips,
                                             const std::unordered_set<std::string>& known) {
  for (const Clip& c : clips)
    if (std::string id = c.id.to_string(); !known.contains(id)) return id;
  return std::nullopt;
}

void colour_text_keys(std::span<const std::string> colours, std::optional<std::string_view> extra,
                      std::vector<std::string>& out) {
  const auto key = [](std::string_view colour) {
    // Brings spellings of one colour to the same text: " ##ff8800 " becomes "FF8800", and a text
    // of only "#" signs becomes empty. The digits aren't checked, so a text that is no colour
    // passes through in the same form.
    std::string t = text::trim(colour);
    const std::size_t hashes = t.find_first_not_of('#');
    t.erase(0, hashes == std::string::npos ? t.size() : hashes);
    for (char& c : t)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
  };
  for (const std::string& c : colours) out.push_back(key(c));
  if (extra) out.push_back(key(*extra));
}

// ---- small steps ----

std::optional<std::int64_t> integer_of(const json* value) {
  if (!value) return std::nullopt;
  // Tested first because the JSON library also reports unsigned numbers as integers, and reading
  // one above the signed maximum straight into int64 would wrap. Numbers stored as floating point,
  // such as 3.0, are refused.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

float rounded(float v) { return std::round(v); }

std::string hex_colour(Rgb c) {
  std::string out = "#";
  for (float v : c) {
    const float scaled = std::round(v * 255.0f);
    // NaN is caught before the cast, and the clamp keeps each channel to two hex digits. A channel
    // of 0.5 scales to 127.5, rounds to 128 and prints as 80; 1.2 stops at FF.
    const int byte = std::isnan(scaled) ? 0 : static_cast<int>(std::clamp(scaled, 0.0f, 255.0f));
    out += fmt::format("{:02X}", byte);
  }
  return out;
}

std::string base64(std::span<const std::uint8_t> bytes) { return text::base64_encode(bytes); }

}  // namespace qm_mcp::color
