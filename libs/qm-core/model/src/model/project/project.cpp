/*
 * Creates, queries and serialises the project document. Lookups walk its media and clips and
 * return pointers into the project, or null when nothing matches. Footage aspect, canvas size,
 * background alpha and the recording under a clip are worked out from the stored data on each
 * call, with no cache. The descriptors drive the compact text that the fingerprint hashes, and the
 * revision id is that hash in hex.
 */
#include "qm/core/model/project/project.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/project/canvas_alpha.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::project {

// Copies, moves and comparison are memberwise, so a new member of Project takes part in them
// without an edit here.
Project::Project() = default;
Project::Project(const Project&) = default;
Project::Project(Project&&) noexcept = default;
Project& Project::operator=(const Project&) = default;
Project& Project::operator=(Project&&) noexcept = default;
Project::~Project() = default;
bool Project::operator==(const Project&) const = default;

namespace rec = qm_core::rec;

namespace {

// Skip predicates get the field's address untyped, so the cast must name the field's exact type;
// true leaves the key out.
bool aspect_is_wide(const void* p) { return *static_cast<const Aspect*>(p) == Aspect::wide(); }

bool presentation_is_default(const void* p) {
  return *static_cast<const presentation::Presentation*>(p) == presentation::Presentation{};
}

}  // namespace

Project new_project(std::string title) {
  Project p;
  // Fields not set here keep the defaults of Project's members. The random id tells apart two
  // projects with the same title.
  p.schema_version = current_schema_version;
  p.id = rec::Uuid::random();
  p.metadata.title = std::move(title);
  p.frame_rate = 30;
  p.default_font = "Inter";
  return p;
}

// The pointer goes into `project.media`, so changing that list can leave it dangling.
const media::MediaRef* find_media(const Project& project, const MediaId& id) {
  for (const media::MediaRef& m : project.media)
    if (m.id == id) return &m;
  return nullptr;
}

// Null covers two cases: the clip has no media id, or the id has no entry in the project.
const media::MediaRef* media_of(const Project& project, const clip::Clip& clip) {
  return clip.media_id ? find_media(project, *clip.media_id) : nullptr;
}

bool show_key_selection(Project& project, const ClipId& id) {
  for (clip::Clip& c : project.timeline.clips) {
    if (c.id != id) continue;
    if (!c.content || !std::holds_alternative<clip::ColorLayerContent>(*c.content)) return false;
    // An existing key keeps its settings; only a layer without one starts from the full range.
    if (!c.color_key) c.color_key = clip::ClipColorKey::full_range();
    c.color_key->show_selection = true;
    return true;
  }
  return false;
}

Aspect footage_aspect(const Project& project) {
  using clip::TrackKind;
  const auto& clips = project.timeline.clips;
  // One Screen clip anywhere rules out B-roll. If no Screen clip has media, no main clip is found
  // and the project's own aspect is returned.
  const bool on_screen =
      std::ranges::any_of(clips, [](const clip::Clip& c) { return c.track == TrackKind::Screen; });
  const TrackKind track = on_screen ? TrackKind::Screen : TrackKind::Broll;
  const clip::Clip* main = nullptr;
  for (const clip::Clip& c : clips) {
    if (c.track != track || !c.media_id) continue;
    // The lowest lane wins, then the longest clip, then the earliest start; on a full tie the clip
    // listed first stays.
    if (!main || c.lane_index < main->lane_index ||
        (c.lane_index == main->lane_index &&
         (c.duration > main->duration || (c.duration == main->duration && c.start < main->start))))
      main = &c;
  }
  const media::MediaRef* m = main ? find_media(project, *main->media_id) : nullptr;
  if (!m || !m->width || !m->height) return project.aspect;
  const clip::Crop crop = main->crop.value_or(clip::Crop{});
  // Pixels left on one side after cropping, held between 1 and the 32-bit maximum. 1920 with cuts
  // of 0.25 and 0.25 gives 960; cuts that add up to 1 or more still keep 5%, so 96.
  const auto side = [](std::uint32_t pixels, float cut_a, float cut_b) {
    const double kept =
        std::max(1.0 - static_cast<double>(cut_a) - static_cast<double>(cut_b), 0.05);
    const double v = std::round(static_cast<double>(pixels) * kept);
    const std::uint64_t n = v >= 4294967295.0 ? 4294967295u
                            : v <= 0          ? 0
                                              : static_cast<std::uint64_t>(v);
    return std::max<std::uint64_t>(n, 1);
  };
  const std::uint64_t w = side(*m->width, crop.left, crop.right);
  const std::uint64_t h = side(*m->height, crop.top, crop.bottom);
  auto parsed = Aspect::parse(std::to_string(w) + ":" + std::to_string(h));
  return parsed ? *parsed : project.aspect;
}

