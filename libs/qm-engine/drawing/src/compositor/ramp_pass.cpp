/*
 * Keeps an offscreen layer with a mip chain and draws it back over a target, once per ramp, with
 * that ramp's uniforms, mask and blend mode. create makes the pipelines and fallback pictures
 * once; prepare runs each frame, before any recording, to size the pictures and store the settings
 * of each ramp by index. After the layer's top level has been drawn, record_mips fills the lower
 * levels from it, and draw then samples the whole chain. Both recording methods take only a ramp
 * index, so they rely on the arrays prepare filled.
 */
#include "compositor/ramp_pass.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

namespace {
// Distance between two ramps in the uniform buffer. Dynamic uniform offsets have to be aligned,
// commonly to 256 bytes, so the ramps can't be packed by their own size: ramp 3 starts at byte
// 768. A Ramp must fit in one slot.
constexpr std::uint32_t kSlotBytes = 256;
}

std::vector<MipBinding> ramp_mip_bindings(Texture texture, const RampPassObjects& pass,
                                          TextureView highlights, std::uint32_t first,
                                          std::uint32_t end, const char* label) {
  Device& dev = *pass.device;
  std::vector<MipBinding> out;
  // Level 0 has no level above it to read, so the loop starts at 1 even when first is 0. With
  // first 1 and end 4 it makes levels 1, 2 and 3, which read levels 0, 1 and 2.
  for (std::uint32_t i = std::max(first, 1u); i < end; ++i) {
    MipBinding b;
    // Each view covers one level only, because a pass can't sample the level it is drawing into;
    // with separate views the target and the source lie in the same texture without overlapping.
    b.target = {&dev, dev.create_view(texture, {i, 1})};
    b.read = {&dev, dev.create_view(texture, {i - 1, 1})};
    b.group = {&dev, dev.create_bind_group({label,
                                            pass.layout,
                                            {{0, BufferBinding{pass.uniforms, 0, 16}},
                                             {1, b.read.get()},
                                             {2, pass.sampler},
                                             {3, highlights}}})};
    out.push_back(std::move(b));
  }
  return out;
}

// The shorter side sets the count, halved until it reaches 1: for 100 by 40 it runs 40, 20, 10, 5,
// 2, 1, which is bit_width(40) = 6 levels. At 1920 by 1080 the 11 levels of 1080 are cut to 8. A
// zero side counts as 1 and gives one level, so the result lies between 1 and 8.
std::uint32_t RampPass::mips_for(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t side = std::max(std::min(width, height), 1u);
  return std::min<std::uint32_t>(std::bit_width(side), 8);
}

