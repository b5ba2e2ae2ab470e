#pragma once

// The effect pass: an effect's layer stack drawn, bottom to top, as a series of full-frame
// passes over pool textures, each reading up to three textures and one 512-byte record from
// one shared uniform buffer (dynamic offsets). Layers are laid on the stack by hardware
// blending where the blend allows it, else by the composite shader with its 28 modes. The
// compositor owns one pass, hands it each effect of a frame with its pictures and gets back a
// premultiplied texture at the output size, valid until the end of the frame.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/effects/effect_values.hpp"
#include "qm/engine/effects/paint_stamps.hpp"
#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {
class ColorLayerPass;
}

namespace qm_engine::effects {

using draw_list::Vec4;

// The parameter record of one pass, as the effect shader declares it.
struct Fx {
  Vec4 op;    // kind, seconds, fade (1 - opacity), -
  Vec4 size;  // frame width, height, px per 1080, progress (set by the runner)
  Vec4 m0, m1, m2;
  std::array<Vec4, 27> v{};
};
static_assert(sizeof(Fx) == 512);

// Point, Gauss, Copy and Bright run the per-pixel filters, the gaussian passes, plain copies
// and the glow's bright parts of the filter shader on entries of their own; run_pass sends a
// Filter record of those kinds (2, and 5 or 19) to Copy and Bright.
enum class PassKind : std::uint8_t {
  Content,
  Filter,
  Composite,
  Cover,
  Present,
  ContentBlend,
  Blit,
  Point,
  Gauss,
  Copy,
  Bright
};

// Hardware blend variants of the content-blend and blit pipelines.
enum class Variant : std::uint8_t { Normal, Add, Screen };

// The pictures one effect works on, as pool texture indices: A and B, and those of single
// layers by layer id (media footage, subject cut-outs, the clip at another moment).
struct EffectInputs {
  EffectInputs() = default;
  EffectInputs(std::optional<std::uint32_t> a_, std::optional<std::uint32_t> b_ = std::nullopt,
               std::vector<std::pair<std::string, std::uint32_t>> layers_ = {})
      : a(a_), b(b_), layers(std::move(layers_)) {}

  std::optional<std::uint32_t> a, b;
  std::vector<std::pair<std::string, std::uint32_t>> layers;
  // Above 0: A is the frame's picture already halved that many times for the stack's first
  // blur, the one thing that reads it (`EffectPass::first_blur_halvings`).
  int a_halvings = 0;

  // The picture a clip, subject or media layer shows: a clip layer at no other moment shows
  // B when it is the incoming clip and A otherwise; the others their own entry. None for
  // other kinds or a picture that is not there.
  std::optional<std::uint32_t> layer_texture(const eg::EffectGraphLayer& layer) const;
};

// A per-pixel filter as one step of a filter pass.
struct PointFilter {
  int kind = 0;
  std::array<Vec4, 3> v{};
  bool identity = false;
};

// A glow over a whole opaque picture: its bright parts (luma from `threshold` up, faded in over
// 0.12) blurred by `radius` frame pixels and added back in `color` times `intensity`; or, with
// `screen`, the whole picture blurred (halved at least twice) and laid over it in screen mode
// at `intensity` opacity (the threshold and colour unused); or, with `streak`, a copy of it
// through `levels` (black, white, gamma; none for as it is), made `streak->by` times smaller
// each way, blurred along the line `streak->line` (frame pixels, 32 samples), through the colour
// filter `streak->colour` (none for as it is) and added over it at `intensity` opacity.
struct PictureGlow {
  float threshold = 0.6f;
  float radius = 0.5f;
  std::array<float, 3> color{1, 1, 1};
  float intensity = 1;
  bool screen = false;
  struct Streak {
    std::optional<std::array<float, 3>> levels;
    std::uint32_t by = 4;
    std::array<float, 2> line{0, 0};
    std::optional<PointFilter> colour;
  };
  std::optional<Streak> streak;
  // A colour filter that grades and tints (no saturation, hue turn or inversion) over the
  // glow's result, as an adjustment layer over it.
  std::optional<PointFilter> after;
};

// The glow made on the processor, in place, over straight 8-bit RGBA of width x height whose
// alpha is 255 throughout, to what the effect pass's passes make of it within a few steps of
// 8 bits: the bright parts at half size (or the first two halvings), the halvings and gaussian
// passes of its blur, and the add (or screen) of their stretch back up.
void glow_picture(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                  const PictureGlow& glow);

// What drawing one layer gives.
struct LayerResult {
  std::uint32_t texture = 0;
  bool owned = false;
  std::optional<std::uint32_t> matte;
  std::uint32_t matte_mode = 0;  // 0 none, 1 alpha, 2 alpha inverted, 3 luma, 4 luma inverted
};

class EffectPass {
 public:
  static constexpr std::uint32_t kRecordBytes = 512;
  // Per-pixel filters one pass runs at most.
  static constexpr std::size_t kChainSteps = 6;

