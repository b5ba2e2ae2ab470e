// Frames drawn ahead of the first call that draws. A software driver compiles a pipeline's
// shaders for the states it is drawn with when it first draws with them, and that costs more
// than the first frame itself; a process that starts its device ahead draws one small frame of
// each kind of layer first calls draw most, so that a call finds them compiled.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/gpu/context.hpp"

namespace qm_engine::export_ {

struct WarmUpHooks {
  // Called before each step with its number, on the warm-up's thread: it may hold the step
  // back (until the process is quiet, say), and should return once `stop` is asked.
  std::function<void(std::size_t step, std::stop_token stop)> before_step;
};

struct WarmUp {
  std::size_t steps = 0;  // steps drawn, of warm_up_steps()
  // The renderer that drew them, to be kept for as long as the process draws: while it is
  // held its pipelines stay in the device's store, and every later renderer takes them from
  // there instead of building them again. None when it could not be made.
  std::optional<FrameRenderer> renderer;
};

// How many steps a whole warm-up draws: shapes, a title, a picture.
std::size_t warm_up_steps();

// Draws the steps on `ctx`'s device in turn. Before each step it stops when `stop` is asked or
// when another drawer has submitted work to the device since its last step: a call drawing then
// builds what it still needs itself, having waited at most for the step under way. A pipeline is
// built once either way: drawers share it through the device's store.
WarmUp warm_up_drawing(const gpu::GpuContext& ctx, std::stop_token stop,
                       const WarmUpHooks& hooks = {});

// Fills `folder` as the software driver's shader cache with what it compiles for the warm-up's
// steps and for both kinds of text over textures whose sides are powers of two (the driver
// compiles a shader apart for each combination), each frame drawn as a fresh device's first and
// then all in a row, on devices of their own let go before this returns, so that the driver has
// written it all. False when no software device could start. Call before any device starts,
// while the process has one thread (it sets the driver's variable).
bool make_driver_cache_seed(const std::filesystem::path& folder);

// Starts the shared device ahead (gpu_start_shared_device) and warms it up on the same thread,
// keeping the warm-up's renderer for the life of the process. Keep the thread while the
// process works: dropping it asks the warm-up to stop and waits for the step under way.
std::jthread start_drawing_ahead(WarmUpHooks hooks = {});

}  // namespace qm_engine::export_