std::uint64_t fingerprint(const Project& project) {
  const std::string text = rec::to_text(project, rec::Style::compact);
  // This is 64-bit FNV-1a over the compact text: equal texts give equal values, and the
  // multiplication is meant to wrap. Bytes are read as unsigned, since a negative `char` would
  // also flip the upper bits of `h`.
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  return h;
}

std::string revision_id(const Project& project) {
  static constexpr char digits[] = "0123456789abcdef";
  const std::uint64_t h = fingerprint(project);
  // Digits fill in from the right over a string of zeros, so the length is fixed: 0x1f becomes
  // "r000000000000001f".
  std::string id(17, '0');
  id[0] = 'r';
  for (int i = 0; i < 16; ++i) id[16 - i] = digits[(h >> (4 * i)) & 0xF];
  return id;
}

const rec::RecordDesc& describe(const Metadata*) {
  using T = Metadata;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::recovery_notes>("recovery_notes", rec::defaulted, {}, rec::skip_empty),
      rec::field<&T::title>("title", rec::required),
      rec::field<&T::recording_linked>("recording_linked", rec::defaulted, {}, rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "Metadata", fields, {}, "qm_core::model::project::Metadata"};
  return desc;
}

const rec::RecordDesc& describe(const Project*) {
  using T = Project;
  // `aspect` is left out when wide and `presentation` when all default. These tests must agree
  // with the values a missing key reads back as, or a saved project would load differently.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::schema_version>("schema_version", rec::required),
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::metadata>("metadata", rec::required),
      rec::field<&T::frame_rate>("frame_rate", rec::required),
      rec::field<&T::timeline>("timeline", rec::required),
      rec::field<&T::media>("media", rec::required),
      rec::field<&T::background>("background", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::aspect>("aspect", rec::defaulted, {}, rec::skip_if(&aspect_is_wide)),
      rec::field<&T::default_font>("default_font", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::backdrop>("backdrop", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::presentation>("presentation", rec::defaulted, {},
                                   rec::skip_if(&presentation_is_default)),
      rec::field<&T::folders>("folders", rec::defaulted, {}, rec::skip_empty),
      rec::field<&T::effects>("effects", rec::defaulted, {}, rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"Project", fields, {}, "qm_core::model::project::Project"};
  return desc;
}

std::span<const rec::TypeOps* const> project_types() {
  namespace bd = backdrop;
  namespace wm = watermark;
  namespace br = brand;
  namespace pr = presentation;
  namespace sh = shorts;
  namespace tl = timeline;
  namespace md = media;
  // The list is kept by hand, so a newly described type needs its own line. The unit alternatives
  // of ShortCaptions have no entry, as short.cpp gives them no descriptor of their own.
  static constexpr const rec::TypeOps* types[] = {
      // canvas (the aspect is a text form, not a described type)
      rec::ops<BackdropGradient>(),
      rec::ops<AnimatedPattern>(),
      rec::ops<GradientStop>(),
      rec::ops<MeshBlob>(),
      rec::ops<bd::Gradient>(),
      rec::ops<bd::Image>(),
      rec::ops<bd::Video>(),
      rec::ops<bd::Blur>(),
      rec::ops<bd::Animated>(),
      rec::ops<Backdrop>(),
      // watermark and brand
      rec::ops<wm::LogoVariant>(),
      rec::ops<wm::WatermarkMotion>(),
      rec::ops<wm::WatermarkCorner>(),
      rec::ops<wm::source::Logo>(),
      rec::ops<wm::source::Image>(),
      rec::ops<wm::source::Text>(),
      rec::ops<wm::WatermarkSource>(),
      rec::ops<wm::Watermark>(),
      rec::ops<br::SafeZone>(),
      rec::ops<br::KitDefaults>(),
      rec::ops<br::KitLut>(),
      rec::ops<br::KitCharacter>(),
      rec::ops<br::Brand>(),
      // presentation
      rec::ops<model::project::EditAspect>(),
      rec::ops<pr::CursorLook>(),
      rec::ops<pr::CursorMotion>(),
      rec::ops<pr::NoteAuthor>(),
      rec::ops<pr::CursorStyle>(),
      rec::ops<pr::KeysStyle>(),
      rec::ops<pr::SoundsStyle>(),
      rec::ops<pr::MixStyle>(),
      rec::ops<pr::Cover>(),
      rec::ops<pr::TemplateUse>(),
      rec::ops<pr::ProjectNote>(),
      rec::ops<pr::Protection>(),
      rec::ops<pr::MotionBlur>(),
      rec::ops<pr::Presentation>(),
      // shorts
      rec::ops<model::project::CaptionStyle>(),
      rec::ops<sh::ShortFraming>(),
      rec::ops<sh::HeadlinePlace>(),
      rec::ops<sh::ShortHeadline>(),
      rec::ops<sh::captions::Style>(),
      rec::ops<sh::ShortCaptions>(),
      rec::ops<sh::ShortPiece>(),
      rec::ops<sh::Short>(),
      // timeline
      rec::ops<tl::LaneKey>(),
      rec::ops<tl::LaneMix>(),
      rec::ops<tl::LaneState>(),
      rec::ops<tl::TimelineBeat>(),
      rec::ops<tl::Timeline>(),
      // media
      rec::ops<md::MediaKind>(),
      rec::ops<md::FaceSample>(),
      rec::ops<md::BeatGrid>(),
      rec::ops<md::Word>(),
      rec::ops<md::Transcript>(),
      rec::ops<md::NamedMatte>(),
      rec::ops<md::MediaRef>(),
      // the document
      rec::ops<Metadata>(),
      rec::ops<Project>(),
  };
  return types;
}

std::pair<float, float> Project::canvas_size() const {
  const auto [w, h] = aspect.sides();
  // A custom side of 0 (only a damaged file has one) would make the canvas infinite or NaN.
  if (w == 0 || h == 0) return {1080.0f, 1080.0f};
  // The shorter side is always 1080: 16:9 gives about 1920 by 1080, and 9:16 gives 1080 by 1920.
  const double ratio = static_cast<double>(w) / static_cast<double>(h);
  const float r = static_cast<float>(ratio);
  if (r >= 1) return {1080.0f * r, 1080.0f};
  return {1080.0f, 1080.0f / r};
}

// A backdrop decides alone, and the background colour is then ignored. Without one, a missing
// colour, or one that yields no alpha, counts as opaque.
float background_alpha(const Project& project) {
  if (project.backdrop)
    return std::holds_alternative<Backdrop::Transparent>(*project.backdrop) ? 0.0f : 1.0f;
  if (!project.background) return 1.0f;
  return hex_alpha(*project.background).value_or(1.0f);
}

namespace {
// Null also when the media exists but has no `input`; the search ends at the first entry with the
// id.
const media::MediaRef* media_with_input(const Project& p, const clip::Clip& c) {
  if (!c.media_id) return nullptr;
  for (const media::MediaRef& m : p.media)
    if (m.id == *c.media_id) return m.input ? &m : nullptr;
  return nullptr;
}
}  // namespace

const clip::Clip* Project::recording_under(const clip::Clip& clip) const {
  const clip::Clip* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const clip::Clip& x : timeline.clips) {
    if (x.id == clip.id) continue;
    if (x.content && std::holds_alternative<clip::ClipContent::FocusLayer>(*x.content)) continue;
    if (!media_with_input(*this, x)) continue;
    // Overlap is the earlier end minus the later start: 10 to 20 s against 15 to 30 s gives 5 s.
    // Clips that only touch give 0 and are passed over.
    const std::int64_t overlap = time::saturating_sub(
        std::min(model::timeline::clip_end(clip), model::timeline::clip_end(x)).us,
        std::max(clip.start, x.start).us);
    if (overlap <= 0) continue;
    // On equal overlap a Screen clip replaces whatever was best, while a clip from another track
    // replaces only a non-Screen one, so Screen wins ties.
    const bool x_screen = x.track == clip::TrackKind::Screen;
    const bool best_screen = best && best->track == clip::TrackKind::Screen;
    // Later clips win ties, so `>=` on equal standing.
    if (!best || overlap > best_overlap ||
        (overlap == best_overlap && (x_screen || !best_screen))) {
      best = &x;
      best_overlap = overlap;
    }
  }
  return best;
}

}  // namespace qm_core::model::project
