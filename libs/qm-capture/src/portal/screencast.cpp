#include "portal/screencast.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <fmt/format.h>

namespace qm_capture::portal {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr int kAnswerTimeoutMs = 120'000;  // the person is choosing in the desktop's dialog

std::string next_token() {
  static std::atomic<unsigned> counter{0};
  return fmt::format("qm{}_{}", static_cast<unsigned>(::getpid()), ++counter);
}

struct Answer {
  GMainLoop* loop = nullptr;
  bool done = false;
  std::uint32_t code = 2;
  GVariant* results = nullptr;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, gpointer data) {
  auto* a = static_cast<Answer*>(data);
  g_variant_get(parameters, "(u@a{sv})", &a->code, &a->results);
  a->done = true;
  g_main_loop_quit(a->loop);
}

gboolean on_timeout(gpointer data) {
  g_main_loop_quit(static_cast<Answer*>(data)->loop);
  return G_SOURCE_REMOVE;
}

CaptureError gerror_failure(const char* what, GError* error) {
  std::string text = fmt::format("{}: {}", what, error ? error->message : "no answer");
  if (error) g_error_free(error);
  return system_failure(std::move(text));
}

}  // namespace

struct ScreenCast::Bus {
  GDBusConnection* connection = nullptr;
  GMainContext* context = nullptr;
  ~Bus() {
    if (connection) g_object_unref(connection);
    if (context) g_main_context_unref(context);
  }

  // The object path of the request that a call with `token` makes.
  std::string request_path(const std::string& token) const {
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender)
      if (c == '.') c = '_';
    return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
  }

  // Calls `method` (whose options carry `token` as their handle_token) and waits for the
  // Response signal of its request.
  std::expected<GVariant*, CaptureError> request(const char* method, GVariant* parameters,
                                                 const std::string& token,
                                                 const char* interface = kScreenCast) {
    Answer answer;
    answer.loop = g_main_loop_new(context, FALSE);
    const std::string path = request_path(token);
    const guint sub = g_dbus_connection_signal_subscribe(
        connection, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
    // The match rule goes to the bus before the call, so the answer can't outrun it.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, kPortal, kPortalPath, interface,
                                                  method, parameters, G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
    if (!reply) {
      g_dbus_connection_signal_unsubscribe(connection, sub);
      g_main_loop_unref(answer.loop);
      return std::unexpected(gerror_failure(method, error));
    }
    g_variant_unref(reply);
    if (!answer.done) {
      GSource* timer = g_timeout_source_new(kAnswerTimeoutMs);
      g_source_set_callback(timer, on_timeout, &answer, nullptr);
      g_source_attach(timer, context);
      g_main_loop_run(answer.loop);
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    g_dbus_connection_signal_unsubscribe(connection, sub);
    g_main_loop_unref(answer.loop);
    if (!answer.done)
      return std::unexpected(system_failure(fmt::format("the desktop portal did not answer {}", method)));
    if (answer.code == 1) {
      if (answer.results) g_variant_unref(answer.results);
      return std::unexpected(CaptureError{NoPermission{}});
    }
    if (answer.code != 0) {
      if (answer.results) g_variant_unref(answer.results);
      return std::unexpected(
          system_failure(fmt::format("the desktop portal refused {} ({})", method, answer.code)));
    }
    return answer.results;
  }
};

namespace {

// The bus's own loop context as this thread's default while the exchange runs.
struct ThreadContext {
  explicit ThreadContext(ScreenCast::Bus& bus) : context(bus.context = g_main_context_new()) {
    g_main_context_push_thread_default(context);
  }
  ~ThreadContext() { g_main_context_pop_thread_default(context); }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  GMainContext* context;
};

// A connection of our own, so its signals come to this thread's loop.
std::expected<void, CaptureError> connect_bus(ScreenCast::Bus& bus) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return std::unexpected(gerror_failure("no session bus", error));
  bus.connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus.connection) return std::unexpected(gerror_failure("the session bus", error));
  return {};
}

}  // namespace

namespace {

// One call of the portal's Screenshot interface with a fresh handle token and `extra` options:
// its results, or none when the person closed the portal's dialog (response 1).
std::expected<std::optional<GVariant*>, CaptureError> screenshot_call(
    const char* method, const std::function<void(GVariantBuilder&)>& extra) {
  ScreenCast::Bus bus;
  const ThreadContext own(bus);
  if (auto connected = connect_bus(bus); !connected) return std::unexpected(connected.error());
  const std::string token = next_token();
  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  extra(opts);
  auto answered = bus.request(method, g_variant_new("(sa{sv})", "", &opts), token,
                              "org.freedesktop.portal.Screenshot");
  if (!answered) {
    if (std::holds_alternative<NoPermission>(answered.error())) return std::optional<GVariant*>{};
    return std::unexpected(answered.error());
  }
  return std::optional<GVariant*>{*answered};
}

}  // namespace

