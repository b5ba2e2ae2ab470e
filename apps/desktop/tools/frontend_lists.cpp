// Writes the front end's generated modules from the program's own lists, so the page and the
// program can't drift: frontend_lists <folder>
//   commands.ts       the front-end commands, their argument types, their answers' types
//                     (from the record each row names) and how each runs
//   events.ts         the events the program sends
//   edit-commands.ts  the edit commands (command_execute's "call") and their argument types,
//                     from the program's JSON Schemas
// A file is rewritten only when its text changes.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "lists/command_list.hpp"
#include "lists/event_list.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The three module builders below start their text with this line, so changing its wording makes
// write_if_changed rewrite the three files.
constexpr std::string_view banner =
    "// Written by the build from the program's lists (apps/desktop/base/src/lists). Do not "
    "edit.\n";

// Goes through the JSON library so that quotes, backslashes and control characters come out
// escaped: a"b becomes "a\"b", which TypeScript reads as the same string. dump throws on text that
// isn't valid UTF-8, so names and keys must be UTF-8.
std::string quote(std::string_view s) { return json(std::string(s)).dump(); }

// The empty test comes before s[0] is read. The casts to unsigned char matter because the cctype
// functions are undefined for negative values, which a plain char outside ASCII can have. Reserved
// words pass, and TypeScript allows those as property names.
bool is_identifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
  return true;
}

// Quotes a property key only where TypeScript needs it: folder stays as it is, while max-size is
// written "max-size".
std::string key_text(std::string_view key) {
  return is_identifier(key) ? std::string(key) : quote(key);
}

// JSON Schema (draft 2020-12, as the program writes it) to a TypeScript type. Named
// definitions become type aliases of their own, gathered in `defs` and named with `prefix`.
// A schema that allows any value becomes `any` (the arguments take anything; an answer is JSON).
class SchemaTypes {
 public:
  // `prefix` keeps the aliases of two instances apart when both end up in one module, as Def_ and
  // Out_ do in commands.ts. `any` is the text written wherever a schema sets no limit.
  explicit SchemaTypes(std::string prefix = "Def_", std::string any = "unknown")
      : prefix_(std::move(prefix)), any_(std::move(any)) {}

