/*
 * Runs a DeferredDevice over a RecordingDevice and reads back what the recorder saw, so the tests
 * need no real GPU. The start function passed to the DeferredDevice counts its runs, which shows
 * when the real device is asked for and that it is asked for once. Handles given out before the
 * start belong to the deferred device, so the first test looks objects up in the recorder by label
 * and compares those ids with the ones in the submitted commands. The second test has the start
 * function return an error and follows that error through submit, map_read and start_error.
 */
#include "qm/engine/gpu/deferred.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::gpu {
namespace {

// The bytes are copied into the vector, so the result outlives the text. A literal passed as a
// string_view carries no terminating zero, so "aaaaaaaa" gives exactly the 8 bytes its buffer
// holds.
std::vector<std::byte> bytes(std::string_view text) {
  const auto b = std::as_bytes(std::span(text));
  return {b.begin(), b.end()};
}

// Matches a whole log entry and not a part of one, so the text must be spelled just as the
// recorder writes it.
bool called(const RecordingDevice& d, std::string_view call) {
  return std::ranges::find(d.calls, call) != d.calls.end();
}

// Nothing reaches the device before the first submission; then everything still made is made
// there from the objects it was made from, holding what was last written into it, and the
// submission names them; what was let go of is made only for what is still made from it.
TEST(DeferredDevice, MakesWhatIsHeldOnTheFirstSubmissionAndPassesTheRestOn) {
  auto real = std::make_shared<RecordingDevice>();
  int starts = 0;
  // The lambda hands out the same recorder the test holds, so the test can go on inspecting it
  // after the start.
  DeferredDevice d([&]() -> std::expected<GpuContext, GpuError> {
    ++starts;
    return GpuContext{real};
  });
  const Buffer globals = d.create_buffer({"globals", 8, buffer_usage::Uniform});
  d.write_buffer(globals, 0, bytes("aaaaaaaa"));
  // Overlaps the second half of the first write: bytes 0 to 3 stay "aaaa" and bytes 4 to 7 become
  // "bbbb", which is the "aaaabbbb" expected after the start.
  d.write_buffer(globals, 4, bytes("bbbb"));
  const Buffer quads = d.create_buffer({"quads", 4, buffer_usage::Vertex});
  d.write_buffer(quads, 0, bytes("old!"));
  d.write_buffer(quads, 0, bytes("new!"));
  const Texture gone = d.create_texture({.label = "gone"});
  d.write_texture(gone, bytes("x"), 1, 1, 1, 1);
  d.release(gone.id);
  const Texture viewed = d.create_texture({.label = "viewed"});
  d.write_texture(viewed, bytes("small"), 1, 1, 1, 1);
  // Covers more than the 1 x 1 write before it, so only this one should be replayed.
  d.write_texture(viewed, bytes("whole"), 2, 2, 2, 1);
  const TextureView view = d.create_view(viewed, {});
  d.release(viewed.id);  // its view still reads it
  const Sampler sampler = d.create_sampler({"linear"});
  const BindGroupLayoutEntry entries[] = {{shader_stage::Fragment, BindingType::UniformBuffer},
                                          {shader_stage::Fragment, BindingType::Texture2D},
                                          {shader_stage::Fragment, BindingType::Sampler}};
  const BindGroupLayout layout = d.create_bind_group_layout(entries);
  const BindGroup group = d.create_bind_group(
      {"video", layout, {{0, BufferBinding{globals, 0, 0}}, {1, view}, {2, sampler}}});
  const ShaderModule module = d.create_shader_module("quads", "void main() {}");
  RenderPipelineDesc quad;
  quad.label = "quad_fs";
  quad.module = module;
  quad.layouts = {layout};
  auto pipeline = d.create_render_pipeline(quad);
  ASSERT_TRUE(pipeline.has_value());

  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(real->calls.empty());
  EXPECT_FALSE(d.started());
  EXPECT_TRUE(d.is_software());
  EXPECT_EQ(d.max_texture_dimension_2d(), kEveryDeviceTextureDimension2D);
  // Eight handles are still held: two buffers, the view, the sampler, the layout, the group, the
  // module and the pipeline. The two released textures no longer count, even though one still
  // backs a view.
  EXPECT_EQ(d.live_objects(), 8u);

  CommandList list;
  list.push(cmd::BeginRenderPass{"composite", view, LoadOp::Clear, {}});
  list.push(cmd::SetPipeline{*pipeline});
  list.push(cmd::SetBindGroup{0, group, {}});
  list.push(cmd::SetVertexBuffer{0, quads, 0});
  list.push(cmd::EndRenderPass{});
  EXPECT_NE(d.submit(list), 0u);
  ASSERT_EQ(starts, 1);
  EXPECT_TRUE(d.started());

  EXPECT_FALSE(called(*real, "create_texture gone"));
  // The texture has to be made for its view's sake, and is then released on the real device
  // because its handle was already let go.
  EXPECT_TRUE(called(*real, "release texture viewed"));
  const std::uint32_t real_globals = real->find("buffer", "globals");
  const std::uint32_t real_view = real->find("view", "viewed");
  const std::uint32_t real_group = real->find("bind_group", "video");
  const std::uint32_t real_pipeline = real->find("pipeline", "quad_fs");
  // An id of zero stops the test here, before the ids are used to look objects up.
  ASSERT_TRUE(real_globals && real_view && real_group && real_pipeline);
  const auto contents = [&](std::uint32_t id) {
    const auto& c = real->object(id).contents;
    return std::string(reinterpret_cast<const char*>(c.data()), c.size());
  };
  EXPECT_EQ(contents(real_globals), "aaaabbbb");
  EXPECT_EQ(contents(real->find("buffer", "quads")), "new!");
  // Writes to globals are left out, so this holds however its two overlapping writes are replayed.
  // The one write left is "new!" for quads; "old!" was replaced before the start.
  EXPECT_EQ(std::ranges::count_if(real->buffer_writes,
                                  [&](const RecordedWrite& w) { return w.target != real_globals; }),
            1);
  ASSERT_EQ(real->texture_writes.size(), 1u);
  EXPECT_EQ(real->texture_writes[0].data, bytes("whole"));

  const BindGroupDesc& made = real->object(real_group).bind_group;
  // The group and the pipeline were made from one layout handle, so both must end up naming the
  // same real layout.
  EXPECT_EQ(made.layout.id, real->object(real_pipeline).pipeline.layouts.at(0).id);
  EXPECT_EQ(std::get<BufferBinding>(made.entries.at(0).resource).buffer.id, real_globals);
  EXPECT_EQ(std::get<TextureView>(made.entries.at(1).resource).id, real_view);
  EXPECT_EQ(std::get<Sampler>(made.entries.at(2).resource).id, real->find("sampler", "linear"));
  const CommandList& sent = real->submissions.at(0);
  EXPECT_EQ(std::get<cmd::BeginRenderPass>(sent.commands[0]).target.id, real_view);
  EXPECT_EQ(std::get<cmd::SetPipeline>(sent.commands[1]).pipeline.id, real_pipeline);
  EXPECT_EQ(std::get<cmd::SetBindGroup>(sent.commands[2]).group.id, real_group);

  // From here on every call goes straight through.
  const Buffer later = d.create_buffer({"later", 4, buffer_usage::CopyDst});
  d.write_buffer(later, 0, bytes("now!"));
  EXPECT_EQ(contents(real->find("buffer", "later")), "now!");
  d.release(later.id);
  EXPECT_TRUE(called(*real, "release buffer later"));
  // The buffer made and released after the start leaves the count where it was.
  EXPECT_EQ(d.live_objects(), 8u);
  EXPECT_EQ(starts, 1);
}

// A device that can't start takes no more work and fails every read with why.
TEST(DeferredDevice, OneThatCannotStartFailsItsReadsWithTheReason) {
  int starts = 0;
  DeferredDevice d([&]() -> std::expected<GpuContext, GpuError> {
    ++starts;
    return std::unexpected(GpuError{GpuError::Kind::NoAdapter, "no driver here"});
  });
  const Buffer readback = d.create_buffer({"rgba readback", 16, buffer_usage::MapRead});
  // A device not yet started doesn't count as lost; that shows only once a start has been tried
  // and has failed.
  EXPECT_FALSE(d.is_lost());
  CommandList list;
  list.push(cmd::CopyBufferToBuffer{readback, 0, readback, 0, 4});
  // Zero stands for no submission, and the map_read below is given no real index to wait for.
  EXPECT_EQ(d.submit(list), 0u);
  const auto mapped = d.map_read(readback, 0, 1000);
  ASSERT_FALSE(mapped.has_value());
  EXPECT_EQ(mapped.error(), "no driver here");
  ASSERT_TRUE(d.start_error().has_value());
  EXPECT_EQ(d.start_error()->kind, GpuError::Kind::NoAdapter);
  EXPECT_TRUE(d.is_lost());
  // The submission and the read share one attempt; a failed start isn't tried again.
  EXPECT_EQ(starts, 1);
  // What is made afterwards still has its handle, and goes back.
  const Texture t = d.create_texture({.label = "later"});
  EXPECT_NE(t.id, 0u);
  d.release(t.id);
  d.release(readback.id);
  EXPECT_EQ(d.live_objects(), 0u);
}

}  // namespace
}  // namespace qm_engine::gpu