std::expected<std::optional<std::string>, CaptureError> screenshot_uri(bool interactive) {
  auto answered = screenshot_call("Screenshot", [&](GVariantBuilder& opts) {
    g_variant_builder_add(&opts, "{sv}", "interactive", g_variant_new_boolean(interactive));
    g_variant_builder_add(&opts, "{sv}", "modal", g_variant_new_boolean(TRUE));
  });
  if (!answered) return std::unexpected(answered.error());
  if (!*answered) return std::optional<std::string>{};
  const char* uri = nullptr;
  std::optional<std::string> out;
  if (g_variant_lookup(**answered, "uri", "&s", &uri) && uri) out = uri;
  g_variant_unref(**answered);
  if (!out) return std::unexpected(system_failure("the desktop portal gave no screenshot"));
  return out;
}

std::expected<std::optional<std::array<double, 3>>, CaptureError> picked_color() {
  auto answered = screenshot_call("PickColor", [](GVariantBuilder&) {});
  if (!answered) return std::unexpected(answered.error());
  if (!*answered) return std::optional<std::array<double, 3>>{};
  std::array<double, 3> rgb{};
  const bool found = g_variant_lookup(**answered, "color", "(ddd)", &rgb[0], &rgb[1], &rgb[2]);
  g_variant_unref(**answered);
  if (!found) return std::unexpected(system_failure("the desktop portal gave no colour"));
  return std::optional<std::array<double, 3>>{rgb};
}

std::expected<std::unique_ptr<ScreenCast>, CaptureError> ScreenCast::start(SourceKind kind,
                                                                            bool cursor_embedded) {
  std::unique_ptr<ScreenCast> cast(new ScreenCast());
  cast->bus_ = std::make_unique<Bus>();
  Bus& bus = *cast->bus_;
  const ThreadContext own(bus);
  if (auto connected = connect_bus(bus); !connected) return std::unexpected(connected.error());
  GError* error = nullptr;

  // CreateSession
  const std::string token1 = next_token();
  const std::string session_token = next_token();
  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token1.c_str()));
  g_variant_builder_add(&opts, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  auto created = bus.request("CreateSession", g_variant_new("(a{sv})", &opts), token1);
  if (!created) return std::unexpected(created.error());
  const char* session = nullptr;
  if (!g_variant_lookup(*created, "session_handle", "&s", &session) || !session) {
    g_variant_unref(*created);
    return std::unexpected(system_failure("the desktop portal gave no screen cast session"));
  }
  cast->session_path_ = session;
  g_variant_unref(*created);

  // SelectSources
  const std::string token2 = next_token();
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token2.c_str()));
  g_variant_builder_add(&opts, "{sv}", "types", g_variant_new_uint32(static_cast<std::uint32_t>(kind)));
  g_variant_builder_add(&opts, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&opts, "{sv}", "cursor_mode", g_variant_new_uint32(cursor_embedded ? 2 : 1));
  auto selected = bus.request(
      "SelectSources", g_variant_new("(oa{sv})", cast->session_path_.c_str(), &opts), token2);
  if (!selected) return std::unexpected(selected.error());
  g_variant_unref(*selected);

  // Start
  const std::string token3 = next_token();
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token3.c_str()));
  auto started = bus.request(
      "Start", g_variant_new("(osa{sv})", cast->session_path_.c_str(), "", &opts), token3);
  if (!started) return std::unexpected(started.error());
  GVariant* streams = g_variant_lookup_value(*started, "streams", G_VARIANT_TYPE("a(ua{sv})"));
  g_variant_unref(*started);
  if (!streams || g_variant_n_children(streams) == 0) {
    if (streams) g_variant_unref(streams);
    return std::unexpected(CaptureError{SourceGone{}});
  }
  {
    GVariant* props = nullptr;
    g_variant_get_child(streams, 0, "(u@a{sv})", &cast->stream_.node_id, &props);
    g_variant_lookup(props, "position", "(ii)", &cast->stream_.x, &cast->stream_.y);
    g_variant_lookup(props, "size", "(ii)", &cast->stream_.width, &cast->stream_.height);
    g_variant_unref(props);
  }
  g_variant_unref(streams);

  // OpenPipeWireRemote
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus.connection, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", cast->session_path_.c_str(), &none), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &fds, nullptr, &error);
  if (!reply) return std::unexpected(gerror_failure("OpenPipeWireRemote", error));
  gint32 index = -1;
  g_variant_get(reply, "(h)", &index);
  g_variant_unref(reply);
  if (fds) {
    cast->fd_ = g_unix_fd_list_get(fds, index, &error);
    g_object_unref(fds);
  }
  if (cast->fd_ < 0) return std::unexpected(gerror_failure("the PipeWire connection", error));
  return cast;
}

int ScreenCast::take_fd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ScreenCast::~ScreenCast() {
  if (fd_ >= 0) ::close(fd_);
  if (bus_ && bus_->connection && !session_path_.empty()) {
    GVariant* r = g_dbus_connection_call_sync(bus_->connection, kPortal, session_path_.c_str(),
                                              "org.freedesktop.portal.Session", "Close", nullptr,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                              nullptr);
    if (r) g_variant_unref(r);
  }
}

}  // namespace qm_capture::portal