  // Recursive, and the first keyword that matches decides: $ref, const, enum, oneOf, anyOf, allOf,
  // then type. A reference is only named, not followed, so a definition that refers to itself
  // still ends. The caller must also give the root schema to add_defs, or the alias named here has
  // no declaration.
  std::string type_of(const json& schema) {
    // A schema may be a bare boolean: true accepts every value, false accepts none.
    if (schema.is_boolean()) return schema.get<bool>() ? any_ : "never";
    if (!schema.is_object()) return any_;
    if (auto ref = schema.find("$ref"); ref != schema.end() && ref->is_string()) {
      const std::string r = ref->get<std::string>();
      // "#/$defs/Color" gives Color. With no slash, npos + 1 wraps to 0 and the whole text is
      // kept.
      const auto slash = r.find_last_of('/');
      return name_of(r.substr(slash + 1));
    }
    // A JSON literal is also a TypeScript literal type, so a const of "fade" becomes the type
    // "fade" with its quotes. The same holds for the enum values below: ["a", null] becomes "a" |
    // null.
    if (auto c = schema.find("const"); c != schema.end()) return c->dump();
    if (auto e = schema.find("enum"); e != schema.end() && e->is_array()) {
      std::string out;
      for (const auto& v : *e) out += (out.empty() ? "" : " | ") + v.dump();
      return out.empty() ? "never" : out;
    }
    // Both become a plain union; that oneOf wants exactly one match isn't expressed in the type.
    // An empty list matches nothing, hence never.
    for (const char* key : {"oneOf", "anyOf"})
      if (auto alts = schema.find(key); alts != schema.end() && alts->is_array()) {
        std::string out;
        for (const auto& alt : *alts) out += (out.empty() ? "" : " | ") + paren(type_of(alt));
        return out.empty() ? "never" : out;
      }
    // An empty allOf limits nothing, so it gives the any type where an empty union gives never.
    // The parts need their parentheses because & binds tighter than |.
    if (auto all = schema.find("allOf"); all != schema.end() && all->is_array()) {
      std::string out;
      for (const auto& part : *all) out += (out.empty() ? "" : " & ") + paren(type_of(part));
      return out.empty() ? any_ : out;
    }
    auto t = schema.find("type");
    // Without a type, properties alone is enough to treat the schema as an object.
    if (t == schema.end()) return schema.contains("properties") ? object_type(schema) : any_;
    if (t->is_array()) {
      std::string out;
      for (const auto& one : *t) {
        // Each listed type is worked out on a copy that keeps the other keywords, so these still
        // apply. {"type": ["array", "null"], "items": {"type": "string"}} becomes string[] | null.
        json copy = schema;
        copy["type"] = one;
        out += (out.empty() ? "" : " | ") + paren(type_of(copy));
      }
      return out;
    }
    const std::string type = t->get<std::string>();
    if (type == "string") return "string";
    if (type == "integer" || type == "number") return "number";
    if (type == "boolean") return "boolean";
    if (type == "null") return "null";
    if (type == "array") {
      // Items given by position make a tuple: a number schema followed by a string schema gives
      // [number, string]. This is tested before items, which describes a list of one element type.
      if (auto prefix = schema.find("prefixItems"); prefix != schema.end() && prefix->is_array()) {
        std::string out;
        for (const auto& item : *prefix) out += (out.empty() ? "" : ", ") + type_of(item);
        return "[" + out + "]";
      }
      auto items = schema.find("items");
      // The parentheses keep [] on the whole element type: items of string | null must give
      // (string | null)[], not string | null[].
      return paren(items == schema.end() ? any_ : type_of(*items)) + "[]";
    }
    if (type == "object") return object_type(schema);
    return any_;
  }

  // Reads only the $defs at the schema's root. Names are remembered across calls, so a definition
  // shared by several schemas is declared once, and the first one seen under a name stands for the
  // later ones.
  void add_defs(const json& schema) {
    auto defs = schema.find("$defs");
    if (defs == schema.end() || !defs->is_object()) return;
    for (const auto& [name, def] : defs->items())
      if (!done_.contains(name)) {
        done_.insert(name);
        aliases_[name] = type_of(def);
      }
  }

  // Call it after the last add_defs. The map is ordered by name, so the text doesn't depend on the
  // order in which schemas arrived.
  std::string aliases() const {
    std::string out;
    for (const auto& [name, type] : aliases_)
      out += "export type " + name_of(name) + " = " + type + ";\n";
    return out;
  }

 private:
  // Looks for | or & anywhere, even inside an object type or a quoted literal. The extra
  // parentheses this sometimes adds don't change the type.
  static std::string paren(const std::string& t) {
    return t.find_first_of("|&") == std::string::npos ? t : "(" + t + ")";
  }
  // References and declarations both go through here, so they agree on the spelling: with Def_, a
  // definition named List<int> becomes Def_List_int_.
  std::string name_of(std::string name) const {
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    return prefix_ + name;
  }
  // Keys missing from "required" get a question mark: number a and string b, with only a required,
  // give { a: number; b?: string; }.
  std::string object_type(const json& schema) {
    std::set<std::string> required;
    if (auto r = schema.find("required"); r != schema.end() && r->is_array())
      for (const auto& k : *r) required.insert(k.get<std::string>());
    std::string out = "{";
    if (auto props = schema.find("properties"); props != schema.end() && props->is_object())
      for (const auto& [key, prop] : props->items())
        out +=
            " " + key_text(key) + (required.contains(key) ? "" : "?") + ": " + type_of(prop) + ";";
    // Only the schema form adds an index signature; a plain true or false adds nothing to the
    // type.
    if (auto extra = schema.find("additionalProperties");
        extra != schema.end() && extra->is_object())
      out += " [key: string]: " + type_of(*extra) + ";";
    // Text that is still the bare brace means no field was written, so the object is taken as a
    // map with free keys.
    return out == "{" ? "Record<string, " + any_ + ">" : out + " }";
  }

