// A stand-in for the desktop portal's screen cast on a (private) session bus, answering as the
// desktop's own does: each call returns a request object path, and the result follows as that
// request's Response signal. Start hands out one stream (the given node), and
// OpenPipeWireRemote a fresh connection to the PipeWire server of XDG_RUNTIME_DIR.
//
//   qm_capture_rig_portal <node id> <width> <height> [refuse]
//
// With "refuse" the person is taken to have cancelled the chooser (response 1 to Start).
// Screenshot answers with a copy of the PNG named by QM_RIG_SCREENSHOT_PNG, written into
// XDG_RUNTIME_DIR, and adds "interactive=0|1" to portal-screenshots.log there; without that
// variable the person is taken to have cancelled the dialog.
// GlobalShortcuts keeps the last session and its bound shortcuts, writing "id|description" lines
// to portal-shortcuts.log in XDG_RUNTIME_DIR; the tests press one with the rig's own call
// org.quillmont.Rig.Press(id) on /org/quillmont/rig, which sends Activated and Deactivated for
// that session as the desktop does when the person presses the keys they chose.
// Prints "ready" on standard output once the name is owned.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One instance lives in main for the whole run, and its address is the user data of each
// registered object. The D-Bus handlers and the timer callback all run on the main loop, so the
// fields need no lock.
struct Portal {
  GDBusConnection* bus = nullptr;
  guint node = 0;
  int width = 0;
  int height = 0;
  bool refuse = false;
  // Counts the sessions of the ScreenCast and GlobalShortcuts interfaces together, so the session
  // names made up from it differ across both.
  unsigned sessions = 0;
  // Object path that Press puts into its signals. It is empty until GlobalShortcuts CreateSession
  // has run, so that call must come before a Press.
  std::string shortcut_session;
};

// main registers these interfaces by position: 0 ScreenCast, 1 Screenshot, 2 GlobalShortcuts, 3
// the rig's own. Inserting or moving one means changing the indexes there. GDBus checks incoming
// calls against this text before a handler runs, so the handlers can read their arguments by
// position without testing types.
const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="h" direction="out"/></method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="PickColor"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.quillmont.Rig">
    <method name="Press"><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Turns a unique bus name into the form portal object paths use, as ':' and '.' are not allowed in
// a path: ":1.42" becomes "1_42". Clients work out the same text from their own name, so the two
// must agree.
std::string sender_part(const char* sender) {
  std::string s = sender;
  if (!s.empty() && s.front() == ':') s.erase(0, 1);
  for (char& c : s)
    if (c == '.') c = '_';
  return s;
}

// The last element of the request path, chosen by the caller through "handle_token" so that it can
// subscribe to the Response before it makes the call. The borrowed "&s" pointer is copied into the
// returned string, which therefore outlives the options.
std::string token_of(GVariant* options) {
  const char* token = nullptr;
  if (options && g_variant_lookup(options, "handle_token", "&s", &token) && token) return token;
  return "t";
}

// What one delayed Response needs after the method handler has returned. The path and code are
// copies, and the Portal is borrowed from main. In this rig code 0 means success and 1 means
// cancelled.
struct Pending {
  Portal* portal;
  std::string path;
  guint32 code;
  GVariant* results;
};

