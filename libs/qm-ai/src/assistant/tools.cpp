/*
 * Reshapes JSON between the form tools use and the form the assistant's messages use. Tool
 * definitions get their schema under another key, tool results become a list of text and image
 * blocks, and a finished message is reduced to its text. The functions share no state, and input
 * of the wrong shape gives nullopt, a placeholder or an empty string instead of an exception.
 */
#include "qm/ai/assistant.hpp"

namespace qm_ai::assistant {

using nlohmann::json;

std::optional<json> tool_definition(const json& definition) {
  if (!definition.is_object() || !definition.contains("name")) return std::nullopt;
  // A tool without a schema is declared as taking a plain object.
  json schema =
      definition.contains("inputSchema") ? definition["inputSchema"] : json{{"type", "object"}};
  if (schema.is_object()) {
    // The copy is changed, not the caller's definition; "type" is filled in when absent and
    // otherwise left alone.
    schema.erase("$schema");
    if (!schema.contains("type")) schema["type"] = "object";
  }
  return json{
      {"name", definition["name"]},
      {"description", definition.contains("description") ? definition["description"] : json("")},
      {"input_schema", std::move(schema)}};
}

std::optional<json> tool_result_block(const json& block) {
  if (!block.is_object()) return std::nullopt;
  const auto t = block.find("type");
  if (t == block.end() || !t->is_string()) return std::nullopt;
  if (*t == "image") {
    if (!block.contains("data")) return std::nullopt;
    return json{
        {"type", "image"},
        {"source",
         {{"type", "base64"},
          {"media_type", block.contains("mimeType") ? block["mimeType"] : json("image/jpeg")},
          {"data", block["data"]}}}};
  }
  if (*t == "text") {
    if (!block.contains("text")) return std::nullopt;
    return json{{"type", "text"}, {"text", block["text"]}};
  }
  // Other block types are left out of the result by tool_result_content.
  return std::nullopt;
}

json tool_result_content(const json& content) {
  json out = json::array();
  if (content.is_array())
    for (const auto& item : content)
      if (auto b = tool_result_block(item)) out.push_back(std::move(*b));
  // The list is never returned empty: content that isn't an array, or holds no usable block,
  // becomes the single text "(done)".
  if (out.empty()) out.push_back({{"type", "text"}, {"text", "(done)"}});
  return out;
}

json server_tools() {
  return json::array({{{"type", "web_fetch_20260209"}, {"name", "web_fetch"}, {"max_uses", 8}},
                      {{"type", "web_search_20260209"}, {"name", "web_search"}, {"max_uses", 5}}});
}

std::string reply_text(const json& message) {
  if (!message.is_object()) return {};
  const auto c = message.find("content");
  if (c == message.end() || !c->is_array()) return {};
  std::string out;
  bool first = true;
  for (const auto& b : *c) {
    if (!b.is_object()) continue;
    const auto t = b.find("type");
    const auto text = b.find("text");
    if (t == b.end() || *t != "text" || text == b.end() || !text->is_string()) continue;
    // The blank line goes between texts, so skipped blocks leave no gap; first rather than
    // out.empty() also counts a text that is empty.
    if (!first) out += "\n\n";
    out += text->get<std::string>();
    first = false;
  }
  return out;
}

}  // namespace qm_ai::assistant