  std::string prefix_;
  std::string any_;
  std::set<std::string> done_;
  std::map<std::string, std::string> aliases_;
};

// Both sides are handled as binary, so the comparison is byte for byte. The inner block closes the
// reading stream before the same file is opened for writing. A file that can't be opened for
// reading, such as one not there yet, counts as changed.
void write_if_changed(const fs::path& file, const std::string& text) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in &&
        std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} == text)
      return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// An answer as the body writes it: the record's writing form, so that the fields its writer
// always writes are never optional. Its definitions are named apart from the arguments' (the
// two forms of one record differ in what they require).
std::string answer_type(SchemaTypes& answers, const qm_core::rec::TypeOps& form) {
  json schema;
  qm_core::rec::root_schema(form, schema, {.writing_form = true});
  // The definitions must go to the same object that turns the schema into a type, since the Out_
  // names in the result refer to its aliases.
  answers.add_defs(schema);
  return answers.type_of(schema);
}

// One walk over the command list fills the names, arguments and answers together, so they keep the
// same order. The aliases gather in the two SchemaTypes meanwhile and can be written only after
// the loop. Command names go unquoted into the two interfaces, so they must be plain identifiers.
std::string commands_module(SchemaTypes& types) {
  namespace lists = qm_desktop::lists;
  SchemaTypes answer_types("Out_", "AnswerJson");
  std::string names;
  std::string inline_names;
  std::string args;
  std::string answers;
  for (const auto& spec : lists::command_specs()) {
    answers += "  " + std::string(spec.name) + ": " +
               answer_type(answer_types, *spec.answer.record) + ";\n";
    names += "  " + quote(spec.name) + ",\n";
    if (spec.mode == lists::Mode::inline_call) inline_names += "  " + quote(spec.name) + ",\n";
    std::string fields;
    for (const auto& param : spec.params) {
      json schema;
      qm_core::rec::root_schema(*param.form, schema, {});
      types.add_defs(schema);
      std::string type = types.type_of(schema);
      using qm_core::commands::CommandCall;
      // The pointer to a type's form serves as its identity. An edit call, alone or in a list,
      // takes the precise EditCall type from edit-commands.ts in place of the one drawn from its
      // schema.
      if (param.form == qm_core::rec::ops<CommandCall>()) type = "EditCall";
      if (param.form == qm_core::rec::ops<std::vector<CommandCall>>()) type = "EditCall[]";
      const bool optional = param.presence == lists::Presence::optional;
      // An optional argument may be left out or sent as null: folder?: string | null;
      fields += " " + key_text(param.key) + (optional ? "?" : "") + ": " + type +
                (optional ? " | null" : "") + ";";
    }
    args += "  " + std::string(spec.name) + ": {" + fields + (fields.empty() ? "" : " ") + "};\n";
  }
  std::string out(banner);
  out += "import type { EditCall } from \"./edit-commands\";\n\n";
  out += "export const commands = [\n" + names + "] as const;\n\n";
  // "as const" above keeps the literal strings, so this is a union of the exact names rather than
  // string.
  out += "export type CommandName = (typeof commands)[number];\n\n";
  out += "// These run at once on the window's thread; the others on the program's workers.\n";
  out += "export const inlineCommands = [\n" + inline_names + "] as const;\n\n";
  std::string shell;
  for (auto name : lists::shell_service_names()) shell += "  " + quote(name) + ",\n";
  out +=
      "// The window shell's services, called through the same bridge:\n"
      "//   shell_open_url {url}, shell_open_path {path}, shell_reveal {path}: null or a refusal\n"
      "//   shell_dialog_open {title?, folder?, directory?, multiple?, filters?: [{name,\n"
      "//     extensions}]}: null (cancelled), a path, or a list of paths (multiple)\n"
      "//   shell_dialog_save {title?, folder?, name?, filters?}: null or a path\n"
      "//   shell_app_info {}: {name, version, identifier}\n"
      "//   shell_window_open {label}: null once the window (\"settings\") is open, or a refusal\n";
  out += "export const shellCommands = [\n" + shell + "] as const;\n\n";
  out += "// The JSON arguments of each command, by their camel-case keys.\n";
  out += "export interface CommandArgs {\n" + args + "}\n\n";
  out +=
      "// What each command answers, from the record its body writes (AnswerJson where it passes\n"
      "// on a tool's answer as it came).\n";
  out += "export interface CommandAnswers {\n" + answers + "}\n\n";
  out += "// Any JSON value an answer holds.\n";
  out +=
      "export type AnswerJson = null | boolean | number | string | AnswerJson[] |\n"
      "  { [key: string]: AnswerJson };\n\n";
  // TypeScript lets a type alias be used before its declaration, so these can follow the
  // interfaces that name them.
  out += types.aliases();
  out += answer_types.aliases();
  out += "\n// A command the program answers \"isn't in this build yet\" carries this code.\n";
  out += "export const notInThisBuildCode = \"app.notInThisBuild\";\n";
  return out;
}