  // `lut_layout` and `lut_placeholder` are the compositor's colour-table binding, which the
  // film looks' colour-layer drawing shares.
  static std::expected<std::unique_ptr<EffectPass>, std::string> create(
      gpu::Device&, gpu::TextureFormat format, gpu::BindGroupLayout lut_layout,
      gpu::BindGroup lut_placeholder);
  ~EffectPass();
  EffectPass(const EffectPass&) = delete;
  EffectPass& operator=(const EffectPass&) = delete;

  // Draws one effect into a texture of width x height held in `slot` until the end of a frame
  // that does not use the slot. Never fails: at worst the texture is transparent.
  std::uint32_t render_effect(gpu::CommandList&, const draw_list::EffectLayer&, const EffectInputs&,
                              std::uint32_t width, std::uint32_t height, std::uint32_t slot);
  // How many times the stack's first blur halves picture A (a whole frame of width x height)
  // in passes of their own (two at a time; a lone halving too, though a last one after pairs
  // is left to the first gaussian pass), when that blur is the one thing that reads A: the first
  // filter of the only layer that shows A, laid flat and unmoved with no matte, no other layer (a
  // shader, a matte or displacement map drawn from it) and neither the effect's fade nor its cover
  // reading A. 0 otherwise. Given A that much smaller (`EffectInputs::a_halvings`), the
  // effect draws as it would from the whole picture, those halvings skipped.
  static int first_blur_halvings(const draw_list::EffectLayer&, std::uint32_t width,
                                 std::uint32_t height);
  // The glow that is all an effect does to its picture A (a whole frame of width x height) at
  // its step: one layer showing A, in range, laid flat, unmoved and whole with no matte, whose
  // one filter is a glow; or A so shown with no filter under A so shown and blurred, its one
  // filter a blur halved at least twice, laid in screen mode, or its filters levels (of the
  // colour), a long level directional blur and a colour filter that only tints (either of those
  // two may be missing), added; a glow may have an adjustment layer over it whose one filter
  // is a colour filter that grades and tints. No fade, cover, picture B or other layer. None
  // otherwise. The effect then draws what `glow_picture` makes of A.
  static std::optional<PictureGlow> picture_glow(const draw_list::EffectLayer&, std::uint32_t width,
                                                 std::uint32_t height);
  // Lays a result over `target` (premultiplied over), in a render pass of its own that loads it.
  void present(gpu::CommandList&, gpu::TextureView target, std::uint32_t texture);
  // Draws one effect over `target` as render_effect then present would; when the effect's last
  // pass draws its whole result in one go, that pass draws it straight over `target` instead.
  void draw_onto(gpu::CommandList&, const draw_list::EffectLayer&, const EffectInputs&,
                 std::uint32_t width, std::uint32_t height, std::uint32_t slot,
                 gpu::TextureView target);
  // Writes this frame's records into the parameter buffer; call before submitting the list.
  void upload();
  // Frees what the frame's kept slots do not hold and empties the record list.
  void end_frame();

  // The pool.
  std::uint32_t acquire_texture(std::uint32_t width, std::uint32_t height);
  void release(std::uint32_t texture);
  gpu::Texture texture(std::uint32_t index) const;
  gpu::TextureView view(std::uint32_t index) const;
  std::size_t pool_size() const { return pool_.size(); }
  bool in_use(std::uint32_t index) const { return index < pool_.size() && pool_[index].in_use; }

