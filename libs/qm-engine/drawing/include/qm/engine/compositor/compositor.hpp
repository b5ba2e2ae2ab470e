#pragma once

// The GPU compositor of one output size: the output picture, the layer pipelines, the video
// slots with their planes, mattes and masks, and the readbacks (RGBA, NV12). Used by one
// thread at a time; made once per output size and then used frame after frame.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/engine/compositor/planes.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/encode/lent_planes.hpp"
#include "qm/engine/gpu/context.hpp"

namespace qm_engine::flow {
struct FlowField;
}

namespace qm_engine::effects {
class EffectPass;
}

namespace qm_engine::compositor {

// Where uploaded media goes: the camera slot, or video slot n.
struct PlaneTarget {
  bool camera = false;
  std::uint32_t index = 0;
  static PlaneTarget camera_slot() { return {true, 0}; }
  static PlaneTarget video(std::uint32_t n) { return {false, n}; }
};

struct VideoPlanes {
  std::span<const std::uint8_t> luma;    // width x height bytes
  std::span<const std::uint8_t> chroma;  // interleaved Cb Cr, (width / 2) x (height / 2) pairs
  std::uint32_t width = 0, height = 0;
};

struct LayerMask {
  std::span<const std::uint8_t> bytes;  // width x height
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
};

struct Nv12Frame {
  std::vector<std::uint8_t> luma, chroma;
  std::uint32_t width = 0, height = 0;
  // Set where the frame is its lone footage's planes (`lone_footage_as_planes`): those planes,
  // lent, in place of `luma` and `chroma`, which are then left as they were.
  encode::LentPlanes lent;
};

// A see-through picture's planes, BT.709 limited range: luma and alpha width x height,
// chroma interleaved Cb Cr, (width / 2) x (height / 2) pairs weighted by alpha.
struct YuvaFrame {
  std::vector<std::uint8_t> luma, chroma, alpha;
  std::uint32_t width = 0, height = 0;
};

struct CompositorError {
  enum class Kind : std::uint8_t { Gpu, Size, Shader };
  Kind kind = Kind::Gpu;
  gpu::GpuError gpu;  // for Kind::Gpu, passed on unchanged
  std::string text;
};

// Uniform records written by the composite pass.
struct Globals {
  draw_list::Vec4 size;  // output width, height, focal, scene camera
  draw_list::Vec4 info;  // lights, ambient, motion taps, 0
  std::array<draw_list::Light, 8> lights{};
};
static_assert(sizeof(Globals) == 416);

inline constexpr std::uint32_t kMaxQuads = 4072;
inline constexpr std::uint32_t kMaxOverlayQuads = 24;
inline constexpr std::uint32_t kQuadSlots = 4096;
inline constexpr std::uint32_t kBackdropSlot = 255;

class TextPass;
struct SpriteDraw;
struct DrawStep;
class ColorLayerPass;
class LutTextures;
class RampPass;
class PrivacyPass;
class BackdropPass;
class BackdropBlur;
class FrameBlend;
class SmoothMotion;
struct FootageCopy;
struct LaidPicture;

class Compositor {
 public:
  // The shared device; sizes below 2 or above the device's texture limit are refused.
  static std::expected<std::unique_ptr<Compositor>, CompositorError> open(std::uint32_t width,
                                                                          std::uint32_t height);
  // As `open`, but where the shared device has not started and only a software device can
  // start here, on a device that starts at the first frame that needs a GPU pass
  // (`gpu::DeferredDevice`): frames whose pictures are all laid on the processor never load the
  // driver. A device that can't start then fails the reads of that first frame
  // (`device_start_error`).
  static std::expected<std::unique_ptr<Compositor>, CompositorError> open_on_first_draw(
      std::uint32_t width, std::uint32_t height);
  // Sizes of 0 are taken as 1; sizes above the device's limit are refused.
  static std::expected<std::unique_ptr<Compositor>, CompositorError> create(
      gpu::GpuContext, std::uint32_t width, std::uint32_t height, gpu::TextureFormat format);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  void render(const draw_list::Scene&);
  void render_with_camera(const draw_list::Camera&, const draw_list::Scene&);

