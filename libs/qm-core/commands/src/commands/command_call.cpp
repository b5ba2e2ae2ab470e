// Everything that the variant instantiates once per command lives in this one file: the
// constructors, assignments, comparison and the descriptor's emplace and get. It is compiled
// without debug information (see CMakeLists.txt).
#include "qm/core/commands/command_call.hpp"

#include <iterator>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_variant.hpp"
#include "rec/messages.hpp"

namespace qm_core::commands {

namespace {

// `#name` turns the row's name into text, so `names[i]` is the name of row i.
#define QM_COMMAND_NAME(i, name, Record, label) std::string_view{#name},
constexpr std::string_view names[] = {QM_COMMANDS(QM_COMMAND_NAME)};
#undef QM_COMMAND_NAME

#define QM_COMMAND_LABEL(i, name, Record, label) std::string_view{label},
// Shares its order with `names`, so one command number serves both tables.
constexpr std::string_view labels[] = {QM_COMMANDS(QM_COMMAND_LABEL)};
#undef QM_COMMAND_LABEL

// The numbers written in the list must be the rows' positions.
#define QM_COMMAND_INDEX(i, name, Record, label) std::size_t{i},
constexpr std::size_t indices[] = {QM_COMMANDS(QM_COMMAND_INDEX)};
#undef QM_COMMAND_INDEX

// The tables above are indexed by row position, while `emplace<i>` and `number_of` use the number
// written in the row. A swapped or skipped number would pair a command with another one's name, so
// it stops the build.
constexpr bool numbered_in_order() {
  for (std::size_t k = 0; k < std::size(indices); ++k)
    if (indices[k] != k) return false;
  return true;
}
static_assert(numbered_in_order());
static_assert(std::size(names) == command_count);

// A label has 1 to 24 bytes and no full stop at its end. `size()` counts bytes, so a non-ASCII
// letter uses up more than one.
constexpr bool labels_are_short() {
  for (std::string_view l : labels)
    if (l.empty() || l.size() > 24 || l.back() == '.') return false;
  return true;
}
static_assert(labels_are_short());

// The command number of each argument record.
template <class Record>
constexpr std::size_t number_of = std::variant_npos;
// A type outside the list keeps `variant_npos` from the primary template. A record listed in two
// rows would specialize the template twice, which doesn't compile.
#define QM_COMMAND_NUMBER(i, name, Record, label) \
  template <>                                     \
  constexpr std::size_t number_of<Record> = i;
QM_COMMANDS(QM_COMMAND_NUMBER)
#undef QM_COMMAND_NUMBER

const CommandVariant& base(const CommandCall& c) { return as_variant(c); }
CommandVariant& base(CommandCall& c) { return as_variant(c); }

// A copy of `from`'s arguments placed into `to`. Every alternative enters the variant through
// `emplace`, never through its index constructors: those recurse through the whole list of
// alternatives for each one and made this file cost minutes and gigabytes to compile.
void copy_into(CommandVariant& to, const CommandCall& from) {
  // `get` gives the address of the active arguments as `void*`. The switch runs on the same index,
  // and that is what makes the cast to `Record` valid.
  const void* args = describe(&from).get(&from);
  switch (from.index()) {
#define QM_COMMAND_COPY(i, name, Record, label)               \
  case i:                                                     \
    to.emplace<i>(Record(*static_cast<const Record*>(args))); \
    return;
    QM_COMMANDS(QM_COMMAND_COPY)
#undef QM_COMMAND_COPY
  }
}

// These three work on `void*` so that the descriptor in `describe` can hold them as plain function
// pointers.
std::size_t call_index(const void* p) { return static_cast<const CommandCall*>(p)->index(); }
const void* call_get(const void* p) {
  // `std::visit` throws when the variant is valueless, so callers must rule that state out first.
  return std::visit([](const auto& a) -> const void* { return &a; },
                    base(*static_cast<const CommandCall*>(p)));
}
template <std::size_t... I>
void* call_emplace_impl(CommandVariant& v, std::size_t i, std::index_sequence<I...>) {
  // The fold compares `i` with each index and emplaces just the matching alternative, with default
  // arguments. An `i` past the last command matches none: the variant stays as it was and the
  // result is null.
  void* r = nullptr;
  ((i == I ? (r = &v.template emplace<I>(), 0) : 0), ...);
  return r;
}
void* call_emplace(void* p, std::size_t i) {
  return call_emplace_impl(base(*static_cast<CommandCall*>(p)), i,
                           std::make_index_sequence<command_count>{});
}

}  // namespace

// Builds the variant inside the raw bytes of `storage_`, holding command 0 with default arguments.
// The other constructors delegate here first, because `base(*this)` needs a live variant before
// anything can be emplaced or assigned.
CommandCall::CommandCall() { ::new (static_cast<void*>(storage_)) CommandVariant(); }

template <detail::call_record Record>
CommandCall::CommandCall(Record args) : CommandCall() {
  base(*this).emplace<number_of<Record>>(std::move(args));
}
template <detail::call_record Record>
const Record* CommandCall::args_if() const {
  return std::get_if<number_of<Record>>(&base(*this));
}
template <detail::call_record Record>
std::string_view CommandCall::name_of() {
  return names[number_of<Record>];
}
// The member templates are defined in this file, so other files can link only against the
// instances made here, one set per listed record.
#define QM_COMMAND_RECORD(i, name, Record, label)              \
  template CommandCall::CommandCall(Record);                   \
  template const Record* CommandCall::args_if<Record>() const; \
  template std::string_view CommandCall::name_of<Record>();
QM_COMMANDS(QM_COMMAND_RECORD)
#undef QM_COMMAND_RECORD

CommandCall::CommandCall(const CommandCall& other) : CommandCall() {
  // Copying a valueless source would throw inside `call_get`. It is skipped, and the copy stays at
  // the default command 0.
  if (!base(other).valueless_by_exception()) copy_into(base(*this), other);
}
// The source keeps its command number and is left with moved-from arguments.
CommandCall::CommandCall(CommandCall&& other) noexcept : CommandCall() {
  base(*this) = std::move(base(other));
}
CommandCall& CommandCall::operator=(const CommandCall& other) {
  // The copy is finished before the move assignment touches this object, so an exception while
  // copying leaves the old command in place.
  if (this != &other) *this = CommandCall(other);
  return *this;
}
CommandCall& CommandCall::operator=(CommandCall&& other) noexcept {
  base(*this) = std::move(base(other));
  return *this;
}
// Pairs with the placement new in the default constructor: the bytes of `storage_` don't destroy
// the variant by themselves.
CommandCall::~CommandCall() { std::destroy_at(&base(*this)); }

bool operator==(const CommandCall& a, const CommandCall& b) { return base(a) == base(b); }

std::size_t CommandCall::index() const { return base(*this).index(); }

std::string_view CommandCall::name() const {
  // A valueless variant reports `variant_npos`, which fails this test and gives an empty name
  // instead of reading past the table.
  return index() < command_count ? names[index()] : std::string_view{};
}

std::string_view CommandCall::label() const {
  return index() < command_count ? labels[index()] : std::string_view{};
}

std::expected<std::size_t, std::string> CommandCall::index_of_name(std::string_view name) {
  // The match is exact, including case. A miss returns a message built from the given name and the
  // full list of names.
  for (std::size_t i = 0; i < command_count; ++i)
    if (names[i] == name) return i;
  return std::unexpected(rec::msg::unknown_variant(name, names));
}

std::expected<CommandCall, rec::ReadError> CommandCall::from_value(nlohmann::json&& value) {
  return rec::from_tree<CommandCall>(std::move(value));
}

nlohmann::json CommandCall::to_value() const { return rec::to_tree(*this); }

std::span<const std::string_view> command_names() { return names; }

// The pointer only selects this overload and is never read, so null will do. The name goes under
// "command" and the arguments under "args", and the static tables live as long as the program, so
// references to them can be kept.
const rec::VariantDesc& describe(const CommandCall*) {
#define QM_COMMAND_ALT(i, name, Record, label) rec::newtype_alt<Record>(#name),
  static constexpr rec::AltDesc alts[] = {QM_COMMANDS(QM_COMMAND_ALT)};
#undef QM_COMMAND_ALT
  static constexpr rec::VariantDesc desc{"CommandCall",
                                         rec::Tagging::adjacent,
                                         "command",
                                         "args",
                                         alts,
                                         "One edit command with its arguments.",
                                         "qm_core::commands::CommandCall",
                                         &call_index,
                                         &call_get,
                                         &call_emplace};
  return desc;
}

}  // namespace qm_core::commands
