/*
 * Captures sound from PipeWire and lists the nodes it can be captured from. Opening a stream asks
 * for one fixed format, so the process callback can hand each buffer to the sink as floats without
 * looking at a negotiated format. Listing uses a short-lived connection of its own: registry
 * announcements fill a list while a sync waits for the server to catch up. Streams borrow the
 * caller's connection, which has to outlive them.
 */
#include "pw/audio_stream.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cstring>
#include <vector>

namespace qm_capture::pw {

// Kept on the heap because PipeWire holds its address as callback data; moving the owning pointer
// leaves that address unchanged.
struct AudioStream::State {
  Connection* connection = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  SampleSink sink;
};

namespace {

// With PW_STREAM_FLAG_RT_PROCESS set in `open`, PipeWire calls this from its realtime data thread,
// without the loop's lock. The sink therefore has to be quick and must not block.
void on_process(void* data) {
  auto* st = static_cast<AudioStream::State*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(st->stream);
  if (!b) return;
  spa_buffer* buf = b->buffer;
  if (buf->n_datas > 0 && buf->datas[0].data && buf->datas[0].chunk) {
    const spa_data& d = buf->datas[0];
    // Clamping the offset first keeps the subtraction below from wrapping. With maxsize 8192,
    // offset 4096 and size 8192, 4096 bytes are left to read.
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    const auto* samples =
        reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(d.data) + offset);
    // Whole stereo pairs only, so left and right can't swap places: 4100 bytes are 1025 floats, of
    // which 1024 are passed on.
    const std::size_t count = size / sizeof(float) / 2 * 2;
    if (count > 0) st->sink(std::span<const float>(samples, count));
  }
  // The buffer goes back even when nothing was usable, or the stream would run out of buffers. The
  // sink's span points into it, so samples to be kept must be copied during the call.
  pw_stream_queue_buffer(st->stream, b);
}

const pw_stream_events& stream_events() {
  // The listener keeps a pointer to this table, so it must live as long as any stream; a static
  // does.
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.process = on_process;
    return e;
  }();
  return events;
}

struct Listing {
  std::vector<AudioNode> nodes;
  bool cameras = false;  // video sources that are cameras, else audio inputs
};

// Runs for each object the server announces and keeps the nodes of the wanted kind. The properties
// are valid during the call only, so the strings are copied into the list.
void on_global(void* data, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
               const spa_dict* props) {
  auto* l = static_cast<Listing*>(data);
  if (!props || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
  const char* media_class = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
  if (!media_class) return;
  if (l->cameras) {
    const char* role = spa_dict_lookup(props, PW_KEY_MEDIA_ROLE);
    // The class alone doesn't make a camera: a video source with another role, or none, is passed
    // over.
    if (std::strcmp(media_class, "Video/Source") != 0 || !role || std::strcmp(role, "Camera") != 0)
      return;
  } else if (std::strcmp(media_class, "Audio/Source") != 0 &&
             std::strcmp(media_class, "Audio/Source/Virtual") != 0) {
    return;
  }
  const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
  // The name is what `open` takes as its target, so a node without one could not be chosen.
  if (!name) return;
  const char* shown = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
  if (!shown) shown = spa_dict_lookup(props, PW_KEY_NODE_NICK);
  if (!shown) shown = name;
  l->nodes.push_back({name, shown});
}

}  // namespace

std::expected<std::unique_ptr<AudioStream>, std::string> AudioStream::open(
    Connection& connection, const std::optional<std::string>& target, SampleSink sink,
    bool system_sound) {
  auto st = std::make_unique<State>();
  st->connection = &connection;
  st->sink = std::move(sink);
  Connection::Lock lock(connection);
  // pw_stream_new takes the properties over, so they aren't freed here. The latency asks for 1024
  // samples at 48000 Hz, about 21 ms a buffer.
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                           "Capture", PW_KEY_MEDIA_ROLE, "Communication",
                                           PW_KEY_NODE_LATENCY, "1024/48000", nullptr);
  if (target) pw_properties_set(props, PW_KEY_TARGET_OBJECT, target->c_str());
  if (system_sound) pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
  st->stream =
      pw_stream_new(connection.core(), system_sound ? "qm-system-sound" : "qm-microphone", props);
  if (!st->stream) return std::unexpected(std::string("the sound stream could not be made"));
  pw_stream_add_listener(st->stream, &st->listener, &stream_events(), st.get());
  // The format is built inside this array, which must stay in scope until pw_stream_connect has
  // returned.
  std::uint8_t buffer[512];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  spa_audio_info_raw info{};
  // The only format offered. on_process depends on it: another sample type or channel count would
  // need its arithmetic changed as well.
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = 48000;
  info.channels = 2;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
  // MAP_BUFFERS makes the sample memory readable through the data pointer that on_process checks.
  const int rc = pw_stream_connect(
      st->stream, PW_DIRECTION_INPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                   PW_STREAM_FLAG_RT_PROCESS),
      params, 1);
  if (rc < 0)
    return std::unexpected(std::string("the microphone did not connect: ") + std::strerror(-rc));
  return std::unique_ptr<AudioStream>(new AudioStream(std::move(st)));
}

AudioStream::AudioStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The listener goes first, so that destroying the stream calls nothing back. The lock is released
// before `state_` is freed, as it is local to this body.
AudioStream::~AudioStream() {
  Connection::Lock lock(*state_->connection);
  spa_hook_remove(&state_->listener);
  pw_stream_destroy(state_->stream);
}

namespace {

std::vector<AudioNode> list_nodes(bool cameras) {
  auto connection = Connection::open(-1, "qm-capture-list");
  if (!connection) return {};
  Listing listing;
  listing.cameras = cameras;
  // Held from here on; `sync` lets go of it while waiting, which is when on_global gets to run on
  // the loop thread.
  Connection::Lock lock(**connection);
  pw_registry* registry = pw_core_get_registry((*connection)->core(), PW_VERSION_REGISTRY, 0);
  if (!registry) return {};
  static const pw_registry_events events = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = on_global;
    return e;
  }();
  spa_hook listener{};
  pw_registry_add_listener(registry, &listener, &events, &listing);
  // The server answers in order, so once the sync is answered the existing nodes have been
  // announced. Without an answer within 2 seconds the list may be partial and is dropped.
  const bool answered = (*connection)->sync(2000);
  spa_hook_remove(&listener);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
  if (!answered) return {};
  return listing.nodes;
}

}  // namespace

std::vector<AudioNode> audio_inputs() { return list_nodes(false); }

std::vector<AudioNode> camera_nodes() { return list_nodes(true); }

}  // namespace qm_capture::pw
