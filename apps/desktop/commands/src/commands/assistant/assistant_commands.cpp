/*
 * Runs the assistant's turns for the page and keeps what belongs to them: each project's
 * conversation, the chat lines on disk, and copies of attachments in the cache folder.
 * assistant_send prepares the attachments, connection and history, then runs the turn with
 * callbacks that pass tool calls to run_assistant_tool. Afterwards it stores the messages and the
 * number of changes, which undo_assistant_turn uses later. Conversations are kept by project key
 * in the shared AssistantState under its lock. That lock isn't held while the turn runs, so a stop
 * can reach it through the separate stop flag.
 */
#include "commands/assistant/assistant_commands.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assistant/chat_memory.hpp"
#include "qm/mcp/assistant/turn_setup.hpp"
#include "commands/tools/app_host.hpp"
#include "qm/ai/assistant.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/ai/compatible.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/engine/vector/base64.hpp"
#include "qm/languages/models.hpp"
#include "qm/mcp/tools/activity.hpp"
#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "records/assistant_reply.hpp"
#include "records/chat_line.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
namespace as = qm_desktop::assistant;
namespace turn = qm_mcp::assistant;

namespace {

constexpr std::array<std::string_view, 6> picture_exts = {"png", "jpg",  "jpeg",
                                                          "gif", "webp", "heic"};
constexpr std::array<std::string_view, 4> video_exts = {"mp4", "mov", "m4v", "webm"};
// A gif is here and in picture_exts: it can be attached as a picture, but assistant_send looks at
// this list first and treats it as a motion reference.
constexpr std::array<std::string_view, 5> motion_exts = {"mp4", "mov", "m4v", "gif", "webm"};
constexpr std::array<std::string_view, 5> efforts = {"low", "medium", "high", "xhigh", "max"};
// The largest picture a turn sends.
constexpr std::uintmax_t most_picture_bytes = 20u << 20;

// The match is exact. extension_of lower-cases what it finds, but assistant_save_image passes the
// page's text as it stands, so "PNG" is turned down there.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

std::unexpected<Rejection> plain(std::string text) {
  return reject(base::app_error_internal(std::move(text)));
}

std::string lower_ascii(std::string s) {
  std::ranges::transform(s, s.begin(),
                         [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

std::string extension_of(const std::string& path) {
  const auto ext = std::filesystem::path(path).extension().string();
  // "Photo.JPG" has the extension ".JPG", which becomes "jpg". The empty case is handled apart
  // because substr(1) throws on an empty string.
  return ext.empty() ? std::string() : lower_ascii(ext.substr(1));
}

// Puts a backslash before each backslash and quote, so that a path can stand inside the quoted
// tool argument that assistant_send writes into its text: a"b becomes a\"b.
std::string escaped(std::string_view path) {
  std::string out;
  for (const char ch : path) {
    if (ch == '\\' || ch == '"') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

// A picture file as a content block of the conversation.
std::expected<json, std::string> picture_block(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::unexpected("no picture at " + path);
  // Tested before the file is read, so an oversized one is never loaded. The limit is 20971520
  // bytes, and a file of exactly that size passes. If the size can't be found, file_size gives the
  // largest possible number, so that file is turned down here too.
  if (std::filesystem::file_size(path, ec) > most_picture_bytes)
    return std::unexpected("that picture is too large to send");
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Compares the bytes at a given offset with a signature. The size test comes first, so a short
  // or empty file simply fails to match. The cast matters because char may be signed, and a byte
  // such as 0x89 would then never equal its unsigned value.
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  // The content decides, whatever the extension says. WebP takes two tests because the file's
  // length stands between "RIFF" at 0 and "WEBP" at 8.
  if (!(starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") ||
        starts("GIF89a") || (starts("RIFF") && starts("WEBP", 8))))
    return std::unexpected(std::string("that isn't a picture"));
  // Shrunk and re-encoded by the assistant's client, so no picture outgrows what it takes.
  auto block = qm_ai::assistant::attach_picture(path);
  if (!block)
    return std::unexpected(block.error().kind == qm_ai::assistant::AssistantError::Kind::Failed
                               ? block.error().message
                               : block.error().text());
  return std::move(*block);
}

std::filesystem::path attachment_folder() { return qm_core::folders::cache_dir() / "assistant"; }

std::string now_ms_text() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // A clock set before 1970 gives "0", so no minus sign gets into a file name.
  return std::to_string(ms < 0 ? 0 : ms);
}

std::expected<std::filesystem::path, std::string> attachment_path(std::string_view kind,
                                                                  std::string_view ext) {
  const auto folder = attachment_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // Two files in one millisecond get a number of their own.
  std::filesystem::path file =
      folder / (std::string(kind) + now_ms_text() + "." + std::string(ext));
  // If "picked-5000.png" is taken, the next try in the same millisecond is "picked-5000-2.png",
  // then "-3". The name is only chosen here; the caller creates the file. An error while looking
  // counts as "not there" and ends the loop.
  for (int n = 2; std::filesystem::exists(file, ec); ++n)
    file = folder /
           (std::string(kind) + now_ms_text() + "-" + std::to_string(n) + "." + std::string(ext));
  return file;
}

// A missing setting and one that isn't text both read as empty.
std::string setting_text(const settings::Settings& settings, const char* key) {
  const auto v = settings.get(key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool setting_on(const settings::Settings& settings, const char* key) {
  const auto v = settings.get(key);
  // On by default: a missing setting or one that isn't a boolean counts as on, and only a stored
  // false turns it off.
  return !(v && v->is_boolean()) || v->get<bool>();
}

// How a turn reaches its model: the hosted road, or a compatible service.
struct Connection {
  // Stays true for "anthropic" alone; the portable part is filled in only when this is false.
  bool hosted = true;
  turn::PortableConnection portable;
};

// Chooses the road by the provider's name. An unknown name is an error, so a turn never goes to a
// service other than the one asked for.
std::expected<Connection, std::string> connection_for(const settings::Settings& settings,
                                                      const std::string& provider,
                                                      const std::string& model) {
  using qm_ai::keys::ProviderId;
  Connection c;
  // Switches the connection to the portable road and fills it in. The two local servers pass no
  // key, which leaves the provider number at its default.
  const auto compatible = [&](std::string base, std::optional<ProviderId> key, bool local) {
    c.hosted = false;
    c.portable.settings.base_url = std::move(base);
    c.portable.settings.model = model;
    if (key) c.portable.settings.provider = static_cast<unsigned>(*key);
    c.portable.local_server = local;
  };
  if (provider == "anthropic") {
    // Only this provider ties the model to a prefix; the others accept any ID that passed
    // valid_model_id.
    if (!model.starts_with("claude-"))
      return std::unexpected(std::string("select a Claude model for Anthropic"));
  } else if (provider == "openai") {
    compatible(qm_ai::cloud::service_url("QM_OPENAI_API_URL", "https://api.openai.com") + "/v1",
               ProviderId::OpenAi, false);
  } else if (provider == "gemini") {
    compatible(qm_ai::cloud::gemini_api() + "/v1beta/openai", ProviderId::Gemini, false);
  } else if (provider == "ollama") {
    compatible("http://127.0.0.1:11434/v1", std::nullopt, true);
  } else if (provider == "lmstudio") {
    compatible("http://127.0.0.1:1234/v1", std::nullopt, true);
  } else if (provider == "compatible") {
    auto base =
        qm_ai::assistant::compatible::check_base_url(setting_text(settings, "ai.compatibleBase"));
    // The checked address is used from here on, not the text of the setting. An unset one arrives
    // as empty text and goes through the same check.
    if (!base) return std::unexpected(std::move(base.error()));
    compatible(std::move(*base), ProviderId::Compatible, false);
  } else {
    return std::unexpected(std::string("unknown Assistant provider"));
  }
  return c;
}

bool valid_model_id(const std::string& model) {
  // The limit counts bytes, not characters, and a line break anywhere is refused.
  if (model.size() > 256 || model.find_first_of("\r\n") != std::string::npos) return false;
  // Trimming only serves the test for an ID of nothing but white space; the ID itself is passed on
  // as typed.
  return !qm_core::text::utf8::trim_white_space(model).empty();
}

bool review_pending(state::AppState& state, std::uint64_t id) {
  auto doc = state.lock_document();
  // A review without changes doesn't count, since it leaves the person nothing to decide.
  return std::ranges::any_of(doc->reviews(),
                             [&](const auto& r) { return r.id == id && !r.changes.empty(); });
}

}  // namespace

// Runs one tool call for the assistant and reports it to the page before and after. With a review
// ID the call's edits carry it as their author; without one they have no author. The tool's result
// goes back unchanged, even when it is an error, so the model can read what went wrong.
json run_assistant_tool(const app::WindowTools& window, std::optional<std::uint64_t> review_id,
                        std::string_view tool, const json& args) {
  std::optional<qm_mcp::EditAuthor> author;
  if (review_id) author = qm_mcp::EditAuthor{*review_id, "assistant"};
  AppHost host(window, AppHost::Assistant{}, std::move(author));
  const std::string summary = qm_mcp::activity::describe_tool_call(tool, args);
  // Both reports share this shape, so the page can match them by tool and step; the first has no
  // touched clips yet.
  const auto activity = [&](std::string_view phase, json touched) {
    window.host.emit("agent:activity", json{{"who", "assistant"},
                                            {"name", ""},
                                            {"tool", tool},
                                            {"step", summary},
                                            {"phase", phase},
                                            {"touched", std::move(touched)}});
  };
  activity("start", json::array());
  const auto began = std::chrono::steady_clock::now();
  json result = qm_mcp::dispatch::call_tool(host, tool, args);
  // Only an object whose "isError" is exactly true counts as failed. A result without that field,
  // or one that isn't an object, is recorded as a success.
  const bool ok = !(result.is_object() && result.value("isError", json(false)) == json(true));
  qm_mcp::activity::record_call(
      {"Assistant", tool, &args, "app",
       qm_mcp::activity::whole_ms(std::chrono::steady_clock::now() - began), ok});
  // These tools can change the brand kits, so the page is told to look at them again.
  if (tool == "brand_kit_save" || tool == "brand_kit_from_website")
    window.host.emit("brands:changed", nullptr);
  json touched = json::array();
  // A result without a list of touched clips leaves the array empty, so the page always gets an
  // array.
  if (result.is_object())
    if (const auto t = result.find("touched_clip_ids"); t != result.end() && t->is_array())
      touched = *t;
  // The agent_done tool is reported as "finished", which sets it apart from the "done" of other
  // calls.
  activity(tool == qm_mcp::tool_names::agent_done ? "finished" : "done", std::move(touched));
  return result;
}

Result assistant_send(AssistantContext& c) {
  services::Host& host = c.window.host;
  const std::string text = c.args.at<std::string>("text");
  const auto images =
      c.args.optional<std::vector<std::string>>("images").value_or(std::vector<std::string>{});

  // 1. Attachments.
  json blocks = json::array();
  for (const auto& path : images) {
    // Comes before the kinds are told apart, because a motion reference is later opened by a tool
    // from its path and a picture is read just below.
    qm_mcp::grants::hand_over_file(path);
    if (listed(motion_exts, extension_of(path))) {
      // The model gets the path and instructions as text, not the frames; it studies the file
      // through the tools.
      blocks.push_back(json{
          {"type", "text"},
          {"text", "Motion reference attached: " + path +
                       "\nStudy it before building: reference_study {\"source\": \"" +
                       escaped(path) +
                       "\"} (cuts, transitions, camera moves with exact easing, key frames), then "
                       "rebuild it and check with reference_compare."}});
      continue;
    }
    auto block = picture_block(path);
    // One unusable picture ends the call here, before a review is opened or anything is stored.
    if (!block) return plain(std::move(block.error()));
    blocks.push_back(std::move(*block));
  }

  // 2-6. Provider, model, effort, frames.
  const std::string provider = c.args.optional<std::string>("provider").value_or("anthropic");
  const std::string model =
      c.args.optional<std::string>("model").value_or(qm_ai::assistant::default_assistant_model());
  if (!valid_model_id(model)) return plain("enter a valid Assistant model ID");
  auto connection = connection_for(host.settings(), provider, model);
  if (!connection) return plain(std::move(connection.error()));
  std::string effort = c.args.optional<std::string>("effort").value_or("medium");
  // An unknown effort falls back to medium, while an unknown provider or an invalid model is
  // rejected above.
  if (!listed(efforts, effort)) effort = "medium";
  const bool frames = setting_on(host.settings(), "ai.assistantFrames");

  // 7-9. Stop flag, chat key, memory.
  as::AssistantState& state = c.memory;
  // A stop left over from the last turn would otherwise end this one at its first check.
  state.stop = false;
  // Taken once, so the turn is stored under the project it began with even if another is opened
  // while it runs.
  auto key = as::assistant_project_key(host.state());
  if (!key) return plain(std::move(key.error()));
  // When this gives no folder, nothing is read from disk or written to it, and the conversation
  // lasts only as long as the memory does.
  const auto folder = as::chat_folder(host.settings(), *key);
  json messages;
  {
    // Memory wins over the file, which is read only when this project has no conversation in
    // memory. The messages are copied, so the turn can work on them after the lock is released.
    std::lock_guard hold(state.lock);
    if (const auto it = state.chats.find(*key); it != state.chats.end())
      messages = it->second.messages;
    else
      messages = folder ? as::load_history(*folder) : json::array();
  }

  // 10. Review.
  std::optional<std::uint64_t> review_id;
  if (c.args.optional<bool>("review").value_or(false)) {
    review_id = as::next_review_id();
    // The review must be open before the loop, since the tools' edits carry its ID. The lock ends
    // with this block, leaving the document free for those tools.
    auto doc = host.state().lock_document();
    doc->review_open(*review_id, "assistant",
                     std::string(qm_core::text::utf8::first_chars(text, 200)));
  }

  // 11. The loop.
  turn::TurnCallbacks callbacks;
  // The callbacks refer to this call's own context and state. That is enough because the turn runs
  // inside the call below: when it returns, run already holds the reply and the count of changes.
  callbacks.run_tool = [&c, review_id](std::string_view name, const json& args) {
    return run_assistant_tool(c.window, review_id, name, args);
  };
  callbacks.on_step = [&host](const std::string& label) { host.emit("assistant:step", label); };
  callbacks.is_stopped = [&state] { return state.stop.load(); };
  std::expected<turn::AssistantRun, std::string> run;
  if (connection->hosted) {
    run = turn::prepare_hosted_turn({model, effort, nullptr}, messages, text, blocks, frames,
                                    callbacks);
  } else {
    run = turn::prepare_portable_turn(connection->portable, messages, text, blocks, frames,
                                      callbacks);
  }
  // A failed turn leaves here, so its messages reach neither the memory nor the file, and the next
  // turn starts from the conversation as it was.
  if (!run) return plain(std::move(run.error()));

  // 12. Store.
  {
    std::lock_guard hold(state.lock);
    if (folder) as::save_history(*folder, messages);
    // The count is what assistant_undo_last will take back: a turn with 3 changes stores 3. A turn
    // under review stores 0, because its changes are settled in the review and mustn't be undone a
    // second way.
    state.chats[*key] = as::ChatMemory{messages, review_id ? 0 : run->changes};
  }

  // 13. Review end.
  records::AssistantReply reply;
  // A review that gathered no changes isn't announced, and the reply then carries no review ID.
  if (review_id && review_pending(host.state(), *review_id)) {
    reply.review_id = *review_id;
    host.emit("review:changed", nullptr);
  }

  // The reply gives the real number of changes even for a turn under review, where the stored undo
  // count is 0.
  reply.changes = run->changes;
  reply.model = model;
  reply.refused = run->refused;
  reply.steps = std::move(run->steps);
  reply.stopped = run->stopped;
  reply.text = std::move(run->reply);
  const auto& used = run->usage;
  reply.usage = {.cache_read = used.cache_read,
                 .cache_write_1h = used.cache_write_1h,
                 .cache_write_5m = used.cache_write_5m,
                 .cost_usd = used.cost_usd,
                 .input = used.input,
                 .output = used.output,
                 .unpriced = used.unpriced};
  return Answer::json_text(qm_core::rec::to_text(reply));
}

Result assistant_stop(AssistantContext& c) {
  // Only raises the flag and returns at once. The running turn ends when it next asks is_stopped,
  // and its own assistant_send call still answers, with "stopped" taken from the run.
  c.memory.stop = true;
  return Answer(nullptr);
}

std::expected<void, std::string> reset_assistant_chat(AssistantContext& c) {
  auto key = as::assistant_project_key(c.window.host.state());
  if (!key) return std::unexpected(std::move(key.error()));
  as::AssistantState& state = c.memory;
  {
    std::lock_guard hold(state.lock);
    // The memory has to go as well as the folder, or the next turn would find the old messages
    // there and save them again.
    state.chats.erase(*key);
  }
  const auto root = as::chats_folder();
  // Joined from the root directly instead of asking chat_folder, which depends on the settings, so
  // files kept earlier are found whatever the settings say now.
  const auto folder = root / *key;
  std::error_code ec;
  // remove_all deletes a whole tree, so it runs only on a folder that lies under the chats root.
  if (qm_mcp::grants::is_prefix(root, folder) && std::filesystem::exists(folder, ec))
    std::filesystem::remove_all(folder, ec);
  return {};
}

Result assistant_reset(AssistantContext& c) {
  if (auto reset = reset_assistant_chat(c); !reset) return plain(std::move(reset.error()));
  return Answer(nullptr);
}

std::expected<std::uint64_t, std::string> undo_assistant_turn(AssistantContext& c) {
  auto key = as::assistant_project_key(c.window.host.state());
  if (!key) return std::unexpected(std::move(key.error()));
  as::AssistantState& state = c.memory;
  std::uint64_t steps = 0;
  {
    std::lock_guard hold(state.lock);
    if (const auto it = state.chats.find(*key); it != state.chats.end()) {
      steps = it->second.undo_steps;
      // Set to zero under the lock before anything is undone, so a second call can't take back the
      // same turn: after 3 changes the first call answers 3 and the next 0. If an undo fails
      // partway, the remaining steps aren't tried again.
      it->second.undo_steps = 0;
    }
  }
  // Runs after the lock is released, since each undo goes through the tools and may take a while.
  for (std::uint64_t i = 0; i < steps; ++i)
    if (auto undone = run_tool_in_app(c.window, qm_mcp::tool_names::history_undo, json::object());
        !undone)
      return std::unexpected(std::move(undone.error()));
  return steps;
}

Result assistant_undo_last(AssistantContext& c) {
  auto steps = undo_assistant_turn(c);
  if (!steps) return plain(std::move(steps.error()));
  return Answer(json(*steps));
}

// Reads the lines the page shows, which are kept apart from the model's messages in load_history.
// No project key, no folder and no file all answer an empty list, so the page opens on an empty
// chat instead of an error.
Result assistant_chat_load(AssistantContext& c) {
  auto key = as::assistant_project_key(c.window.host.state());
  if (!key) return Answer(json::array());
  const auto folder = as::chat_folder(c.window.host.settings(), *key);
  if (!folder) return Answer(json::array());
  std::ifstream in(*folder / "chat.json", std::ios::binary);
  if (!in) return Answer(json::array());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A chat that doesn't read as its lines (written by another version, or damaged) starts anew.
  auto lines = qm_core::rec::from_text<std::vector<records::ChatLine>>(text);
  if (!lines) return Answer(json::array());
  return Answer::json_text(qm_core::rec::to_text(*lines));
}

std::expected<void, std::string> save_assistant_chat(AssistantContext& c, const json& messages) {
  auto key = as::assistant_project_key(c.window.host.state());
  if (!key) return std::unexpected(std::move(key.error()));
  const auto folder = as::chat_folder(c.window.host.settings(), *key);
  // No folder means there is nowhere to keep the chat; that counts as success, and the page gets
  // no error.
  if (!folder) return {};
  if (auto made = as::make_chat_folder(*folder); !made) return made;
  // Secrets are taken out of what is written only; the messages passed in stay as they are.
  return as::write_json_file(*folder / "chat.json", as::redact_secrets(messages));
}

Result assistant_chat_save(AssistantContext& c) {
  // Read as ChatLine records and turned back into JSON, so the file holds the same form that
  // assistant_chat_load expects.
  const auto& messages = c.args.at<std::vector<records::ChatLine>>("messages");
  if (auto saved = save_assistant_chat(c, qm_core::rec::to_tree(messages)); !saved)
    return plain(std::move(saved.error()));
  return Answer(nullptr);
}

std::expected<void, std::string> clear_assistant_chats(AssistantContext& c) {
  as::AssistantState& state = c.memory;
  {
    std::lock_guard hold(state.lock);
    // Cleared before the files, for every project: a conversation left in memory would be written
    // back to disk by its next turn.
    state.chats.clear();
  }
  const auto root = as::chats_folder();
  std::error_code ec;
  if (std::filesystem::exists(root, ec)) {
    std::filesystem::remove_all(root, ec);
    // A failed deletion is reported, so the person isn't told the chats are gone while some
    // remain.
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

Result assistant_chats_clear(AssistantContext& c) {
  if (auto cleared = clear_assistant_chats(c); !cleared) return plain(std::move(cleared.error()));
  return Answer(nullptr);
}

Result assistant_attach_file(AssistantContext& c) {
  const std::string& path = c.args.at<std::string>("path");
  const std::string ext = extension_of(path);
  // An extension in capitals passes, since extension_of lower-cases it, and the copy gets the
  // lower-case form.
  if (ext.empty() || !(listed(picture_exts, ext) || listed(video_exts, ext)))
    return plain("only pictures and videos can be attached");
  auto target = attachment_path("picked-", ext);
  if (!target) return plain(std::move(target.error()));
  std::error_code ec;
  // The attachment is a copy in the cache folder, so it can still be sent after the original is
  // moved or deleted.
  std::filesystem::copy_file(path, *target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return plain(ec.message());
  return Answer(json(target->string()));
}

Result assistant_save_image(AssistantContext& c) {
  const std::string& ext = c.args.at<std::string>("ext");
  // The extension becomes part of the file name, so only an exact entry of the list gets through.
  if (!listed(picture_exts, ext)) return plain("only pictures can be attached");
  const auto bytes = qm_ai::assistant::decode_base64_picture(c.args.at<std::string>("data"));
  if (!bytes) return plain(bytes.error());
  auto target = attachment_path("pasted-", ext);
  if (!target) return plain(std::move(target.error()));
  std::ofstream out(*target, std::ios::binary | std::ios::trunc);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  // One test for the whole write: a failed open or write leaves the stream in a failed state, and
  // flushing brings out errors that buffering would hide until the file is closed.
  if (!out.flush()) return plain("couldn't write " + target->string());
  return Answer(json(target->string()));
}

Result assistant_video_poster(AssistantContext& c) {
  auto jpeg = qm_engine::thumbnail::media_jpeg_at(c.args.at<std::string>("path"), 500'000, 320);
  if (!jpeg) return plain(qm_engine::thumbnail::fmt_error(jpeg.error()));
  return Answer(json("data:image/jpeg;base64," + qm_engine::vector::base64_encode(*jpeg)));
}

Result assistant_local_models(AssistantContext&) {
  json out = json::array();
  std::vector<qm_ai::assistant::compatible::LocalModel> models =
      qm_ai::assistant::compatible::list_local_models();
  // Ollama first, then LM Studio.
  std::ranges::stable_partition(models, [](const auto& m) { return m.server == "ollama"; });
  // The server's name goes out as the provider, so "ollama" can come back unchanged as the
  // provider of assistant_send. With no local models the answer is an empty list.
  for (const auto& m : models) out.push_back(json{{"provider", m.server}, {"id", m.name}});
  return Answer(std::move(out));
}

Result assistant_models(AssistantContext&) {
  return Answer::json_text(qm_core::rec::to_text(*qm_languages::models::current_catalog()));
}

}  // namespace qm_desktop::commands
