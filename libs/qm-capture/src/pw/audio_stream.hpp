// A sound stream from a PipeWire source node (a microphone): interleaved stereo 32-bit float at
// 48 kHz, handed to the callback on the connection's loop thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pw/connection.hpp"

namespace qm_capture::pw {

using SampleSink = std::function<void(std::span<const float>)>;

class AudioStream {
 public:
  // `target`: the node name of the source; none: the server's default source. With
  // `system_sound` the stream takes what the default output plays (its monitor) instead.
  static std::expected<std::unique_ptr<AudioStream>, std::string> open(
      Connection& connection, const std::optional<std::string>& target, SampleSink sink,
      bool system_sound = false);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  struct State;

 private:
  explicit AudioStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The audio input nodes of the server in the order it announces them: {node name, description
// (or nick, or node name)}. Empty when the server can't be reached.
struct AudioNode {
  std::string name;
  std::string description;
};
std::vector<AudioNode> audio_inputs();
// The cameras of the server (video sources in the role "Camera"), named the same way.
std::vector<AudioNode> camera_nodes();

}  // namespace qm_capture::pw
