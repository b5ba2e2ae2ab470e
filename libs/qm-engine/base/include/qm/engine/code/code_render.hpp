// Drawing a project's pending code layers before its frames are drawn: each layer's page is
// rendered once into the code cache folder (under a lock file shared with other processes) and
// every frame and export after that reads the finished frames.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "qm/core/model/project/project.hpp"

namespace qm_engine::code {

// Renders the project's code layers that have no finished frames yet, with the installed page
// renderer. Answers one warning per layer left blank, in timeline order ("A graphic didn't
// render: ...", also when pages can't be drawn here at all); nothing when no code folder or no
// renderer is set. A layer that failed in this process is not tried again: its warning is
// repeated.
std::vector<std::string> render_code_layers(const qm_core::model::project::Project& project);

// The project's pending code layers drawn beside an export that starts at once: each frame of
// the export waits on the layer's frame of its time while the layer's pages draw a few frames
// ahead (see live_frames.hpp), and each layer's frames video is still kept in the code cache
// for later drawings. A layer whose renderer can't hand its frames over as they are made is
// drawn at once, as `render_code_layers` draws it.
//
// A layer that fails while the export runs fails the export's attempt (`failed`): the caller
// stops it and exports again with a new `LiveCodeLayers`, where the layer is then left blank
// with its warning, as it would have been had it been drawn first.
class LiveCodeLayers {
 public:
  // `stop` ends the waits of the export on the pages (the export is being cancelled).
  explicit LiveCodeLayers(const qm_core::model::project::Project& project,
                          std::stop_token stop = {});
  // Stops the pages still drawing and waits for them; a layer drawn to its end is kept.
  ~LiveCodeLayers();
  LiveCodeLayers(const LiveCodeLayers&) = delete;
  LiveCodeLayers& operator=(const LiveCodeLayers&) = delete;

  // Whether a layer drawn beside the export has failed.
  bool failed() const;
  // Waits until every page has ended and puts the finished layers in place; false when one
  // failed (its warning is then known) or was stopped.
  bool settle();
  // One warning per layer left blank, in timeline order, as `render_code_layers` answers them.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // How many layers are drawn beside the export.
  std::size_t live() const { return layers_.size(); }

  struct Layer;

 private:
  std::vector<std::unique_ptr<Layer>> layers_;
  std::vector<std::string> warnings_;
  std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

// True while some code layer of the project has neither finished frames nor a failure here.
bool code_layers_pending(const qm_core::model::project::Project& project);

}  // namespace qm_engine::code