  // One pass: appends the record (its size filled in) and records one render pass into
  // `target`. Skipped, drawing nothing, past the parameter buffer's capacity.
  void run_pass(gpu::CommandList&, PassKind, Variant, Fx record, std::uint32_t target,
                std::optional<std::uint32_t> t0 = {}, std::optional<std::uint32_t> t1 = {},
                std::optional<std::uint32_t> t2 = {});
  void clear_texture(gpu::CommandList&, std::uint32_t texture);
  // A gaussian blur of `texture` by `radius` frame pixels into a new texture of its size, or,
  // with `keep_small`, of the smaller size a wide blur is made at. With `bright`, of the
  // glow's bright parts of `texture` above that luma threshold.
  std::uint32_t blur(gpu::CommandList&, std::uint32_t texture, float radius,
                     bool keep_small = false, std::optional<float> bright = std::nullopt);
  // The same, of the glow's bright parts of what `run` makes of `texture` read at width x
  // height (stretched when it is a blur left small), without that picture being drawn.
  std::uint32_t blur_bright_run(gpu::CommandList&, std::uint32_t texture, std::uint32_t width,
                                std::uint32_t height, float radius, float bright,
                                const std::vector<PointFilter>& run);

  // The records of this frame, in pass order (for tests).
  const std::vector<Fx>& records() const { return records_; }
  std::uint64_t params_capacity() const { return params_capacity_; }
  gpu::RenderPipeline pipeline(PassKind, Variant = Variant::Normal) const;
  // Paint layers whose stamps are held for the next frame.
  std::size_t paint_cached() const { return paints_.size(); }
  // How often stamps were built (for tests: a layer drawn frame after frame builds them once).
  std::uint64_t paint_builds() const { return paint_builds_; }
  static constexpr std::uint32_t kPaintSlots = 64;
  // The stamp room held for a particles layer of that id (0 when none).
  std::uint32_t particle_capacity(const std::string& layer_id) const;
  // Shader layers built so far (pipelines and failures alike; never emptied).
  std::size_t user_shader_count() const { return user_shaders_.size(); }

  // The brush atlas: the built-in tips (layers 0-13) then one layer per picture tip of
  // `paths`, in order, and the three paper grains. Built on first use and again only when the
  // list of paths differs from the one it was built from; the paint and particle layers call
  // it before they stamp.
  void ensure_brush_atlas(const std::vector<std::string>& paths);
  std::uint64_t brush_atlas_builds() const { return atlas_builds_; }
  std::uint32_t brush_tip_layers() const { return atlas_tip_layers_; }
  // A picture tip's layer bytes (256 x 256): a see-through picture gives its shape, an opaque
  // one its brightness; an unreadable or empty one all zeros.
  static std::vector<std::uint8_t> picture_tip(const std::string& path);
  // The picture tips of an effect: its assets, in their order, that a paint stroke of any of
  // its layers names as its tip (names for the lookup, the first such asset's file as path).
  struct PictureTips {
    std::vector<std::string> names, paths;
  };
  static PictureTips picture_tips(const te::TransitionEffect* effect);

