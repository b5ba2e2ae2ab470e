/*
 * Binds global shortcuts through the desktop portal and reports their presses until the caller
 * asks to stop. One blocking function subscribes to the signals, creates a session, binds the list
 * and then runs a main context in short turns. The two signal callbacks share a small state on
 * that function's stack: one passes on the ids of pressed shortcuts, the other notes that the
 * portal has left the bus, which the loop then turns into an error.
 */
#include "qm/capture/shortcuts_portal.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

#include "portal/portal_bus.hpp"

namespace qm_capture {

namespace {

constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// Both subscriptions hold a pointer to this, so it must outlive them. `on_activated` points at the
// caller's function and does not own it.
struct Listening {
  std::string session;
  const std::function<void(const std::string&)>* on_activated = nullptr;
  bool portal_gone = false;
};

// Reads just the first two arguments, the session's path and the shortcut's id. Until
// CreateSession has filled in `session` nothing matches, because an object path is never empty.
void on_activated(GDBusConnection*, const char*, const char*, const char*, const char*,
                  GVariant* parameters, gpointer data) {
  auto* l = static_cast<Listening*>(data);
  const char* session = nullptr;
  const char* id = nullptr;
  g_variant_get_child(parameters, 0, "&o", &session);
  g_variant_get_child(parameters, 1, "&s", &id);
  // Only our own session's shortcuts; another program's session sends its own.
  if (session && id && l->session == session) (*l->on_activated)(id);
}

void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, gpointer data) {
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
  // An empty new owner means the name has left the bus. A handover to another owner has a
  // non-empty one and isn't counted. The flag stays set once raised.
  if (name && std::string_view(name) == portal::kPortal && new_owner && !*new_owner)
    static_cast<Listening*>(data)->portal_gone = true;
}

}  // namespace

// Blocks the calling thread. It returns success when `stop` says so, and an error when a portal
// call fails or the portal goes away.
std::expected<void, CaptureError> run_portal_shortcuts(
    const std::vector<PortalShortcut>& shortcuts,
    const std::function<void(const std::string&)>& activated, const std::function<bool()>& stop) {
  portal::PortalBus bus;
  const portal::ThreadContext own(bus);
  if (auto connected = portal::connect_bus(bus); !connected)
    return std::unexpected(connected.error());
  Listening listening;
  listening.on_activated = &activated;
  // Listening starts before the session exists, so no press after the bind is missed.
  const guint pressed = g_dbus_connection_signal_subscribe(
      bus.connection, portal::kPortal, kShortcuts, "Activated", portal::kPortalPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_activated, &listening, nullptr);
  // The last string filters on the signal's first argument, so the bus reports owner changes of
  // the portal's name alone.
  const guint owner = g_dbus_connection_signal_subscribe(
      bus.connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", portal::kPortal, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed,
      &listening, nullptr);
  // Ends both subscriptions on each way out. As it is declared after `listening` and `bus`, it
  // runs before either is destroyed, so no callback is left with a dangling pointer.
  struct Unsubscribe {
    GDBusConnection* c;
    guint a, b;
    ~Unsubscribe() {
      g_dbus_connection_signal_unsubscribe(c, a);
      g_dbus_connection_signal_unsubscribe(c, b);
    }
  } unsubscribe{bus.connection, pressed, owner};

  const std::string token = portal::next_token(), session_token = portal::next_token();
  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&opts, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  auto created = bus.request("CreateSession", g_variant_new("(a{sv})", &opts), token, kShortcuts);
  if (!created) return std::unexpected(created.error());
  const char* session = nullptr;
  // Copied before the reply is released, since the string is borrowed from it. A missing handle
  // leaves the field empty, which the check below reports.
  if (g_variant_lookup(*created, "session_handle", "&s", &session) && session)
    listening.session = session;
  g_variant_unref(*created);
  if (listening.session.empty())
    return std::unexpected(system_failure("the desktop portal gave no shortcuts session"));

  GVariantBuilder list;
  // The type is given in full so that an empty list of shortcuts still builds a valid empty array.
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const PortalShortcut& s : shortcuts) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&props, "{sv}", "description",
                          g_variant_new_string(s.description.c_str()));
    // Adding `props` consumes it, hence a fresh builder in each round. The id sent here is the one
    // that comes back in Activated and reaches `activated`.
    g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &props);
  }
  const std::string bind_token = portal::next_token();
  // CreateSession's arguments used up the builder, so it starts over.
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(bind_token.c_str()));
  auto bound =
      bus.request("BindShortcuts",
                  g_variant_new("(oa(sa{sv})sa{sv})", listening.session.c_str(), &list, "", &opts),
                  bind_token, kShortcuts);
  if (!bound) return std::unexpected(bound.error());
  g_variant_unref(*bound);

  // `stop` is asked before each wait, so a stop that is already set ends the loop without one more
  // turn, even if the portal has gone too.
  while (!stop()) {
    if (listening.portal_gone)
      return std::unexpected(system_failure("the desktop portal left the session bus"));
    // Wakes at least five times a second to look at `stop`.
    GSource* tick = g_timeout_source_new(200);
    g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, own.context);
    // Blocks until something is ready, be it a signal or the tick. Without the tick a quiet bus
    // would keep `stop` from being looked at.
    g_main_context_iteration(own.context, TRUE);
    // A signal may have ended the turn before the tick fired. Without this, unfired timers would
    // pile up in the context, one for each turn.
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  // Gives the shortcuts back on a normal stop. The reply is awaited for 2 seconds at most and a
  // failure is ignored, as the work is already over.
  GVariant* closed = g_dbus_connection_call_sync(
      bus.connection, portal::kPortal, listening.session.c_str(), "org.freedesktop.portal.Session",
      "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (closed) g_variant_unref(closed);
  return {};
}

}  // namespace qm_capture
