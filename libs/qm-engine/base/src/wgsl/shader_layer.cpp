/*
 * Turns an author's WGSL `effect` function into a render pipeline and draws it into a target
 * texture. The code is checked for forbidden constructs, wrapped by `assemble` in helpers and a
 * fragment entry point, then translated to GLSL, with error lines renumbered to the author's own.
 * `ShaderLayers` caches the result under a hash of code and parameter names, and gives each draw
 * its own slot in one uniform buffer. The word positions in `user_record` must agree with the `fx`
 * fields that the generated WGSL reads. `end_frame` has to run between frames, since it frees the
 * slots and bind groups that `draw` uses up.
 */
#include "qm/engine/wgsl/shader_layer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "qm/engine/gpu/context.hpp"
#include "qm/engine/wgsl/translate.hpp"

namespace qm_engine::shader_layer {
namespace {

// `assemble` writes this on its own line right above the author's code, and `renumber` searches
// for it to find where that code begins.
constexpr std::string_view kMarker = "// ---- the layer's code";
// What a stored effect may hold in a parameter value.
constexpr float kValueLimit = 1000000.0f;

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Blanks out comments so that words inside them don't trip the keyword searches. The result is for
// searching only: positions in it don't match the input.
std::string without_comments(std::string_view code) {
  std::string out;
  for (std::size_t i = 0; i < code.size();) {
    if (code.substr(i).starts_with("/*")) {
      const auto end = code.find("*/", i + 2);
      out += ' ';
      i = end == std::string_view::npos ? code.size() : end + 2;
    } else if (code.substr(i).starts_with("//")) {
      const auto end = code.find('\n', i);
      // Stops at the line break, not after it, so the next pass copies it and the lines stay
      // separate.
      i = end == std::string_view::npos ? code.size() : end;
    } else {
      out += code[i++];
    }
  }
  return out;
}

// Finds `word` only where no letter, digit or underscore touches it: `loop` is found in `loop {`
// but not in `loops` or `my_loop`. Returns npos when there is no such place.
std::size_t find_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const bool before = at == 0 || !word_char(text[at - 1]);
    const bool after = at + word.size() >= text.size() || !word_char(text[at + word.size()]);
    if (before && after) return at;
  }
  return std::string_view::npos;
}

// Renumbers "wgsl:<n>" in each line of a diagnostic so lines count from the author's code.
std::string renumber(const std::string& diagnostic, std::string_view source) {
  // `source` must hold the marker, as text from `assemble` does; the result is used as a position
  // without a check.
  const auto marker = source.find(kMarker);
  const auto breaks = std::count(source.begin(), source.begin() + std::ptrdiff_t(marker), '\n');
  const bool starts_line = marker == 0 || source[marker - 1] == '\n';
  const long offset = starts_line ? -(long(breaks) + 1) : -(long(breaks) + 2);
  std::string out;
  std::size_t start = 0;
  while (start < diagnostic.size()) {
    auto end = diagnostic.find('\n', start);
    if (end == std::string::npos) end = diagnostic.size();
    std::string line = diagnostic.substr(start, end - start);
    start = end + 1;
    if (const auto at = line.find("wgsl:"); at != std::string::npos) {
      const std::size_t num = at + 5;
      std::size_t stop = num;
      if (stop < line.size() && (line[stop] == '-' || line[stop] == '+')) ++stop;
      const std::size_t digits = stop;
      while (stop < line.size() && line[stop] >= '0' && line[stop] <= '9') ++stop;
      const auto colon = line.find(':', num);
      if (stop > digits && (colon == stop || (colon == std::string::npos && stop == line.size())))
        line = line.substr(0, at) + "line " +
               std::to_string(std::stol(line.substr(num, stop - num)) + offset) + line.substr(stop);
    }
    out += line + "\n";
  }
  return out;
}