// Stops at the first pipeline that fails and returns its error; the half-built pass is then
// released with the unique_ptr. The output size buffer and the sampler are kept as plain handles,
// so they must outlive the pass.
std::expected<std::unique_ptr<RampPass>, std::string> RampPass::create(Device& dev,
                                                                       TextureFormat format,
                                                                       Buffer output_size,
                                                                       Sampler sampler) {
  std::unique_ptr<RampPass> p(new RampPass(dev));
  p->format_ = format;
  p->output_size_ = output_size;
  p->sampler_ = sampler;
  p->module_ = {&dev, gpu_shader_module(dev, "ramp", shaders::module_source("ramp"))};
  const BindGroupLayoutEntry frame_entries[] = {
      {shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler},
      {shader_stage::Fragment, BindingType::Texture2D}};
  const BindGroupLayoutEntry ramp_entries[] = {
      {shader_stage::Fragment, BindingType::UniformBufferDynamic}};
  const BindGroupLayoutEntry single_entries[] = {{shader_stage::Fragment, BindingType::Texture2D}};
  p->frame_layout_ = {&dev, gpu_bind_group_layout(dev, frame_entries)};
  p->ramp_layout_ = {&dev, gpu_bind_group_layout(dev, ramp_entries)};
  p->single_layout_ = {&dev, gpu_bind_group_layout(dev, single_entries)};
  // All pipelines share these four groups, so every pass has to bind all of them, even one whose
  // shader has no use for a mask or a matte.
  const BindGroupLayout layouts[] = {p->frame_layout_.get(), p->ramp_layout_.get(),
                                     p->single_layout_.get(), p->single_layout_.get()};
  auto put_back = gpu_render_pipeline(dev, p->module_.get(), "ramp_vs", "ramp_fs", layouts, format,
                                      kPremultipliedOver, {});
  if (!put_back) return std::unexpected(put_back.error());
  p->put_back_ = {&dev, *put_back};
  // Blend modes 1 to 6 take entries 0 to 5; mode 0 is the ordinary put-back made above. draw
  // subtracts 1 from the mode to find its pipeline.
  const auto states = blend_mode_states(kBlendModeColors);
  for (std::size_t i = 0; i < 6; ++i) {
    auto b = gpu_render_pipeline(dev, p->module_.get(), "ramp_vs", "ramp_fs", layouts, format,
                                 states[i], {});
    if (!b) return std::unexpected(b.error());
    p->put_back_blend_[i] = {&dev, *b};
  }
  auto down = gpu_render_pipeline(dev, p->module_.get(), "ramp_vs", "ramp_down_fs", layouts, format,
                                  std::nullopt, {});
  if (!down) return std::unexpected(down.error());
  p->down_ = {&dev, *down};
  auto highlights = gpu_render_pipeline(dev, p->module_.get(), "ramp_vs", "ramp_hl_fs", layouts,
                                        TextureFormat::Rgba16Float, std::nullopt, {});
  if (!highlights) return std::unexpected(highlights.error());
  p->highlights_ = {&dev, *highlights};
  // Same shader as down_, but a pipeline is tied to the format of its target, and the highlights
  // are Rgba16Float whatever format the layer has.
  auto highlights_down = gpu_render_pipeline(dev, p->module_.get(), "ramp_vs", "ramp_down_fs",
                                             layouts, TextureFormat::Rgba16Float, std::nullopt, {});
  if (!highlights_down) return std::unexpected(highlights_down.error());
  p->highlights_down_ = {&dev, *highlights_down};
  // What the passes that read no highlights bind in their place: one dark pixel.
  p->no_highlights_ = {
      &dev, dev.create_texture({.label = "no highlights",
                                .width = 1,
                                .height = 1,
                                .format = TextureFormat::Rgba16Float,
                                .usage = texture_usage::CopyDst | texture_usage::TextureBinding})};
  // One Rgba16Float pixel is four 2-byte channels, hence 8 bytes, all zero.
  const std::array<std::byte, 8> dark{};
  dev.write_texture(p->no_highlights_.get(), dark, 8, 1, 1);
  p->no_highlights_view_ = {&dev, dev.create_view(p->no_highlights_.get())};
  p->ramps_ = {&dev, dev.create_buffer({"blur ramps", draw_list::kMaxRamps * kSlotBytes,
                                        buffer_usage::Uniform | buffer_usage::CopyDst})};
  // The binding covers a single Ramp at offset 0; the dynamic offset given with SetBindGroup moves
  // it to the wanted slot, so one group serves all ramps.
  p->ramp_group_ = {&dev, dev.create_bind_group(
                              {"blur ramps",
                               p->ramp_layout_.get(),
                               {{0, BufferBinding{p->ramps_.get(), 0, sizeof(draw_list::Ramp)}}}})};
  // Bound wherever a ramp has no mask or matte of its own, so that groups 2 and 3 are always
  // filled.
  p->white_ = layer_mask_texture(dev, p->single_layout_.get(), 1, 1);
  const std::uint8_t white = 255;
  dev.write_texture(p->white_.texture.get(), std::as_bytes(std::span(&white, 1)), 1, 1, 1);
  return p;
}