  // Straight-alpha RGBA, width x height x 4, top row first, no padding.
  std::expected<void, std::string> read_rgba(std::vector<std::uint8_t>& out);
  std::expected<void, std::string> pack_nv12(Nv12Frame& frame);

  // The picture drawn last, its read-back queued behind its passes without waiting, so the
  // next frame can be drawn while this one is still on its way. Up to `kReadbacksInFlight`
  // may be open at once; each is read once, in any order, by the calls below.
  struct OutputReadback {
    std::uint32_t buffer = 0;
    gpu::SubmissionIndex submission = 0;
    // Above 0: the frame's layers without its footage were drawn as base `base`: a drawn
    // frame's read-back keeps them, a frame made over them (`from_base`) was not drawn and
    // reads them back from the processor's copy.
    std::uint64_t base = 0;
    bool from_base = false;
  };
  static constexpr std::uint32_t kReadbacksInFlight = 3;
  // The read-backs open at once, 1 to kReadbacksInFlight: a caller that reads each frame before
  // drawing the next needs one (a read-back buffer holds a whole RGBA picture).
  std::uint32_t readbacks_in_flight = kReadbacksInFlight;
  OutputReadback queue_readback();
  std::expected<void, std::string> read_rgba(const OutputReadback&, std::vector<std::uint8_t>& out);
  // Packed on the processor from the read-back, whatever `pack_on_gpu` says.
  std::expected<void, std::string> pack_nv12(const OutputReadback&, Nv12Frame& frame);
  // The see-through planes of the picture made straight, packed on the GPU: the planes the
  // straight RGBA read-back converts to, in 2.5 bytes a pixel instead of 4.
  std::expected<void, std::string> pack_yuva(YuvaFrame& frame);

  // `keeper`, when given, keeps the planes' bytes as they are for as long as it is held: the
  // compositor then keeps it where it would keep a copy of the planes.
  void upload_video(PlaneTarget, const VideoPlanes&, std::shared_ptr<const void> keeper = {});
  // A decoded frame's planes, kept by its buffer. One that stands for its decoder's picture is
  // kept as it is where the layer may be copied: its planes are packed only where a road reads
  // them, and alone in an export frame it is lent on whole.
  void upload_video(PlaneTarget, const decode::DecodedFrame& frame);
  void upload_matte(PlaneTarget, std::span<const std::uint8_t> bytes, std::uint32_t width,
                    std::uint32_t height, std::uint64_t stamp);
  void clear_matte(PlaneTarget);
  void set_layer_mask(PlaneTarget, const std::optional<LayerMask>&);
  void set_lut(PlaneTarget, const std::optional<std::string>& name);
  void keep_frame(PlaneTarget);
  // Frame blending: adds the slot's current picture, weighted, into the slot's blend planes
  // (cleared first when `first`); finishing makes the sum the slot's picture (false when no
  // blend was under way); ending drops a blend under way.
  void blend_add(PlaneTarget, double weight, bool first);
  bool blend_finish(PlaneTarget);
  void blend_end(PlaneTarget);
  // Smooth slow motion: the moment t from the slot's kept frame (A, see `keep_frame`) to its
  // current one (B), moved along the pair's flow, drawn into the blend planes in place of any
  // sum; finish the blend to show it. False (nothing drawn) without a kept frame of B's size.
  bool smooth_add(PlaneTarget, const std::shared_ptr<const flow::FlowField>& field, float t);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t motion_taps = 32;
  bool transparent = false;
  // Off: `pack_nv12` and `pack_yuva` read the picture back as RGBA and pack it on the
  // processor. Off by default on a software device, where the packing passes cost several
  // times the processor time of packing the read-back; the planes are the same within a step.
  bool pack_on_gpu = true;
  // A preview shows a see-through canvas colour over a checkerboard.
  bool preview = false;
  // Footage drawn upright at or below its decoded size with no look that reads around a
  // pixel is resampled on the processor to its drawn size and only fetched on the GPU (the
  // same bilinear reads); off, it is always filtered on the GPU.
  bool copy_footage = true;
  // With `copy_footage`, plain footage covering the frame that one effect takes only through
  // its first blur is made on the processor at the size that blur halves it to; off, it is
  // made at the frame's size and halved on the GPU.
  bool shrink_footage_for_blur = true;
  // With the picture packed on the processor (`pack_on_gpu` off), the topmost pictures of a
  // frame that show their texels one for one (a code layer's frame over the whole picture, say)
  // are laid over its read-back instead of drawn: the same pixels, without a software GPU's
  // pass over them. The output texture then lacks them: on only where every read of the
  // picture goes through `read_rgba`, `pack_nv12` or `pack_yuva`.
  bool lay_pictures_on_readback = false;
  // Set by the caller before `render` when the scene is the one drawn last but for the
  // pictures of its video layers (an export's held layers over playing footage). With
  // `lay_pictures_on_readback`, such a frame whose footage is laid over the read-back is not
  // drawn again: the last drawn layers are taken from the processor's copy of them.
  bool same_layers_as_last = false;
  // With `lay_pictures_on_readback`, opaque footage copied over the whole frame under layers
  // that blend normally lies under the read-back: the layers are drawn over a clear frame and
  // blended over the footage's own planes. Off, such footage is drawn with the layers.
  bool lay_layers_over_footage = true;
  // With `lay_pictures_on_readback`, a frame that is only opaque footage over all of it at its
  // own size (nothing drawn or laid over it, no look, no effect) is packed as the footage's
  // planes as they came, its own chroma included, instead of as its colour packed back (which
  // reads the chroma through the sampler): `pack_nv12` lends them (`Nv12Frame::lent`), held as
  // the uploader lent them or in a copy no later frame writes into while they are held. Off,
  // such a frame is packed from its colour.
  bool lone_footage_as_planes = false;
  // A clip effect that washes a flat colour over its clip's picture is drawn as that colour's
  // quad (`effects::colour_wash`); over footage laid under the layers, the colour is washed
  // over the footage's planes instead, and the layers above are those drawn without it. Off,
  // it is drawn by the effect's passes.
  bool draw_washes_as_quads = true;
  // On a software device (on by default there), a clip effect that is only a glow over its
  // footage's whole picture (`effects::EffectPass::picture_glow`), footage copied in plain over
  // the whole frame, is made on the processor over the footage's coloured pixels, and the
  // footage drawn or laid as any other in the effect's place. Off, the effect's passes draw it.
  bool glow_footage_on_processor = false;