 private:
  struct Stack;
  explicit EffectPass(gpu::Device& d);
  std::expected<void, std::string> build(gpu::TextureFormat, gpu::BindGroupLayout, gpu::BindGroup);
  void ensure_params(std::uint64_t bytes);
  std::uint32_t render_stack(gpu::CommandList&, const Stack&,
                             const std::vector<eg::EffectGraphLayer>& layers);
  std::optional<LayerResult> render_layer(gpu::CommandList&, const Stack&,
                                          const eg::EffectGraphLayer& layer,
                                          const std::vector<eg::EffectGraphLayer>& siblings,
                                          std::uint32_t below);
  // The steps of `render_layer`: where the layer is drawn (none: not at all), its content
  // drawn there (none: nothing to draw), laid through its card in 3D, cut by its track matte
  // (false: the matte layer is missing) and filtered.
  struct Placement;
  std::optional<Placement> place_layer(const Stack&, const eg::EffectGraphLayer& layer);
  std::optional<LayerResult> draw_content(gpu::CommandList&, const Stack&,
                                          const eg::EffectGraphLayer& layer, const Placement&,
                                          std::uint32_t below, bool has_filters);
  // A clip or media layer moved flat by its map, with no matte, whose first filters that draw
  // are a chroma split, a displacement by noise (when the moved picture covers the frame) or the
  // one then the other: one pass reads the layer's picture through the map, splits and
  // displaces it, in place of the layer's own pass and theirs, and the filters after them run on
  // what it draws. None for any other layer.
  std::optional<LayerResult> filter_through_map(gpu::CommandList&, const Stack&,
                                                const eg::EffectGraphLayer& layer, const Placement&,
                                                const std::vector<eg::EffectGraphLayer>& siblings,
                                                std::uint32_t below);
  LayerResult lay_card(gpu::CommandList&, const Stack&, const std::array<double, 9>& card,
                       const LayerResult& drawn);
  bool take_matte(gpu::CommandList&, const Stack&, const eg::EffectGraphLayer& layer,
                  const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below,
                  LayerResult& res);
  LayerResult cut_and_filter(gpu::CommandList&, const Stack&, const eg::EffectGraphLayer& layer,
                             const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below,
                             const LayerResult& res);
  // One content pass of `kind` over a w x h texture of the pass's own, through the layer's map.
  std::uint32_t content_pass(gpu::CommandList&, const Placement&, float kind, std::uint32_t w,
                             std::uint32_t h, const Fx& base, std::optional<std::uint32_t> picture);
  static Fx gradient_params(const Stack&, const eg::LayerKind::Gradient& gradient);
  std::uint32_t draw_noise(gpu::CommandList&, const Stack&, const Placement&,
                           const eg::LayerKind::Noise& noise);
  std::optional<LayerResult> draw_pen(gpu::CommandList&, const Stack&, const Placement&,
                                      const eg::LayerKind::Shape& pen);
  std::uint32_t draw_shape(gpu::CommandList&, const Stack&, const Placement&,
                           const eg::LayerKind::Shape& shape);
  std::uint32_t draw_paint(gpu::CommandList&, const Stack&, const Placement&,
                           const std::string& layer_id, const eg::LayerKind::Paint& layer);
  std::uint32_t draw_group(gpu::CommandList&, const Stack&, const Placement&,
                           const eg::LayerKind::Group& group);
  // A per-pixel filter's shader kind and numbers, and whether it leaves every pixel as it is;
  // none for other filters.
  static std::optional<PointFilter> point_filter(const Stack&, const eg::Filter&);
  // A layer's filters in order over `texture` (`owned`: released once replaced; set when the
  // result is a texture of the pass's own). Filters that leave pixels as they are are skipped;
  // a run of per-pixel ones is one pass, which also stretches a blur made small before it back
  // to the layer's size.
  std::uint32_t apply_filters(gpu::CommandList&, const Stack&, std::uint32_t texture, bool& owned,
                              const std::vector<eg::LayerFilter>& filters,
                              const std::vector<eg::EffectGraphLayer>* siblings,
                              std::uint32_t below);
  // One filter other than a blur or a per-pixel one (`apply_filters` runs those). `siblings`
  // and `below` serve a displacement map drawn from a layer of the same list.
  std::uint32_t apply_filter(gpu::CommandList&, const Stack&, std::uint32_t texture,
                             const eg::Filter& filter, bool release_input,
                             const std::vector<eg::EffectGraphLayer>* siblings = nullptr,
                             std::uint32_t below = 0);
  std::uint32_t film(gpu::CommandList&, const Stack&, std::uint32_t below,
                     const eg::LayerKind::Film& layer);
  std::uint32_t resolve_layer(gpu::CommandList&, const LayerResult&);
  // With `over`, the layer at that opacity laid over `below` by the shader's own pass.
  std::optional<std::uint32_t> user_shader(gpu::CommandList&, const Stack&, std::uint32_t below,
                                           const eg::LayerKind::Shader& layer,
                                           std::optional<float> over = std::nullopt);
  // `made`: the halvings `texture` already had, a picture of width x height made smaller.
  std::uint32_t blur_from(gpu::CommandList&, std::uint32_t texture, std::uint32_t width,
                          std::uint32_t height, float radius, bool keep_small,
                          std::optional<float> bright, const std::vector<PointFilter>* run,
                          int made = 0);
  // The pipeline that draws as `pipe` does and lays the result over its target (premultiplied
  // over); none when there is no such twin.
  gpu::RenderPipeline over_twin(gpu::RenderPipeline pipe);
  // The pipeline of a point pass: an entry written for its run of filters alone (the software
  // rasteriser pays for every filter a shader holds, run or not); `same_size` when the picture
  // it reads is the size of its target, so each pixel takes the texel under it.
  gpu::RenderPipeline run_pipeline(const Fx& record, bool same_size);
  // The content entry built for one kind, blended by `blend` (none: replace).
  gpu::RenderPipeline kind_pipeline(const char* entry, int kind, std::optional<Variant> blend);
  // An entry of the effect module (built with `defines` before its code), blended by `blend`
  // (none: replace), built on its first use and kept.
  gpu::RenderPipeline entry_pipeline(const char* entry, const std::string& defines = {},
                                     std::optional<Variant> blend = std::nullopt);
  // The fill and outline coverage of a drawn path, rastered on the CPU (at most 1024 px on its
  // long side) into a pool texture held to the end of the frame; none in another format.
  std::optional<std::uint32_t> pen_coverage(const Stack&, const eg::LayerKind::Shape& shape,
                                            float trim, float outline_width, bool fill);
  static Fx edge_params(const Stack&, const eg::LayerKind::Edge& edge);
  void paint(gpu::CommandList&, const Stack&, std::uint32_t target, const std::string& layer_id,
             const eg::LayerKind::Paint& layer, Vec4 m0, Vec4 m1);
  void particles(gpu::CommandList&, const Stack&, std::uint32_t target, const std::string& layer_id,
                 const qm_core::model::particles::Particles& layer, Vec4 m0, Vec4 m1);
  // One render pass of stamp runs into `target` with the record in the next paint slot.
  void draw_stamps(gpu::CommandList&, std::uint32_t target, gpu::Buffer stamps,
                   const std::vector<paint_stamps::Run>& runs, Vec4 size, Vec4 m0, Vec4 m1,
                   Vec4 opts);
  // A run of per-pixel filters a shader layer works out itself instead of reading its
  // picture: the run's record (by its place in the frame's records) and the pictures it reads.
  struct RunRead {
    std::size_t record = 0;
    std::optional<std::uint32_t> t0, t1;
  };
  void record_pass(gpu::CommandList&, gpu::RenderPipeline, bool load, Fx record,
                   std::uint32_t target, std::optional<std::uint32_t> t0,
                   std::optional<std::uint32_t> t1, std::optional<std::uint32_t> t2,
                   const RunRead* run = nullptr);
  gpu::BindGroup bind_group(std::optional<std::uint32_t> t0, std::optional<std::uint32_t> t1,
                            std::optional<std::uint32_t> t2, const RunRead* run = nullptr);
  // The WGSL of `fx_stack_under` for a shader layer over the picture a run pass would draw.
  static std::string under_code(const Fx& run);