void fit_ramp_to_sprites(draw_list::Ramp& r, std::span<const SpriteDraw> draws) {
  // Written as a negation so that a NaN in misc.y also leaves the box alone.
  if (!(r.misc.y >= 0.5f)) return;
  // Turns a float from the ramp into an index. NaN, infinity and negative values become 0, and the
  // cap at 1e9 keeps the conversion within what size_t can hold, since converting a float out of
  // range is undefined.
  auto index = [](float v) {
    return std::isfinite(v) && v > 0 ? std::size_t(std::min(v, 1e9f)) : std::size_t(0);
  };
  const std::size_t first = std::min(index(r.misc.z), draws.size());
  // The count is cut to what is left after first, so the range can't run past the sprites: with 10
  // draws, first 8 and count 5, it covers 8 and 9.
  const std::size_t end = first + std::min(index(r.misc.w), draws.size() - first);
  // Starts inside out, so the first sprite that counts sets all four edges. If none does, right
  // stays below left and the check after the loop keeps the ramp's own box.
  float left = 3.4e38f, top = 3.4e38f, right = -3.4e38f, bottom = -3.4e38f;
  for (std::size_t i = first; i < end; ++i) {
    const SpriteDraw& d = draws[i];
    if (d.skip) continue;
    left = std::min(left, d.bounds[0]);
    top = std::min(top, d.bounds[1]);
    right = std::max(right, d.bounds[2]);
    bottom = std::max(bottom, d.bounds[3]);
  }
  if (!(right > left) || !(bottom > top)) return;
  // The box is stored as centre and half size: bounds of 10, 20, 50, 40 give (30, 30, 20, 10).
  r.box_ = {(left + right) / 2, (top + bottom) / 2, (right - left) / 2, (bottom - top) / 2};
}