std::string events_module() {
  std::string names;
  for (auto name : qm_desktop::lists::event_names()) names += "  " + quote(name) + ",\n";
  std::string out(banner);
  out += "export const events = [\n" + names + "] as const;\n\n";
  out += "export type EventName = (typeof events)[number];\n\n";
  out += "// The program sends each event to the page as\n";
  out += "//   window.dispatchEvent(new CustomEvent(\"qm-event\", {detail: {name, payload}}))\n";
  out += "export const eventHook = \"qm-event\";\n";
  return out;
}

std::string edit_commands_module() {
  // A separate instance from the one main passes to commands_module, so each module declares the
  // aliases it uses itself.
  SchemaTypes types;
  std::string names;
  std::string args;
  for (auto& [name, schema] : qm_core::commands::command_schemas()) {
    names += "  " + quote(name) + ",\n";
    types.add_defs(schema);
    // add_defs has already turned the definitions into aliases, and references in the body name
    // those, so the copy can drop them.
    json body = schema;
    body.erase("$defs");
    body.erase("$schema");
    args += "  " + std::string(name) + ": " + types.type_of(body) + ";\n";
  }
  std::string out(banner);
  out += "export const editCommands = [\n" + names + "] as const;\n\n";
  out += "export type EditCommandName = (typeof editCommands)[number];\n\n";
  out += "// The arguments of each edit command (snake-case keys), from its JSON Schema.\n";
  out += "export interface EditCommandArgs {\n" + args + "}\n\n";
  out +=
      "// One edit: {\"command\": name, \"args\": {...}}, as command_execute's \"call\" takes "
      "it; EditCall<C> is the edit of the commands C, so a call built for a command named by a\n"
      "// variable is still checked against that command's arguments.\n";
  // Indexing the mapped type by C turns it into a union with one member per command, which ties
  // each command name to its own arguments. For commands a and b, the arguments of b can't be
  // paired with the name a.
  out +=
      "export type EditCall<C extends EditCommandName = EditCommandName> = {\n"
      "  [K in C]: { command: K; args: EditCommandArgs[K] };\n"
      "}[C];\n\n";
  out += types.aliases();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frontend_lists <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code ec;
  fs::create_directories(folder, ec);
  SchemaTypes types;
  write_if_changed(folder / "commands.ts", commands_module(types));
  write_if_changed(folder / "events.ts", events_module());
  write_if_changed(folder / "edit-commands.ts", edit_commands_module());
  return 0;
}