// Builds the full WGSL module. Names become `f32` fields of the private variable `u`, in the given
// order, which is also the order in which the values are uploaded.
std::string assemble(std::string_view effect, std::string_view code,
                     std::span<const std::string> names, std::string_view under) {
  std::string text(effect);
  text += "\nstruct EffectParams {\n";
  for (const auto& n : names) text += fmt::format("    {}: f32,\n", n);
  // WGSL doesn't allow a struct without members, so a shader with no parameters gets a dummy
  // field.
  if (names.empty()) text += "    unused: f32,\n";
  text += "};\nvar<private> u: EffectParams;\n";
  // The extra bindings 5 to 7 exist only in this variant, so its pipeline needs a layout that has
  // them. Reads of the picture below then go through `fx_stack_under` instead of `t2`, and that
  // function must come from `under` or the effect text.
  if (!under.empty()) {
    text +=
        "@group(0) @binding(5) var<uniform> fx_run: Fx;\n"
        "@group(0) @binding(6) var t3: texture_2d<f32>;\n"
        "@group(0) @binding(7) var t4: texture_2d<f32>;\n";
    text += under;
    text += "\n";
  }
  const std::string_view below = under.empty() ? "tex(t2, uv)" : "fx_stack_under(uv)";
  // The textures hold premultiplied colour. The helpers hand the author straight colour, and
  // `user_fs` multiplies by alpha again at the end.
  text +=
      "fn sample_a(uv: vec2<f32>) -> vec4<f32> { let c = tex(t0, uv); return "
      "vec4<f32>(unpremul(c), c.a); }\n"
      "fn sample_clip(uv: vec2<f32>) -> vec4<f32> { let c = tex(t0, uv); return "
      "vec4<f32>(unpremul(c), c.a); }\n"
      "fn sample_b(uv: vec2<f32>) -> vec4<f32> { let c = tex(t1, uv); return "
      "vec4<f32>(unpremul(c), c.a); }\n";
  text += fmt::format(
      "fn sample_under(uv: vec2<f32>) -> vec4<f32> {{ let c = {}; return vec4<f32>(unpremul(c), "
      "c.a); }}\n",
      below);
  text +=
      "fn progress() -> f32 { return fx.size.w; }\n"
      "fn seconds() -> f32 { return fx.op.y; }\n"
      "fn resolution() -> vec2<f32> { return fx.size.xy; }\n";
  text += kMarker;
  text += "\n";
  text += code;
  text += "\n// ----\n@fragment\nfn user_fs(in: FxOut) -> @location(0) vec4<f32> {\n";
  // Copies the uploaded values into `u` before `effect` runs. Parameter 5 reads `fx.v[1][1]`,
  // which `user_record` fills from word 25. Names past the upload limit are still declared, so
  // code using them compiles, but they keep the zero that WGSL gives private variables.
  for (std::size_t k = 0; k < std::min(names.size(), kMaxUploadedParams); ++k)
    text += fmt::format("    u.{} = fx.v[{}][{}];\n", names[k], k / 4, k % 4);
  // The result is clamped and premultiplied: (1, 0.5, 0) with alpha 0.5 becomes (0.5, 0.25, 0,
  // 0.5). When `fx.op.w` is set, the colour is also faded by `fx.op.z` and laid over the picture
  // below, so the output already contains that picture.
  text +=
      "    let c = effect(in.uv, fx.size.w);\n"
      "    let a = clamp(c.a, 0.0, 1.0);\n"
      "    var o = vec4<f32>(clamp(c.rgb, vec3<f32>(0.0), vec3<f32>(1.0)) * a, a);\n"
      "    if (fx.op.w > 0.5) {\n"
      "        o = o * (1.0 - clamp(fx.op.z, 0.0, 1.0));\n"
      "        o = o + " +
      std::string(under.empty() ? "tex(t2, in.uv)" : "fx_stack_under(in.uv)") +
      " * (1.0 - o.a);\n"
      "    }\n"
      "    return o;\n"
      "}\n";
  return text;
}

// The assembled text and its GLSL, or the error text.
std::expected<std::pair<std::string, std::string>, std::string> build(
    std::string_view effect, std::string_view code, std::span<const std::string> names,
    std::string_view under = {}) {
  if (auto ok = shader_code_check(code); !ok) return std::unexpected(ok.error());
  std::string text = assemble(effect, code, names, under);
  auto glsl = wgsl::translate_to_glsl(text, {{"fx_vs", "user_fs"}});
  if (!glsl) return std::unexpected(renumber(wgsl::diagnostic_text(glsl.error()), text));
  return std::pair{std::move(text), std::move(glsl->source)};
}

}  // namespace

// Returns the first problem as a message for the author. The search for `fn effect(` is literal,
// so the spacing has to match exactly.
std::expected<void, std::string> shader_code_check(std::string_view code) {
  if (code.find("fn effect(") == std::string_view::npos)
    return std::unexpected(
        std::string("a shader needs `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>`"));
  const std::string plain = without_comments(code);
  for (std::string_view word : {"loop", "while"})
    if (find_word(plain, word) != std::string_view::npos)
      return std::unexpected(
          fmt::format("shaders can't use `{}` (use `for` with a fixed count)", word));
  // Keeps the forbidden token that stands earliest in the code, whatever its place in the list, so
  // the author is told about the first one.
  std::size_t first = std::string::npos;
  std::string_view found;
  for (std::string_view token :
       {"@group", "@binding", "@fragment", "@vertex", "@compute", "enable "})
    if (const auto at = plain.find(token); at != std::string::npos && at < first) {
      first = at;
      found = token;
    }
  if (!found.empty()) {
    // The space in `enable ` is there for matching only and is dropped from the message.
    if (found.back() == ' ') found.remove_suffix(1);
    return std::unexpected(
        fmt::format("shaders can't declare `{}`: the Lab provides the inputs", found));
  }
  return {};
}

