/*
 * Talks to the desktop portal over D-Bus in two ways: single calls that fetch a screenshot's URI
 * or a picked colour, and a longer exchange that ends with a PipeWire descriptor and the node to
 * read from. The single calls share one helper and drop their bus when they return. The screen
 * cast keeps its bus and session path in the returned object, because its destructor needs both to
 * close the session. The steps of the exchange must run in order, since each later one names the
 * session that the first created.
 */
#include "portal/screencast.hpp"

#include "portal/portal_bus.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <functional>

#include <fmt/format.h>

namespace qm_capture::portal {

namespace {

// One call of the portal's Screenshot interface with a fresh handle token and `extra` options:
// its results, or none when the person closed the portal's dialog (response 1).
std::expected<std::optional<GVariant*>, CaptureError> screenshot_call(
    const char* method, const std::function<void(GVariantBuilder&)>& extra) {
  PortalBus bus;
  // Declared after the bus, so it is destroyed before the bus it refers to.
  const ThreadContext own(bus);
  if (auto connected = connect_bus(bus); !connected) return std::unexpected(connected.error());
  const std::string token = next_token();
  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  // The caller's options must go in before g_variant_new below, which consumes the builder.
  extra(opts);
  auto answered = bus.request(method, g_variant_new("(sa{sv})", "", &opts), token,
                              "org.freedesktop.portal.Screenshot");
  if (!answered) {
    // A dismissed dialog arrives as NoPermission and becomes an empty result, so callers can tell
    // it from a real failure.
    if (std::holds_alternative<NoPermission>(answered.error())) return std::optional<GVariant*>{};
    return std::unexpected(answered.error());
  }
  // The caller now owns the variant and has to unref it, as both functions below do.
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
  // "&s" borrows the string from the variant, so it is copied into `out` before the unref. A
  // missing key or a value of another type leaves `out` empty, which is reported as a failure and
  // not as a cancel.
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
  // The three doubles are copied out, so the variant can be released before they are used. They
  // are filled together or not at all.
  const bool found = g_variant_lookup(**answered, "color", "(ddd)", &rgb[0], &rgb[1], &rgb[2]);
  g_variant_unref(**answered);
  if (!found) return std::unexpected(system_failure("the desktop portal gave no colour"));
  return std::optional<std::array<double, 3>>{rgb};
}

std::expected<std::unique_ptr<ScreenCast>, CaptureError> ScreenCast::start(SourceKind kind,
                                                                           bool cursor_embedded) {
  // The constructor is private, so std::make_unique can't be used. From here each early return
  // destroys the half-built cast, and its destructor undoes what was reached.
  std::unique_ptr<ScreenCast> cast(new ScreenCast());
  cast->bus_ = std::make_unique<PortalBus>();
  PortalBus& bus = *cast->bus_;
  const ThreadContext own(bus);
  if (auto connected = connect_bus(bus); !connected) return std::unexpected(connected.error());
  GError* error = nullptr;

  // CreateSession
  const std::string token1 = next_token();
  // Two tokens are needed: one names this request, the other names the session that outlives it.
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
  // The copy must come before the unref, as `session` points into the reply. Once the path is set,
  // the destructor closes the session on later failures too.
  cast->session_path_ = session;
  g_variant_unref(*created);

  // SelectSources
  const std::string token2 = next_token();
  // Building the previous call's arguments used up the builder, so it is set up anew for each
  // call.
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token2.c_str()));
  // The enum's values go out as they are: monitor sends 1, window sends 2. Renumbering SourceKind
  // would change what is asked for.
  g_variant_builder_add(&opts, "{sv}", "types",
                        g_variant_new_uint32(static_cast<std::uint32_t>(kind)));
  // One source at most, which is why only the first stream is read after Start.
  g_variant_builder_add(&opts, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  // 2 has the cursor drawn into the picture, 1 leaves it out.
  g_variant_builder_add(&opts, "{sv}", "cursor_mode",
                        g_variant_new_uint32(cursor_embedded ? 2 : 1));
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
  // The lookup returns its own reference, so the reply can go first. It is null when the key is
  // missing or has another type.
  GVariant* streams = g_variant_lookup_value(*started, "streams", G_VARIANT_TYPE("a(ua{sv})"));
  g_variant_unref(*started);
  if (!streams || g_variant_n_children(streams) == 0) {
    if (streams) g_variant_unref(streams);
    return std::unexpected(CaptureError{SourceGone{}});
  }
  {
    GVariant* props = nullptr;
    // `props` comes back as a new reference and is released below. Position and size may be
    // missing; the lookups then write nothing and the zeros of CastStream stay.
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
  // This method answers directly, without a request object, so it bypasses bus.request and takes
  // no handle token. It gives up after 10 seconds.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus.connection, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", cast->session_path_.c_str(), &none), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &fds, nullptr, &error);
  if (!reply) return std::unexpected(gerror_failure("OpenPipeWireRemote", error));
  // The reply holds an index into the descriptor list that came with it, not a descriptor.
  gint32 index = -1;
  g_variant_get(reply, "(h)", &index);
  g_variant_unref(reply);
  if (fds) {
    // The list hands out a duplicate, so fd_ stays open after the list is released and belongs to
    // this object.
    cast->fd_ = g_unix_fd_list_get(fds, index, &error);
    g_object_unref(fds);
  }
  if (cast->fd_ < 0) return std::unexpected(gerror_failure("the PipeWire connection", error));
  return cast;
}

int ScreenCast::take_fd() {
  const int fd = fd_;
  // Clearing the field passes ownership to the caller; otherwise the destructor would close a
  // descriptor that is in use elsewhere.
  fd_ = -1;
  return fd;
}

ScreenCast::~ScreenCast() {
  // Only a descriptor that was not taken is still ours to close.
  if (fd_ >= 0) ::close(fd_);
  // The path is empty if CreateSession did not succeed, and then there is nothing to close. The
  // wait is limited to 2 seconds and a failure is ignored. Closing ends the cast, so the object
  // must live as long as its stream is read.
  if (bus_ && bus_->connection && !session_path_.empty()) {
    GVariant* r = g_dbus_connection_call_sync(
        bus_->connection, kPortal, session_path_.c_str(), "org.freedesktop.portal.Session", "Close",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) g_variant_unref(r);
  }
}

}  // namespace qm_capture::portal