  struct PoolEntry {
    std::uint32_t width = 0, height = 0;
    gpu::Owned<gpu::Texture> texture;
    gpu::Owned<gpu::TextureView> view;
    bool in_use = false, kept = false;
  };
  struct ResultSlot {
    std::optional<std::uint32_t> texture;
    bool used = false;
  };

  gpu::Device* device_;
  gpu::TextureFormat format_ = gpu::TextureFormat::Rgba8Unorm;
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::Sampler> sampler_;
  gpu::Owned<gpu::Texture> blank_;
  gpu::Owned<gpu::TextureView> blank_view_;
  std::vector<gpu::Owned<gpu::RenderPipeline>> pipelines_;
  std::array<gpu::RenderPipeline, 8>
      plain_{};  // content, filter, composite, cover, point, gauss, copy, bright
  gpu::RenderPipeline present_{};
  std::array<gpu::RenderPipeline, 3> content_blend_{}, blit_{};
  gpu::Owned<gpu::Buffer> params_;
  std::uint64_t params_capacity_ = 0;
  std::vector<Fx> records_;
  // The last pass record_pass recorded: where its commands start and end in the list, its
  // target and its pipeline.
  struct LastPass {
    std::size_t begin = 0, end = 0;
    std::uint32_t target = 0;
    gpu::RenderPipeline pipe{};
    std::optional<RunRead> run;  // set for a run of per-pixel filters
  };
  std::optional<LastPass> last_;
  // Entry points of the built-in pipelines, and the twins made of them (and of shader layers'
  // pipelines) that lay their result over the target.
  std::map<std::uint32_t, std::pair<gpu::ShaderModule, const char*>> entries_;
  // The point passes' pipelines, one per run of filters (by the body of its entry), those of
  // content passes by entry, kind and blend, and the modules they were made from.
  std::map<std::string, gpu::RenderPipeline> runs_;
  std::vector<gpu::Owned<gpu::ShaderModule>> run_modules_;
  std::map<std::uint32_t, gpu::RenderPipeline> twins_;
  // Buffers outgrown during a frame, still bound by its earlier passes, with their sizes.
  std::vector<std::pair<gpu::Owned<gpu::Buffer>, std::uint64_t>> retired_;
  float progress_ = 0;
  // The mattes of the stack walk under way, by layer id.
  std::map<std::string, std::uint32_t>* mattes_ = nullptr;
  std::uint32_t film_count_ = 0;
  // Bind groups of this frame, released at its end.
  std::vector<gpu::Owned<gpu::BindGroup>> groups_;
  std::vector<PoolEntry> pool_;
  std::vector<ResultSlot> slots_;
  std::uint32_t frame_width_ = 1, frame_height_ = 1;
  // While a stack is drawn: picture A made smaller for its first blur, and by how many halvings.
  std::optional<std::uint32_t> halved_a_;
  int halved_a_count_ = 0;
  // Film looks are drawn by the compositor's colour-layer drawing, sixteen per effect.
  std::unique_ptr<compositor::ColorLayerPass> film_pass_;
  gpu::BindGroup lut_placeholder_{};
  gpu::Owned<gpu::Texture> film_source_;
  std::uint32_t film_width_ = 0, film_height_ = 0;
  // Shader layers by the hash of their code and parameter names: the pipeline (owned in
  // `pipelines_`) or the text of why it did not build, kept so a failure is not rebuilt.
  std::map<std::uint64_t, std::expected<gpu::RenderPipeline, std::string>> user_shaders_;
  // The code, parameter names and worked-out stack below (`fx_stack_under`, empty when read
  // from t2) of each built shader layer, by pipeline id, to build its twin.
  struct UserCode {
    std::string code;
    std::vector<std::string> names;
    std::string under;
  };
  std::map<std::uint32_t, UserCode> user_codes_;