// Tells whether one call of `effect` reads the picture below at most once. It judges by text alone
// and answers false when unsure: a `for` anywhere is enough, even if the read is outside it. No
// read at all gives true.
bool reads_under_once(std::string_view code) {
  const std::string plain = without_comments(code);
  if (find_word(plain, "for") != std::string::npos) return false;
  const auto first = find_word(plain, "sample_under");
  if (first == std::string::npos) return true;
  // Starting one character into the first match keeps the search from finding it again.
  if (find_word(std::string_view(plain).substr(first + 1), "sample_under") != std::string::npos)
    return false;
  // Inside `fn effect`: after its name and before the next function.
  const auto effect = plain.find("fn effect(");
  // A read in a helper function doesn't qualify, because `effect` could call that helper several
  // times.
  if (effect == std::string::npos || first < effect) return false;
  // Skipping two characters steps over the `fn` of `effect` itself. The position found is relative
  // to that point, so the 2 is added back below.
  const auto next = find_word(std::string_view(plain).substr(effect + 2), "fn");
  return next == std::string::npos || first < effect + 2 + next;
}

// Returns the assembled WGSL, but only after it has also been translated successfully; the GLSL is
// dropped.
std::expected<std::string, std::string> build_source(std::string_view effect_source,
                                                     std::string_view code,
                                                     std::span<const std::string> names) {
  auto built = build(effect_source, code, names);
  if (!built) return std::unexpected(built.error());
  return std::move(built->first);
}

std::uint64_t shader_key(std::string_view code, std::span<const std::string> names) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  const auto feed = [&](const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  };
  feed(code.data(), code.size());
  const std::uint64_t count = names.size();
  // Feeding the count and each length keeps lists apart that join to the same text, such as {"ab",
  // "c"} and {"a", "bc"}.
  feed(&count, sizeof count);
  for (const auto& n : names) {
    const std::uint64_t size = n.size();
    feed(&size, sizeof size);
    feed(n.data(), n.size());
  }
  return h;
}

FxRecord user_record(float width, float height, float progress, float seconds,
                     std::span<const float> values) {
  // NaN would pass through `std::clamp` unchanged, so non-finite values are caught first. An
  // infinity becomes 0, not the limit.
  const auto safe = [](float v) {
    return std::isfinite(v) ? std::clamp(v, -kValueLimit, kValueLimit) : 0.0f;
  };
  FxRecord r;
  r.words[1] = safe(seconds);  // op
  r.words[4] = width;          // size
  r.words[5] = height;
  // Scale relative to a short side of 1080: 1.0 for 1920 by 1080, 2.0 for 3840 by 2160.
  r.words[6] = std::min(width, height) / 1080.0f;
  r.words[7] = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
  r.words[8] = 1;   // m0
  r.words[13] = 1;  // m1
  for (std::size_t k = 0; k < std::min(values.size(), kMaxUploadedParams); ++k)
    r.words[20 + k] = safe(values[k]);
  return r;
}

gpu::BindGroupLayout effect_layout(gpu::Device& device) {
  using gpu::BindingType;
  const std::uint32_t both = gpu::shader_stage::Vertex | gpu::shader_stage::Fragment;
  // The order must match the binding numbers in `draw`: 0 the record, 1 to 3 the pictures, 4 the
  // sampler. The record's offset is dynamic, so each draw can point at its own slot.
  const gpu::BindGroupLayoutEntry entries[] = {
      {both, BindingType::UniformBufferDynamic},
      {gpu::shader_stage::Fragment, BindingType::Texture2D},
      {gpu::shader_stage::Fragment, BindingType::Texture2D},
      {gpu::shader_stage::Fragment, BindingType::Texture2D},
      {gpu::shader_stage::Fragment, BindingType::Sampler},
  };
  return gpu::gpu_bind_group_layout(device, entries);
}

// The caller owns the returned pipeline and must release it.
std::expected<gpu::RenderPipeline, std::string> build_pipeline(
    gpu::Device& device, gpu::BindGroupLayout layout, gpu::TextureFormat format,
    std::string_view code, std::span<const std::string> names, std::optional<gpu::BlendState> blend,
    std::string_view under) {
  auto built = build(effect_source(), code, names, under);
  if (!built) return std::unexpected(built.error());
  const gpu::ShaderModule module =
      gpu::gpu_shader_module(device, "effect shader layer", built->second);
  const gpu::BindGroupLayout layouts[] = {layout};
  auto pipeline =
      gpu::gpu_render_pipeline(device, module, "fx_vs", "user_fs", layouts, format, blend, {});
  // Released whether or not the pipeline could be made.
  device.release(module.id);
  return pipeline;
}