  gpu::Device& device() const { return *ctx_.device; }
  // Whether the device has started: false only while one opened on the first draw waits.
  bool device_started() const;
  // The error a device opened on the first draw could not start with, if it could not.
  std::optional<gpu::GpuError> device_start_error() const;
  gpu::Texture output_texture() const { return output_.get(); }
  TextPass& text_pass() { return *sprites_; }
  // How many sprite pictures, and how many video layers, the last frame laid over its
  // read-back instead of drawing them (the framed video counted with the video layers); how many
  // frames were made over layers drawn before.
  std::size_t pictures_laid_on_readback() const;
  std::size_t footage_laid_on_readback() const;
  std::uint64_t frames_made_over_layers() const;
  // How many frames had their footage laid under their layers (`lay_layers_over_footage`).
  std::uint64_t frames_over_footage() const;
  // How many frames `pack_nv12` gave as their lone footage's planes (`lone_footage_as_planes`).
  std::uint64_t frames_of_lone_footage() const;
  // The slot list grows on demand; exposed for tests of slot reuse.
  std::size_t slot_count() const { return slots_.size(); }
  const LutTextures& luts() const { return *luts_; }
  const ColorLayerPass& color_layer_pass() const { return *color_layers_; }
  const BackdropPass& backdrop_pass() const { return *backdrop_; }
  // Made on the first frame that holds an effect; none before.
  const effects::EffectPass* effect_pass() const { return effects_.get(); }