// Timer callback that emits the Response on the request's own object path, which is how a client
// tells its answer from others. It frees the Pending and removes its timer source, so each request
// is answered once.
gboolean send_response(gpointer data) {
  auto* p = static_cast<Pending*>(data);
  g_dbus_connection_emit_signal(p->portal->bus, nullptr, p->path.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", p->code, p->results), nullptr);
  delete p;
  return G_SOURCE_REMOVE;
}

// Answers the call with the request path at once and the result a moment later, as the
// desktop's portal does once the person has chosen.
void answer_later(Portal* portal, GDBusMethodInvocation* call, GVariant* options, guint32 code,
                  GVariant* results) {
  // For sender ":1.42" with token "abc" this ends in "request/1_42/abc"; with no token it ends in
  // "request/1_42/t".
  const std::string path = "/org/freedesktop/portal/desktop/request/" +
                           sender_part(g_dbus_method_invocation_get_sender(call)) + "/" +
                           token_of(options);
  g_dbus_method_invocation_return_value(call, g_variant_new("(o)", path.c_str()));
  // The reply above is sent first, and the timer can fire only when control is back in the main
  // loop, so the Response never goes out ahead of the request path. The results arrive floating
  // from the builder; sinking them keeps them alive for the 20 ms until the timer runs.
  g_timeout_add(20, send_response, new Pending{portal, path, code, g_variant_ref_sink(results)});
}

// Connects to the "pipewire-0" socket and answers the descriptor, which the caller then owns, or
// -1 when XDG_RUNTIME_DIR is unset or no server accepts the connection. Each call opens a
// connection of its own, so clients share none.
int pipewire_connection() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return -1;
  const std::string path = std::string(runtime) + "/pipewire-0";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
  // A refused connection leaves the socket open, so it has to be closed here before giving up.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Builds the session's object path from the caller's name and its "session_handle_token", if
// given. The first session of ":1.7" without a token ends in "session/1_7/s1".
std::string session_path(Portal* portal, const char* sender, GVariant* options) {
  const char* session_token = nullptr;
  // The counter goes up even when the caller's token replaces this name, so a second session
  // without a token is "s2" whatever the first one was called.
  std::string token = "s" + std::to_string(++portal->sessions);
  if (g_variant_lookup(options, "session_handle_token", "&s", &session_token) && session_token)
    token = session_token;
  return "/org/freedesktop/portal/desktop/session/" + sender_part(sender) + "/" + token;
}

// The global-shortcuts portal, and the rig's own press of a bound shortcut.
void on_shortcuts_call(Portal* portal, const char* sender, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* call) {
  // Each branch has to end or clear this builder once, since it holds memory from its init
  // onwards.
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (std::strcmp(method, "CreateSession") == 0) {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    portal->shortcut_session = session_path(portal, sender, options);
    g_variant_builder_add(&results, "{sv}", "session_handle",
                          g_variant_new_string(portal->shortcut_session.c_str()));
    answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    g_variant_unref(options);
    return;
  }
  if (std::strcmp(method, "BindShortcuts") == 0) {
    GVariant* list = g_variant_get_child_value(parameters, 1);
    GVariant* options = g_variant_get_child_value(parameters, 3);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime ? runtime : "/tmp";
    // Opened for appending, so the lines of successive binds pile up in call order. If the file
    // cannot be opened the bind still succeeds and only the log is lacking.
    if (FILE* log = std::fopen((folder + "/portal-shortcuts.log").c_str(), "a")) {
      for (gsize i = 0; i < g_variant_n_children(list); ++i) {
        const char* id = nullptr;
        GVariant* props = nullptr;
        g_variant_get_child(list, i, "(&s@a{sv})", &id, &props);
        const char* description = "";
        // The lookup leaves the variable alone when the key is missing, so a shortcut without a
        // description is logged as "id|" with nothing after the bar.
        g_variant_lookup(props, "description", "&s", &description);
        std::fprintf(log, "%s|%s\n", id, description);
        g_variant_unref(props);
      }
      std::fclose(log);
    }
    // The whole requested list comes back as the bound one: no shortcut is turned down, and no
    // trigger is added to its properties.
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_ref(list));
    answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    g_variant_unref(options);
    g_variant_unref(list);
    return;
  }
  // Press
  const char* id = nullptr;
  // The id is not compared with the bound list, so a test can also press one that was never bound.
  g_variant_get(parameters, "(&s)", &id);
  // Both signals are emitted before Press is answered, so when the caller has its reply the press
  // and the release are already on their way, in that order. Their timestamp is always 0.
  for (const char* signal : {"Activated", "Deactivated"}) {
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_emit_signal(
        portal->bus, nullptr, "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.GlobalShortcuts", signal,
        g_variant_new("(ost@a{sv})", portal->shortcut_session.c_str(), id, static_cast<guint64>(0),
                      g_variant_builder_end(&none)),
        nullptr);
  }
  // Press answers without a results dictionary, so the builder from the top is released unused.
  g_variant_builder_clear(&results);
  g_dbus_method_invocation_return_value(call, nullptr);
}