ShaderLayers::ShaderLayers(gpu::Device& device, gpu::TextureFormat format)
    : device_(device), format_(format) {
  layout_ = gpu::Owned<gpu::BindGroupLayout>(&device_, effect_layout(device_));
  sampler_ = gpu::Owned<gpu::Sampler>(&device_, device_.create_sampler({"effect", true}));
  gpu::TextureDesc blank;
  blank.label = "effect blank";
  blank.format = format_;
  blank.usage = gpu::texture_usage::CopyDst | gpu::texture_usage::TextureBinding;
  blank_ = gpu::Owned<gpu::Texture>(&device_, device_.create_texture(blank));
  // A single zeroed texel, which `draw` binds for pictures the caller left out, since each texture
  // binding needs a view.
  const std::vector<std::byte> zeros(gpu::bytes_per_texel(format_), std::byte{0});
  device_.write_texture(blank_.get(), zeros, gpu::bytes_per_texel(format_), 1, 1);
  blank_view_ = gpu::Owned<gpu::TextureView>(&device_, device_.create_view(blank_.get()));
  records_ = gpu::Owned<gpu::Buffer>(
      &device_, device_.create_buffer({"shader layer params", std::uint64_t(kRecordsPerFrame) * 512,
                                       gpu::buffer_usage::Uniform | gpu::buffer_usage::CopyDst}));
}

ShaderLayers::~ShaderLayers() {
  // The cached pipelines are plain handles, not owning wrappers, so they are released by hand.
  // Failed entries hold only a message.
  groups_.clear();
  for (auto& [key, entry] : cache_)
    if (entry) device_.release(entry->id);
}

// Failures are cached too, so a broken shader isn't translated again on each draw. The key covers
// code and names alone, which is enough because layout and format are fixed per object and `under`
// isn't used here.
const std::expected<gpu::RenderPipeline, std::string>& ShaderLayers::pipeline(
    std::string_view code, std::span<const std::string> names) {
  const std::uint64_t key = shader_key(code, names);
  auto it = cache_.find(key);
  if (it == cache_.end())
    it = cache_.emplace(key, build_pipeline(device_, layout_.get(), format_, code, names)).first;
  return it->second;
}

std::expected<void, std::string> ShaderLayers::draw(gpu::CommandList& list, const DrawArgs& args) {
  // Comes before a slot is taken, so a shader that fails to build uses none.
  const auto& built = pipeline(args.code, args.names);
  if (!built) return std::unexpected(built.error());
  if (used_ >= kRecordsPerFrame)
    return std::unexpected(std::string("too many shader layers in one frame"));
  const FxRecord record =
      user_record(float(args.width), float(args.height), args.progress, args.seconds, args.values);
  // The commands are only recorded here, so each draw needs its own slot: sharing one would let a
  // later draw overwrite values an earlier one still needs. The third draw of a frame gets offset
  // 1024.
  const std::uint32_t offset = used_++ * 512;
  device_.write_buffer(records_.get(), offset, gpu::bytes_of(record));
  const auto view = [&](gpu::TextureView v) { return v ? v : blank_view_.get(); };
  gpu::BindGroupDesc desc;
  desc.label = "effect";
  desc.layout = layout_.get();
  // The binding is a 512-byte window at the buffer's start; the offset given with `SetBindGroup`
  // moves it to this draw's slot.
  desc.entries = {{0, gpu::BufferBinding{records_.get(), 0, 512}},
                  {1, view(args.picture_a)},
                  {2, view(args.picture_b)},
                  {3, view(args.under)},
                  {4, sampler_.get()}};
  // The list refers to the bind group by handle, so it is kept alive until `end_frame`.
  groups_.emplace_back(&device_, device_.create_bind_group(desc));
  list.push(gpu::cmd::BeginRenderPass{"effect", args.target, gpu::LoadOp::Clear, {}});
  list.push(gpu::cmd::SetPipeline{*built});
  list.push(gpu::cmd::SetBindGroup{0, groups_.back().get(), {offset}});
  list.push(gpu::cmd::Draw{3, 1, 0, 0});
  list.push(gpu::cmd::EndRenderPass{});
  return {};
}

// Call this once the frame's lists no longer need their bind groups or records. Without it, `draw`
// refuses further layers when the slots run out.
void ShaderLayers::end_frame() {
  groups_.clear();
  used_ = 0;
}

}  // namespace qm_engine::shader_layer