  struct Planes {
    gpu::Owned<gpu::Texture> luma, chroma;
    gpu::Owned<gpu::TextureView> luma_view, chroma_view;
    gpu::Owned<gpu::BindGroup> bind_group;  // "video": camera buffer, luma, chroma, sampler
    std::uint32_t width = 0, height = 0;
    bool held = false;
  };
  struct Matte {
    MaskTexture picture;
    std::uint64_t stamp = 0;
  };
  struct Mask {
    MaskTexture picture;
    std::uint64_t id = 0;
  };
  struct Slot {
    std::optional<std::string> lut;
    std::shared_ptr<Planes> planes;
    gpu::Owned<gpu::Buffer> camera;  // "overlay camera", or "camera" for the camera slot
    std::optional<Matte> matte;
    std::optional<Mask> mask;
    std::shared_ptr<Planes> kept;  // a second reference kept for mixing
    gpu::BindGroup lut_group;      // this frame's table (the cache's placeholder when none)
    std::shared_ptr<Planes> blend;  // 16-bit float sums of blended frames
    bool blending = false;
    std::shared_ptr<FootageCopy> copy;  // footage drawn from planes of its drawn size
  };
  Slot& slot(PlaneTarget);

 private:
  Compositor() = default;
  std::expected<void, CompositorError> build(gpu::GpuContext, std::uint32_t, std::uint32_t,
                                             gpu::TextureFormat);
  void composite(const draw_list::Scene&, const draw_list::Camera* camera);
  // The scene without its one effect when that effect is a glow over a video layer's picture
  // or the framed video's (`camera`) drawn right before it, footage copied in plain over the
  // whole frame: the glow is then set on the footage's copy (`FootageCopy::glow`). None
  // otherwise.
  std::optional<draw_list::Scene> glows_on_footage(const draw_list::Scene&,
                                                   const draw_list::Camera* camera);
  // One frame's drawing, step by step.
  struct FrameDraw;
  // Which sprite layers (by index) are left out of the passes to be laid over the read-back.
  std::vector<std::uint8_t> lay_top_pictures(const draw_list::Scene&, std::span<const DrawStep>,
                                             std::span<const SpriteDraw>);
  // Which video layers (by index) are left out of the passes to be laid over the read-back,
  // below the laid sprite layers `laid`: footage copied in as its pixels, where nothing drawn
  // after it can touch its box. Their pictures go first in the laid list.
  // With `with_camera`, the framed video drawn this frame is one of them (`LaidFrames::camera`).
  std::vector<std::uint8_t> lay_footage(const draw_list::Scene&, std::span<const DrawStep>,
                                        std::span<const SpriteDraw>,
                                        std::span<const std::uint8_t> laid, bool with_camera);
  // A queued read-back of the output picture, mapped (premultiplied, rows `rgba_pitch_` bytes
  // apart), or the kept base a frame was made over; give it back with `release_output`.
  std::expected<std::span<const std::byte>, std::string> map_output(const OutputReadback&);
  void release_output(const OutputReadback&);
  // The planes of a read-back whose first laid picture is footage under its layers (`rows`,
  // `size` bytes), the other laid pictures over them.
  void pack_over_footage(const OutputReadback&, const std::uint8_t* rows, std::size_t size,
                         std::span<const LaidPicture> laid, Nv12Frame& frame);
  void draw_video(gpu::CommandList&, const Slot&, const draw_list::Camera&) const;
  // With `halvings`, a plain layer covering the frame is made that much smaller for the one
  // effect that takes it (see `effects::EffectPass::first_blur_halvings`).
  void prepare_copy(Slot&, draw_list::Camera record, int halvings = 0);
  // Writes planes kept on the host for a copy into the slot's textures, if not yet done.
  void write_planes(Slot&);
  // Both uploads: `frame`, where given, is the frame the planes are, kept as it is on the copy
  // road while it stands for its decoder's picture (`planes` then gives only its size).
  void upload_planes(PlaneTarget, VideoPlanes planes, std::shared_ptr<const void> keeper,
                     const decode::DecodedFrame* frame);
  void draw_copy(gpu::CommandList&, const FootageCopy&) const;
  // The quads drawn under the framed video (its frame, shadow, dimming).
  void draw_camera_overlay(gpu::CommandList&, std::size_t overlay_quads) const;
  // Draws the scene's effect `index` with its pictures and lays it over `target`; an effect
  // that reads the frame drawn so far takes a copy of `drawn` (the texture behind `target`).
  void draw_effect(gpu::CommandList&, const draw_list::Scene&, std::uint32_t index,
                   gpu::TextureView target, gpu::Texture drawn, std::uint32_t& slot);