// Works in three steps whose order matters: the pictures first, as the ramps carry the mip count;
// then the masks, as each ramp says whether it has one; then the uniforms. The pictures are
// rebuilt only when the size changes, so a steady output size costs just the uploads.
void RampPass::prepare(const draw_list::Scene& scene, std::span<const SpriteDraw> draws,
                       std::uint32_t width, std::uint32_t height) {
  Device& dev = *device_;
  if (!layer_ || width_ != width || height_ != height) {
    // Views and groups that refer to the old textures go first, before the assignments below
    // release the textures themselves.
    levels_.clear();
    highlight_levels_.clear();
    layer_top_.reset();
    highlights_top_.reset();
    highlights_source_.reset();
    layer_group_.reset();
    layer_all_.reset();
    highlights_all_.reset();
    const std::uint32_t mips = mips_for(width, height);
    layer_ = {&dev, dev.create_texture({.label = "blur ramp layer",
                                        .width = width,
                                        .height = height,
                                        .mip_levels = mips,
                                        .format = format_,
                                        .usage = texture_usage::RenderAttachment |
                                                 texture_usage::TextureBinding |
                                                 texture_usage::CopyDst | texture_usage::CopySrc})};
    // Highlights are kept at a quarter of each side, at least one pixel: 1920 by 1080 gives 480 by
    // 270. Their chain is counted from that smaller size, so it can be shorter than the layer's.
    const std::uint32_t hw = std::max(width / 4, 1u), hh = std::max(height / 4, 1u);
    const std::uint32_t highlight_mips = mips_for(hw, hh);
    highlights_texture_ = {&dev, dev.create_texture({.label = "bokeh highlights",
                                                     .width = hw,
                                                     .height = hh,
                                                     .mip_levels = highlight_mips,
                                                     .format = TextureFormat::Rgba16Float,
                                                     .usage = texture_usage::RenderAttachment |
                                                              texture_usage::TextureBinding})};
    layer_all_ = {&dev, dev.create_view(layer_.get())};
    highlights_all_ = {&dev, dev.create_view(highlights_texture_.get())};
    // Used by draw: it reads every level of the layer together with every level of the highlights.
    layer_group_ = {&dev, dev.create_bind_group({"blur ramp layer",
                                                 frame_layout_.get(),
                                                 {{0, BufferBinding{output_size_, 0, 16}},
                                                  {1, layer_all_.get()},
                                                  {2, sampler_},
                                                  {3, highlights_all_.get()}}})};
    // Used while the highlights' top level is being drawn. That texture is the render target then
    // and can't be sampled in the same pass, so the dark pixel takes its place.
    highlights_source_ = {&dev, dev.create_bind_group({"bokeh highlights",
                                                       frame_layout_.get(),
                                                       {{0, BufferBinding{output_size_, 0, 16}},
                                                        {1, layer_all_.get()},
                                                        {2, sampler_},
                                                        {3, no_highlights_view_.get()}}})};
    // The chains are drawn level by level without the highlights (they are drawn after).
    const RampPassObjects objects{&dev, frame_layout_.get(), sampler_, output_size_};
    layer_top_ = {&dev, dev.create_view(layer_.get(), {0, 1})};
    highlights_top_ = {&dev, dev.create_view(highlights_texture_.get(), {0, 1})};
    levels_ = ramp_mip_bindings(layer_.get(), objects, no_highlights_view_.get(), 1, mips);
    highlight_levels_ =
        ramp_mip_bindings(highlights_texture_.get(), objects, no_highlights_view_.get(), 1,
                          highlight_mips, "bokeh mip");
    // The old matte has the wrong size; it is made again below only if a ramp of this frame needs
    // it.
    matte_ = {};
    width_ = width;
    height_ = height;
  }
  // Ramps past kMaxRamps are dropped here, and record_mips and draw check against the same limit.
  const std::size_t count = std::min(scene.ramps.size(), draw_list::kMaxRamps);
  const bool any_matte = std::any_of(scene.ramps.begin(), scene.ramps.begin() + count,
                                     [](const draw_list::Ramp& r) { return r.mask.z > 0.5f; });
  // Once made, the matte stays until the size changes, even through frames in which no ramp reads
  // it.
  if (any_matte && !matte_.texture) {
    // The track matte is a render target as well as a sampled picture.
    matte_.width = width;
    matte_.height = height;
    matte_.texture = {&dev, dev.create_texture({.label = "track matte",
                                                .width = width,
                                                .height = height,
                                                .format = format_,
                                                .usage = texture_usage::RenderAttachment |
                                                         texture_usage::TextureBinding |
                                                         texture_usage::CopySrc})};
    matte_.view = {&dev, dev.create_view(matte_.texture.get())};
    matte_.bind_group = {
        &dev,
        dev.create_bind_group({"track matte", single_layout_.get(), {{0, matte_.view.get()}}})};
  }
  for (std::size_t i = 0; i < count; ++i) {
    // ramp_masks may be shorter than ramps, and a ramp without an entry counts as unmasked. The
    // conditional yields a temporary, which the const reference keeps alive for this turn of the
    // loop.
    const auto& m = i < scene.ramp_masks.size() ? scene.ramp_masks[i] : std::nullopt;
    auto& slot = masks_[i];
    if (!m || !m->bytes) {
      slot.reset();
      continue;
    }
    const std::uint32_t w = std::max(m->width, 1u), h = std::max(m->height, 1u);
    // Too few bytes for one per pixel would make the upload read past their end, so such a mask is
    // dropped and the ramp is drawn with the white picture. The product is taken in size_t because
    // two 32-bit sides can overflow.
    if (m->bytes->size() < std::size_t(w) * h) {
      slot.reset();
      continue;
    }
    // The id stands for the mask's contents: with the same id and size nothing is uploaded, so
    // changed bytes need a new id to be seen.
    if (slot && slot->id == m->id && slot->picture.width == w && slot->picture.height == h)
      continue;
    // A new texture is made only for a new size; a new mask of the same size is written into the
    // existing one, whose bind group stays valid.
    if (!slot || slot->picture.width != w || slot->picture.height != h)
      slot = MaskSlot{layer_mask_texture(dev, single_layout_.get(), w, h), 0};
    dev.write_texture(slot->picture.texture.get(),
                      std::as_bytes(std::span(*m->bytes).first(std::size_t(w) * h)), w, w, h);
    slot->id = m->id;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Worked on as a copy, since the scene is const and the fields set below depend on this pass's
    // own pictures.
    draw_list::Ramp r = scene.ramps[i];
    fit_ramp_to_sprites(r, draws);
    r.dir.w = float(mip_count());
    r.mask.y = masks_[i] ? 1.0f : 0.0f;
    // With no matte picture the flag is cleared, so the uniform and uses_matte_ agree with the
    // white picture that draw then binds.
    if (!matte_.texture) r.mask.z = 0;
    uses_matte_[i] = r.mask.z > 0.5f;
    // Kept on the CPU side because pipelines and bind groups are chosen at recording time, when
    // only the ramp index is known.
    modes_[i] = r.misc.x;
    bokeh_[i] = r.focus.z > 0.5f;
    dev.write_buffer(ramps_.get(), i * kSlotBytes, bytes_of(r));
  }
}