// Entry point for the method calls of all four registered interfaces. The shortcut and rig
// interfaces are split off first because GlobalShortcuts also has a CreateSession, which must
// record its session; the names left over belong to ScreenCast and Screenshot and can be told
// apart by method alone.
void on_call(GDBusConnection*, const char* sender, const char*, const char* interface,
             const char* method, GVariant* parameters, GDBusMethodInvocation* call, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  if (std::strcmp(interface, "org.freedesktop.portal.GlobalShortcuts") == 0 ||
      std::strcmp(interface, "org.quillmont.Rig") == 0) {
    on_shortcuts_call(portal, sender, method, parameters, call);
    return;
  }
  // As in on_shortcuts_call, each path below must end or clear this builder exactly once. Methods
  // with a request object end it into answer_later; the direct replies clear it.
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (std::strcmp(method, "CreateSession") == 0) {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string session = session_path(portal, sender, options);
    g_variant_builder_add(&results, "{sv}", "session_handle",
                          g_variant_new_string(session.c_str()));
    answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    g_variant_unref(options);
    return;
  }
  if (std::strcmp(method, "SelectSources") == 0) {
    // The position of the options differs by method: SelectSources has only the session handle
    // before them, while Start also has the parent window's identifier, so there they are child 2.
    GVariant* options = g_variant_get_child_value(parameters, 1);
    answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    g_variant_unref(options);
    return;
  }
  if (std::strcmp(method, "Start") == 0) {
    GVariant* options = g_variant_get_child_value(parameters, 2);
    // Cancelling is an ordinary Response with code 1 and an empty dictionary, not a D-Bus error,
    // so the client has to look at the code.
    if (portal->refuse) {
      answer_later(portal, call, options, 1, g_variant_builder_end(&results));
    } else {
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&props, "{sv}", "position", g_variant_new("(ii)", 0, 0));
      g_variant_builder_add(&props, "{sv}", "size",
                            g_variant_new("(ii)", portal->width, portal->height));
      // In the portal's source type flags 1 is a monitor, one of the types on_property offers.
      g_variant_builder_add(&props, "{sv}", "source_type", g_variant_new_uint32(1));
      GVariantBuilder streams;
      g_variant_builder_init(&streams, G_VARIANT_TYPE("a(ua{sv})"));
      // Passing &props for the "a{sv}" part hands over the builder's contents and ends it, so
      // props needs no end or clear of its own.
      g_variant_builder_add(&streams, "(ua{sv})", portal->node, &props);
      g_variant_builder_add(&results, "{sv}", "streams", g_variant_builder_end(&streams));
      answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    }
    g_variant_unref(options);
    return;
  }
  if (std::strcmp(method, "Screenshot") == 0) {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    gboolean interactive = FALSE;
    g_variant_lookup(options, "interactive", "b", &interactive);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* picture = std::getenv("QM_RIG_SCREENSHOT_PNG");
    const std::string folder = runtime ? runtime : "/tmp";
    // Logged before the outcome is known, so a cancelled screenshot leaves a line too. A request
    // without the "interactive" option counts as 0.
    if (FILE* log = std::fopen((folder + "/portal-screenshots.log").c_str(), "a")) {
      std::fprintf(log, "interactive=%d\n", interactive ? 1 : 0);
      std::fclose(log);
    }
    gchar* bytes = nullptr;
    gsize size = 0;
    // Without the variable the read is never tried, and a failed read allocates nothing, so this
    // branch has no bytes to free. An unreadable picture looks to the client like a cancelled
    // dialog.
    if (!picture || !g_file_get_contents(picture, &bytes, &size, nullptr)) {
      answer_later(portal, call, options, 1, g_variant_builder_end(&results));
    } else {
      // Numbers the copies within this process, so a later screenshot does not overwrite an
      // earlier one of the same run.
      static unsigned taken = 0;
      const std::string file = folder + "/Screenshot " + std::to_string(++taken) + ".png";
      g_file_set_contents(file.c_str(), bytes, static_cast<gssize>(size), nullptr);
      g_free(bytes);
      gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
      g_free(uri);
      answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    }
    g_variant_unref(options);
    return;
  }
  if (std::strcmp(method, "PickColor") == 0) {
    // The colour of QM_RIG_PICK_COLOR ("r,g,b", each 0 to 1); without it the person cancels.
    GVariant* options = g_variant_get_child_value(parameters, 1);
    const char* color = std::getenv("QM_RIG_PICK_COLOR");
    double r = 0, g = 0, b = 0;
    // All three numbers must be read: "0.2,0.4,0.6" gives a colour, while "0.2,0.4" reads two and
    // ends as cancelled.
    if (color && std::sscanf(color, "%lf,%lf,%lf", &r, &g, &b) == 3) {
      g_variant_builder_add(&results, "{sv}", "color", g_variant_new("(ddd)", r, g, b));
      answer_later(portal, call, options, 0, g_variant_builder_end(&results));
    } else {
      answer_later(portal, call, options, 1, g_variant_builder_end(&results));
    }
    g_variant_unref(options);
    return;
  }
  if (std::strcmp(method, "OpenPipeWireRemote") == 0) {
    // This method has no request object: the descriptor or the error is the direct reply, so the
    // results are dropped.
    g_variant_builder_clear(&results);
    const int fd = pipewire_connection();
    if (fd < 0) {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.portal.Error.Failed",
                                                 "no PipeWire server");
      return;
    }
    // The list takes over the descriptor, so it must not be closed here. The 0 in the reply is not
    // the descriptor but its index in this list.
    GUnixFDList* list = g_unix_fd_list_new_from_array(&fd, 1);
    g_dbus_method_invocation_return_value_with_unix_fd_list(call, g_variant_new("(h)", 0), list);
    g_object_unref(list);
    return;
  }
  // GDBus itself turns away methods that are not in the introspection text, so this is reached
  // only by a method declared there without a branch above.
  g_variant_builder_clear(&results);
  g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                             method);
}