  // Paint: the stamp module, its layout, the paint and erase pipelines, the per-frame records
  // (256-byte slots), and each layer's stamps by (effect, layer id) while it is drawn.
  struct PaintRecord {
    Vec4 size, m0, m1, opts;
    std::array<Vec4, 12> pad{};
  };
  static_assert(sizeof(PaintRecord) == 256);
  struct PaintEntry {
    std::uint64_t content = 0;
    gpu::Owned<gpu::Buffer> stamps;
    std::vector<paint_stamps::Run> runs;
    bool used = false;
  };
  gpu::Owned<gpu::ShaderModule> paint_module_;
  gpu::Owned<gpu::BindGroupLayout> paint_layout_;
  gpu::RenderPipeline paint_normal_{}, paint_erase_{};
  gpu::Owned<gpu::Buffer> paint_params_;
  std::vector<PaintRecord> paint_records_;
  std::map<std::pair<std::uint64_t, std::string>, PaintEntry> paints_;
  std::uint64_t paint_builds_ = 0;
  struct ParticleEntry {
    gpu::Owned<gpu::Buffer> stamps;
    std::uint32_t capacity = 0;
    bool used = false;  // this frame: a second draw of the key takes a buffer of its own
  };
  std::map<std::pair<std::uint64_t, std::string>, ParticleEntry> particles_;
  // Stamp buffers replaced or taken during a frame, still read by its earlier passes.
  std::vector<gpu::Owned<gpu::Buffer>> frame_buffers_;
  // The brush atlas (tips and grains as single-byte array textures, the repeating grain
  // sampler) and the picture-tip paths it was built from.
  gpu::Owned<gpu::Texture> atlas_tips_, atlas_grains_;
  gpu::Owned<gpu::TextureView> atlas_tips_view_, atlas_grains_view_;
  gpu::Owned<gpu::Sampler> grain_sampler_;
  std::vector<std::string> atlas_paths_;
  // An atlas replaced during a frame, still bound by its earlier passes.
  std::vector<gpu::Owned<gpu::Texture>> atlas_retired_;
  std::vector<gpu::Owned<gpu::TextureView>> atlas_retired_views_;
  std::uint32_t atlas_tip_layers_ = 0;
  std::uint64_t atlas_builds_ = 0;
};

// A clip effect that only lays a flat colour over the whole of its clip's picture (the picture
// as it is, then a solid over the canvas, each plain and blending normally, nothing keyed but
// the solid's opacity) is that colour over the canvas drawn just after the clip: the quad it
// is, at the pass's progress and opacity. None for any other pass.
std::optional<draw_list::Shape> colour_wash(const draw_list::EffectLayer& pass, std::uint32_t width,
                                            std::uint32_t height);

}  // namespace qm_engine::effects