void RampPass::record_mips(CommandList& list, std::uint32_t ramp) const {
  // Records one pass that fills a single level. Three vertices and no vertex buffer: ramp_vs has
  // to work out the positions itself.
  auto pass = [&](const char* label, TextureView target, RenderPipeline pipeline, BindGroup read) {
    list.push(cmd::BeginRenderPass{label, target, LoadOp::Clear, {}});
    list.push(cmd::SetPipeline{pipeline});
    list.push(cmd::SetBindGroup{0, read, {}});
    list.push(cmd::SetBindGroup{1, ramp_group_.get(), {0}});
    list.push(cmd::SetBindGroup{2, white_.bind_group.get(), {}});
    list.push(cmd::SetBindGroup{3, white_.bind_group.get(), {}});
    list.push(cmd::Draw{3, 1, 0, 0});
    list.push(cmd::EndRenderPass{});
  };
  // Level order is essential: level 2 reads what the pass for level 1 has just drawn. This chain
  // is redrawn whichever ramp is given.
  for (const MipBinding& level : levels_)
    pass("blur ramp mip", level.target.get(), down_.get(), level.group.get());
  // An index out of range, or a ramp that isn't Bokeh, stops here with the layer's chain already
  // recorded. The highlights come after it because their source group reads the layer with all its
  // levels.
  if (ramp >= draw_list::kMaxRamps || !bokeh_[ramp] || !highlights_top_) return;
  pass("bokeh highlights", highlights_top_.get(), highlights_.get(), highlights_source_.get());
  for (const MipBinding& level : highlight_levels_)
    pass("bokeh mip", level.target.get(), highlights_down_.get(), level.group.get());
}

void RampPass::draw(CommandList& list, std::uint32_t ramp) const {
  if (ramp >= draw_list::kMaxRamps || !layer_) return;
  const float m = modes_[ramp];
  // The mode is stored as a float, so it is rounded and held to 0 to 6: 2.6 becomes mode 3 and
  // takes put_back_blend_[2], 9 becomes 6, and NaN or infinity falls back to the ordinary
  // put-back.
  const long mode = std::isfinite(m) ? std::clamp(std::lround(m), 0L, 6L) : 0L;
  list.push(cmd::SetPipeline{mode ? put_back_blend_[mode - 1].get() : put_back_.get()});
  list.push(cmd::SetBindGroup{0, layer_group_.get(), {}});
  // The dynamic offset picks this ramp's uniforms: ramp 2 reads from byte 512.
  list.push(cmd::SetBindGroup{1, ramp_group_.get(), {ramp * kSlotBytes}});
  list.push(cmd::SetBindGroup{
      2, masks_[ramp] ? masks_[ramp]->picture.bind_group.get() : white_.bind_group.get(), {}});
  list.push(cmd::SetBindGroup{
      3,
      uses_matte_[ramp] && matte_.texture ? matte_.bind_group.get() : white_.bind_group.get(),
      {}});
  list.push(cmd::Draw{3, 1, 0, 0});
}

}  // namespace qm_engine::compositor