// Read handler for all interfaces; a name other than the two tested is "version", answered as 4 on
// each interface.
GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                      GError**, gpointer) {
  // Both properties are bit sets: source types 3 is monitor (1) plus window (2), and cursor modes
  // 3 is hidden (1) plus embedded (2).
  if (std::strcmp(name, "AvailableSourceTypes") == 0) return g_variant_new_uint32(3);
  if (std::strcmp(name, "AvailableCursorModes") == 0) return g_variant_new_uint32(3);
  return g_variant_new_uint32(4);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  // Standard output is buffered in full when it is a pipe, so without the flush a waiting parent
  // would not see the line.
  std::fflush(stdout);
}

// GLib calls this when the name cannot be had as well as when it is lost later. Exiting with 1
// makes a clash with another portal on the same bus show at once, instead of leaving the test
// waiting for "ready".
void on_name_lost(GDBusConnection*, const char*, gpointer) {
  std::fprintf(stderr, "portal: the name was not ours\n");
  std::exit(1);
}

// Runs as a main loop source, not inside the signal handler, so quitting the loop from here is
// allowed; main then goes on to its clean-up.
gboolean on_term(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s node width height [refuse]\n", argv[0]);
    return 2;
  }
  Portal portal;
  portal.node = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
  portal.width = std::atoi(argv[2]);
  portal.height = std::atoi(argv[3]);
  // Only the exact word counts; any other fourth argument is ignored and Start succeeds.
  portal.refuse = argc > 4 && std::strcmp(argv[4], "refuse") == 0;
  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!portal.bus) {
    std::fprintf(stderr, "portal: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
  g_dbus_connection_register_object(portal.bus, "/org/freedesktop/portal/desktop",
                                    info->interfaces[0], &vtable, &portal, nullptr, &error);
  // GLib wants an empty error pointer for each call, so it is cleared before the next registration
  // uses it.
  g_clear_error(&error);
  g_dbus_connection_register_object(portal.bus, "/org/freedesktop/portal/desktop",
                                    info->interfaces[1], &vtable, &portal, nullptr, &error);
  g_clear_error(&error);
  g_dbus_connection_register_object(portal.bus, "/org/freedesktop/portal/desktop",
                                    info->interfaces[2], &vtable, &portal, nullptr, &error);
  g_clear_error(&error);
  g_dbus_connection_register_object(portal.bus, "/org/quillmont/rig", info->interfaces[3], &vtable,
                                    &portal, nullptr, &error);
  g_clear_error(&error);
  // The name is requested after all objects are registered, so a client that waits for the name,
  // or for "ready", finds them in place. on_name and on_name_lost run from the main loop started
  // below.
  g_bus_own_name_on_connection(portal.bus, "org.freedesktop.portal.Desktop",
                               G_BUS_NAME_OWNER_FLAGS_NONE, on_name, on_name_lost, nullptr,
                               nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_term, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(info);
  g_object_unref(portal.bus);
  return 0;
}
