/*
 * Carries out the desktop portal's exchange in which a method call returns at once and the real
 * answer follows as a signal. A caller connects the bus, holds a ThreadContext, and then makes
 * requests; the context must exist by then, since the signal is delivered to the thread's default
 * context and the waiting loop runs on it. PortalBus owns both connection and context, so it has
 * to outlive the ThreadContext.
 */
#include "portal/portal_bus.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>

namespace qm_capture::portal {

namespace {

constexpr int kAnswerTimeoutMs = 120'000;  // the person is choosing in the desktop's dialog

// Shared by request and its two callbacks, and lives on the stack of request. The code starts as a
// non-zero value so that it doesn't read as success.
struct Answer {
  GMainLoop* loop = nullptr;
  bool done = false;
  std::uint32_t code = 2;
  GVariant* results = nullptr;
};

// The "@a{sv}" part hands over a new reference to the results, which request must pass on or
// release.
void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, gpointer data) {
  auto* a = static_cast<Answer*>(data);
  g_variant_get(parameters, "(u@a{sv})", &a->code, &a->results);
  a->done = true;
  g_main_loop_quit(a->loop);
}

// Leaves done false, which is how request tells a timeout from an answer.
gboolean on_timeout(gpointer data) {
  g_main_loop_quit(static_cast<Answer*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The process id and a rising counter make names such as "qm1234_1"; the counter is atomic, so
// threads get different tokens.
std::string next_token() {
  static std::atomic<unsigned> counter{0};
  return fmt::format("qm{}_{}", static_cast<unsigned>(::getpid()), ++counter);
}

// Takes ownership of error. The text is formatted first because the message is freed along with
// it.
CaptureError gerror_failure(const char* what, GError* error) {
  std::string text = fmt::format("{}: {}", what, error ? error->message : "no answer");
  if (error) g_error_free(error);
  return system_failure(std::move(text));
}

PortalBus::~PortalBus() {
  if (connection) g_object_unref(connection);
  if (context) g_main_context_unref(context);
}

// The portal derives the path from the caller's bus name, so ":1.42" with token "qm1234_1" ends in
// "1_42/qm1234_1".
std::string PortalBus::request_path(const std::string& token) const {
  std::string sender = g_dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
}

// On success the caller owns the returned results and must unref them. Blocks for up to 10 seconds
// on the call and then up to kAnswerTimeoutMs on the answer.
std::expected<GVariant*, CaptureError> PortalBus::request(const char* method, GVariant* parameters,
                                                          const std::string& token,
                                                          const char* interface) {
  Answer answer;
  answer.loop = g_main_loop_new(context, FALSE);
  const std::string path = request_path(token);
  // The callback holds a pointer to the local answer, so each return below comes after the
  // unsubscribe.
  const guint sub = g_dbus_connection_signal_subscribe(
      connection, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  // The match rule goes to the bus before the call, so the answer can't outrun
  // it.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, kPortal, kPortalPath, interface, method,
                                                parameters, G_VARIANT_TYPE("(o)"),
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
    // An answer that arrived during the call is queued on the context and dispatched once this
    // loop runs.
    g_main_loop_run(answer.loop);
    // Also right after the timer has fired, as destroying a removed source does nothing.
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  g_dbus_connection_signal_unsubscribe(connection, sub);
  g_main_loop_unref(answer.loop);
  if (!answer.done)
    return std::unexpected(
        system_failure(fmt::format("the desktop portal did not answer {}", method)));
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

ThreadContext::ThreadContext(PortalBus& bus) : context(bus.context = g_main_context_new()) {
  g_main_context_push_thread_default(context);
}

// Must run on the thread that pushed the context. The context itself is released by PortalBus.
ThreadContext::~ThreadContext() { g_main_context_pop_thread_default(context); }

// A connection of our own, so its signals come to this thread's loop.
std::expected<void, CaptureError> connect_bus(PortalBus& bus) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return std::unexpected(gerror_failure("no session bus", error));
  // Flagged as a message bus connection so that it gets a unique name, which request_path needs.
  bus.connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus.connection) return std::unexpected(gerror_failure("the session bus", error));
  return {};
}

}  // namespace qm_capture::portal