  template <class H>
  gpu::Owned<H> own(H h) {
    return gpu::Owned<H>(ctx_.device.get(), h);
  }

  gpu::GpuContext ctx_;
  std::uint32_t width_ = 1, height_ = 1;
  gpu::TextureFormat format_ = gpu::TextureFormat::Rgba8Unorm;
  gpu::Owned<gpu::Texture> output_;
  gpu::Owned<gpu::TextureView> output_view_;
  gpu::Owned<gpu::Buffer> globals_, quads_;
  gpu::Owned<gpu::Sampler> sampler_;
  gpu::Owned<gpu::ShaderModule> video_module_, quads_module_, pack_module_;
  gpu::Owned<gpu::BindGroupLayout> globals_layout_, video_layout_, single_layout_, pack_layout_;
  gpu::Owned<gpu::BindGroup> globals_group_;
  MaskTexture white_;
  std::vector<gpu::Owned<gpu::RenderPipeline>> pipelines_;
  gpu::RenderPipeline video_normal_, video_plain_normal_, video_bare_normal_, video_copy_normal_,
      quad_normal_, quad_plain_normal_, quad_flat_normal_;
  std::array<gpu::RenderPipeline, 6> video_blend_{}, video_plain_blend_{}, quad_blend_{},
      quad_plain_blend_{};
  std::vector<Slot> slots_;
  Slot camera_slot_;
  std::optional<PackPlane> pack_y_, pack_uv_;
  std::optional<PackPlane> pack_ya_, pack_uva_;  // made on the first see-through pack
  std::array<gpu::Owned<gpu::Buffer>, kReadbacksInFlight> rgba_readbacks_;
  std::uint32_t next_readback_ = 0;
  std::uint32_t rgba_pitch_ = 0;
  std::vector<std::uint8_t> straight_;  // the processor's see-through packing works here
  // The pictures left out of the last frame's passes, and those of each queued read-back.
  struct LaidFrames;
  std::unique_ptr<LaidFrames> laid_;
  gpu::SubmissionIndex last_submission_ = 0;
  draw_list::Camera camera_record_;  // the camera overlay's record of the current frame
  std::unique_ptr<TextPass> sprites_;
  std::unique_ptr<LutTextures> luts_;
  std::unique_ptr<ColorLayerPass> color_layers_;
  std::unique_ptr<RampPass> ramps_;
  std::unique_ptr<PrivacyPass> privacy_;
  std::unique_ptr<BackdropPass> backdrop_;
  std::unique_ptr<BackdropBlur> backdrop_blur_;  // made on the first blurred backdrop
  std::unique_ptr<FrameBlend> frame_blend_;      // made on the first blended frame
  std::unique_ptr<SmoothMotion> smooth_;         // made on the first smooth frame
  std::unique_ptr<effects::EffectPass> effects_;  // made on the first frame with an effect
  bool effects_failed_ = false;
  // What privacy shapes and colour layers read: the frame drawn so far.
  gpu::Owned<gpu::Texture> frame_copy_;
};

// Draw steps of one frame, from the order list: runs of quads with one blend value become one
// step over [index, end); every other kind is one step with the running index of its kind.
struct DrawStep {
  draw_list::SceneKind kind = draw_list::SceneKind::Quad;
  std::uint32_t index = 0, end = 0;
  bool operator==(const DrawStep&) const = default;
};
std::vector<DrawStep> draw_steps(const draw_list::Scene&);

// Whether a video layer uses any look that only the full video shader draws; layers that do
// not are drawn by its plain entry, which gives the same picture for them.
bool needs_full_video_shader(const draw_list::Camera&);
// The same for shape layers: motion blur and the light-edge, cover and film reveals.
bool needs_full_quad_shader(const draw_list::Shape&);
// Device bodies are drawn only by the entries that have them.
bool is_device_body(const draw_list::Shape&);

// The clear colour of the output: the canvas colour, opaque; in transparent mode the canvas
// colour times an opacity strictly between 0 and 1, else fully transparent.
gpu::Color clear_color(const draw_list::Scene&, bool transparent);

}  // namespace qm_engine::compositor
