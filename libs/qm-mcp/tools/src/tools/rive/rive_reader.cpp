/*
 * Reads the bytes of a .riv file into artboards, animations, state machines and inputs, and gives
 * them out as JSON, counts or a size. read_rive walks the header, the table of contents and the
 * object stream in order with one RiveReader, whose position only moves forward. Each object's
 * properties are gathered in an ObjectState, and Reading::finish hangs the object onto what came
 * before it. View model properties are bound to the state machines last. Failures come back as a
 * message, without a partial file.
 */
#include "tools/rive/rive_reader.hpp"
#include "qm/mcp/tools/rive/rive_description.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "qm/core/text/utf8.hpp"

namespace qm_mcp::rive {

using nlohmann::json;
namespace utf8 = qm_core::text::utf8;

namespace {

// The property keys of the runtime format by backing type, each row ascending.
constexpr std::array<std::uint16_t, 293> uint_keys{
    5,    23,   40,   48,   49,   51,   53,   56,   57,   59,   60,   61,   67,   68,   69,   92,
    93,   95,   102,  103,  110,  111,  112,  113,  117,  118,  119,  120,  121,  122,  125,  128,
    129,  136,  149,  151,  152,  155,  156,  158,  160,  165,  167,  168,  171,  173,  175,  178,
    179,  180,  195,  197,  198,  204,  206,  210,  218,  221,  222,  224,  225,  227,  228,  236,
    237,  240,  249,  269,  270,  271,  272,  273,  279,  281,  284,  287,  289,  296,  298,  301,
    302,  312,  313,  316,  320,  325,  326,  335,  349,  350,  356,  357,  377,  378,  389,  392,
    393,  399,  400,  405,  408,  412,  414,  415,  418,  446,  449,  450,  452,  453,  454,  455,
    459,  460,  466,  468,  470,  487,  489,  490,  493,  494,  535,  536,  537,  538,  546,  549,
    550,  554,  560,  565,  566,  574,  577,  583,  586,  587,  589,  590,  591,  596,  597,  598,
    599,  604,  605,  607,  608,  609,  610,  611,  612,  613,  614,  615,  616,  617,  618,  619,
    620,  621,  622,  623,  624,  625,  626,  627,  628,  629,  630,  631,  632,  637,  650,  653,
    655,  656,  660,  665,  666,  667,  668,  669,  672,  673,  677,  679,  682,  683,  685,  686,
    687,  689,  705,  708,  709,  713,  714,  715,  722,  725,  726,  727,  731,  743,  745,  746,
    747,  748,  757,  758,  764,  765,  775,  776,  778,  800,  814,  816,  823,  824,  835,  846,
    848,  858,  862,  870,  872,  873,  874,  875,  876,  887,  892,  893,  912,  922,  930,  931,
    932,  934,  935,  952,  956,  957,  962,  965,  966,  971,  972,  973,  974,  977,  978,  980,
    981,  982,  986,  987,  988,  998,  1010, 1011, 1015, 1018, 1019, 1020, 1021, 1022, 1026, 1027,
    1028, 1033, 1045, 1046, 1047, 1048, 1049, 1050, 1059, 1061, 1062, 1064, 1068, 1073, 1074, 1075,
    1076, 1077, 1078, 1087, 1094};
constexpr std::array<std::uint16_t, 40> string_keys{
    4,   55,  138, 203, 212, 223, 246, 248, 268, 280, 359, 362, 481, 482,
    485, 486, 557, 561, 572, 578, 579, 582, 588, 635, 654, 662, 711, 744,
    766, 817, 866, 868, 871, 911, 920, 926, 963, 983, 984, 985};
constexpr std::array<std::uint16_t, 250> double_keys{
    7,    8,    9,    10,   11,   12,   13,   14,   15,   16,   17,   18,   20,   21,   24,   25,
    26,   31,   33,   34,   35,   39,   42,   46,   47,   58,   63,   64,   65,   66,   70,   79,
    80,   81,   82,   83,   84,   85,   86,   87,   89,   90,   91,   96,   97,   98,   99,   100,
    101,  104,  105,  106,  107,  108,  109,  114,  115,  116,  123,  124,  126,  127,  140,  157,
    161,  162,  163,  166,  172,  177,  182,  183,  184,  185,  186,  187,  199,  200,  202,  207,
    208,  215,  216,  229,  239,  243,  274,  285,  286,  288,  292,  297,  299,  300,  303,  304,
    305,  306,  307,  308,  317,  318,  319,  321,  322,  323,  324,  327,  328,  329,  330,  331,
    332,  334,  336,  337,  338,  339,  340,  363,  366,  367,  368,  369,  370,  371,  372,  373,
    380,  381,  390,  406,  407,  410,  411,  416,  417,  448,  458,  462,  463,  464,  465,  483,
    498,  499,  500,  501,  502,  503,  504,  505,  506,  507,  508,  509,  510,  511,  512,  513,
    514,  515,  516,  517,  518,  519,  523,  524,  530,  575,  592,  636,  640,  641,  642,  643,
    644,  645,  652,  663,  664,  675,  681,  690,  692,  697,  698,  699,  700,  706,  707,  716,
    717,  718,  719,  728,  729,  730,  749,  750,  751,  756,  759,  760,  761,  762,  763,  777,
    781,  783,  784,  785,  786,  806,  807,  808,  809,  810,  811,  818,  859,  860,  864,  865,
    888,  889,  894,  907,  908,  975,  976,  1023, 1024, 1029, 1040, 1041, 1057, 1058, 1063, 1065,
    1066, 1067, 1069, 1070, 1071, 1103, 1104, 1105, 1106, 1107};
constexpr std::array<std::uint16_t, 8> color_keys{37, 38, 88, 447, 555, 638, 651, 836};
constexpr std::array<std::uint16_t, 82> bool_keys{
    32,   41,   50,   62,   94,   141,  164,  174,  181,  188,  189,  190,  191,  192,
    193,  194,  196,  201,  238,  245,  315,  333,  364,  365,  376,  419,  420,  451,
    456,  457,  461,  467,  541,  593,  606,  634,  639,  647,  676,  691,  693,  703,
    724,  734,  752,  770,  779,  782,  850,  851,  891,  895,  914,  921,  953,  954,
    955,  979,  989,  990,  991,  992,  993,  994,  995,  996,  997,  1000, 1001, 1002,
    1003, 1004, 1005, 1006, 1007, 1008, 1009, 1014, 1025, 1095, 1098, 1099};

constexpr std::string_view ends_early = "the file ends early";

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The table of contents' codes: 0 uint, 1 string, 2 double, 3 color.
RiveFieldType from_code(std::uint32_t code) {
  switch (code) {
    case 0:
      return RiveFieldType::Uint;
    case 1:
      return RiveFieldType::String;
    case 2:
      return RiveFieldType::Double;
    default:
      return RiveFieldType::Color;
  }
}

// Takes exactly the bytes that the type occupies, also for properties nobody uses, because the
// next key starts right after them.
std::expected<json, std::string> read_value(RiveReader& reader, RiveFieldType type) {
  switch (type) {
    case RiveFieldType::Uint: {
      auto v = reader.read_varuint();
      if (!v) return std::unexpected(std::move(v.error()));
      return json(*v);
    }
    case RiveFieldType::String: {
      auto v = reader.read_string();
      if (!v) return std::unexpected(std::move(v.error()));
      return json(std::move(*v));
    }
    case RiveFieldType::Double: {
      auto v = reader.read_u32();
      if (!v) return std::unexpected(std::move(v.error()));
      // The four bytes are the bits of a 32-bit float: 00 00 80 3F is read as 0x3F800000, which is
      // 1.0.
      const float f = std::bit_cast<float>(*v);
      // JSON has no infinity or NaN, so such a number becomes null and callers must check the kind
      // before using it.
      if (!std::isfinite(f)) return json(nullptr);
      return json(static_cast<double>(f));
    }
    case RiveFieldType::Color: {
      auto v = reader.read_u32();
      if (!v) return std::unexpected(std::move(v.error()));
      return json(std::uint64_t{*v});
    }
    case RiveFieldType::Bool: {
      auto v = reader.read_byte();
      if (!v) return std::unexpected(std::move(v.error()));
      // Kept as an unsigned number and not as true or false, so that is_unsigned can compare it
      // with 1 whichever of the two integer types the property was read as.
      return json(std::uint64_t{*v});
    }
  }
  return json(nullptr);
}

// The kind is tested first, so a string, a null or a float simply doesn't match.
bool is_unsigned(const json& v, std::uint64_t n) {
  return v.is_number_unsigned() && v.get<std::uint64_t>() == n;
}

// One object of the stream while its properties are read.
struct ObjectState {
  // Set by whichever of the name keys was read last; a value that isn't a string clears it again.
  // finish turns a missing name into an empty one.
  std::optional<std::string> name;
  std::optional<float> width;
  std::optional<float> height;
  // The default of a number or bool input, from key 140 or 141. It stays json because the file's
  // table may give the key another type than expected.
  std::optional<json> value;
  std::optional<json> view_model_index;  // 554
  std::optional<json> instance_number;   // 575
  std::optional<json> instance_boolean;  // 593
};

// What the objects so far have built.
struct Reading {
  RiveFile file;
  // Kept apart from the file, since only the first view model is used, and only for binding; the
  // later ones still have to be collected so that instance values reach their own view model.
  std::vector<RiveViewModel> view_models;
  // True from a view model object (435) until the first instance (437). Only in between do objects
  // of other kinds count as properties.
  bool in_view_model = false;

  // The stream names no parent here: an input belongs to the newest machine of the newest
  // artboard. The pointer lasts only until one of those lists grows.
  RiveStateMachine* last_state_machine() {
    if (file.artboards.empty() || file.artboards.back().state_machines.empty()) return nullptr;
    return &file.artboards.back().state_machines.back();
  }

  void add_input(ObjectState& object, std::string kind, std::optional<json> default_value) {
    // An input that comes before any state machine has no owner and is dropped. The name is
    // dereferenced below, which relies on finish having set it.
    RiveStateMachine* machine = last_state_machine();
    if (!machine) return;
    machine->inputs.push_back(
        RiveInput{std::move(*object.name), std::move(kind), std::move(default_value), false});
  }

  // Gives a property of the newest view model its default value, found by its place in the list.
  // With a number "speed", a property of another kind and a bool "on", index 2 means "on".
  void instance_value(const ObjectState& object, json value) {
    if (view_models.empty()) return;
    const json* index = object.view_model_index ? &*object.view_model_index : nullptr;
    if (!index || !index->is_number_unsigned()) return;
    auto& properties = view_models.back().properties;
    const std::uint64_t i = index->get<std::uint64_t>();
    // Compared at 64 bits before the narrowing, so an index past the end is ignored instead of
    // reaching a wrong property.
    if (i >= properties.size()) return;
    RiveViewModelProperty& property = properties[static_cast<std::size_t>(i)];
    // The first value for a property wins, so further instances of the same view model don't
    // replace it. Placeholders have no name and are passed over.
    if (property.name && !property.default_value) property.default_value = std::move(value);
  }

  // Called once per object, in stream order. Owners are always the last ones added, so an object
  // whose owner hasn't appeared yet is left out.
  void finish(std::uint64_t type, ObjectState& object) {
    // Makes every dereference of the name below valid.
    if (!object.name) object.name.emplace();
    switch (type) {
      case 1:
        // A side that wasn't given becomes 0, which the JSON and the size lookup later treat as no
        // size.
        file.artboards.push_back(RiveArtboard{std::move(*object.name),
                                              object.width.value_or(0.0f),
                                              object.height.value_or(0.0f),
                                              {},
                                              {}});
        return;
      case 31:
        if (!file.artboards.empty())
          file.artboards.back().animations.push_back(std::move(*object.name));
        return;
      case 53:
        if (!file.artboards.empty())
          file.artboards.back().state_machines.push_back(
              RiveStateMachine{std::move(*object.name), {}});
        return;
      case 56:
        add_input(object, "number", object.value ? std::move(*object.value) : json(0.0));
        return;
      case 58:
        add_input(object, "trigger", std::nullopt);
        return;
      case 59:
        // Only a stored 1 is true; a missing value, 0 or anything else gives false.
        add_input(object, "bool", json(object.value && is_unsigned(*object.value, 1)));
        return;
      case 435:
        view_models.push_back(RiveViewModel{std::move(*object.name), {}});
        in_view_model = true;
        return;
      case 431:
      case 448:
        if (view_models.empty()) return;
        view_models.back().properties.push_back(RiveViewModelProperty{
            std::move(*object.name), type == 431 ? "number" : "bool", std::nullopt, true});
        return;
      case 437:
        // The objects after this are instance data. Without the switch they would be added as
        // placeholders and move the places that indexes refer to.
        in_view_model = false;
        return;
      case 442:
        instance_value(object, object.instance_number ? *object.instance_number : json(0.0));
        return;
      case 449:
        instance_value(object,
                       json(object.instance_boolean && is_unsigned(*object.instance_boolean, 1)));
        return;
      default:
        // Properties of other kinds keep their places, so instance values find theirs by index.
        if (in_view_model && !view_models.empty())
          view_models.back().properties.push_back(
              RiveViewModelProperty{std::nullopt, "", std::nullopt, true});
        return;
    }
  }

  // The first view model's named properties are inputs of every state machine that doesn't
  // have one of that name already.
  std::expected<void, std::string> bind_view_model() {
    if (view_models.empty() || file.artboards.empty()) return {};
    // Every property counts toward the cap, a repeated name too; only the first of a name is
    // offered.
    std::vector<const RiveViewModelProperty*> named;
    // The views and the pointers above borrow from the first view model, which stays unchanged
    // while they are in use.
    std::unordered_set<std::string_view> seen;
    std::size_t properties = 0;
    for (const RiveViewModelProperty& p : view_models.front().properties) {
      if (!p.name) continue;
      if (++properties > max_rive_inputs)
        return fail("the file has more inputs than a character can use");
      if (seen.insert(*p.name).second) named.push_back(&p);
    }
    if (named.empty()) return {};
    // Starts from the inputs the machines have of their own, so the cap holds for the whole file
    // and not for each machine.
    std::size_t total = 0;
    for (const RiveArtboard& a : file.artboards)
      for (const RiveStateMachine& m : a.state_machines) total += m.inputs.size();
    // Machines times properties is the work; a property a machine has already costs a step too.
    std::size_t steps = 0;
    for (RiveArtboard& a : file.artboards) {
      for (RiveStateMachine& m : a.state_machines) {
        std::unordered_set<std::string_view> names;
        for (const RiveInput& input : m.inputs) names.insert(input.name);
        // New inputs wait here because names holds views into the strings of m.inputs. Growing
        // that list could move the strings and leave the views dangling, so it grows only once the
        // checks for this machine are done.
        std::vector<RiveInput> added;
        for (const RiveViewModelProperty* p : named) {
          // Three named properties and two machines cost 6 steps, whether or not anything is
          // added.
          if (++steps > max_rive_binding_steps)
            return fail("the file binds its view model to more state machines than can be read");
          if (names.contains(*p->name)) continue;
          // Counted before the input is stored, so a file over the cap stops here instead of
          // filling memory first.
          if (++total > max_rive_inputs)
            return fail("the file has more inputs than a character can use");
          added.push_back(RiveInput{*p->name, p->kind, p->default_value, true});
          names.insert(*p->name);
        }
        m.inputs.reserve(m.inputs.size() + added.size());
        for (RiveInput& input : added) m.inputs.push_back(std::move(input));
      }
    }
    return {};
  }
};

}  // namespace

// Each row only points at an array above; those have static storage, so the rows stay valid for
// the whole run.
const std::array<RivePropertyRow, 5> rive_property_types{{
    {RiveFieldType::Uint, uint_keys},
    {RiveFieldType::String, string_keys},
    {RiveFieldType::Double, double_keys},
    {RiveFieldType::Color, color_keys},
    {RiveFieldType::Bool, bool_keys},
}};

// The type of a property that the file's own table doesn't list. Each row is searched by halving,
// which gives wrong answers if a key is added out of ascending order.
std::optional<RiveFieldType> rive_property_type(std::uint64_t key) {
  // Refused before the narrowing: 65541 would otherwise turn into 5 and be taken for a known key.
  if (key > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  const auto k = static_cast<std::uint16_t>(key);
  for (const RivePropertyRow& row : rive_property_types)
    if (std::binary_search(row.keys.begin(), row.keys.end(), k)) return row.type;
  return std::nullopt;
}

// Seven bits per byte, lowest group first, with the top bit saying that more follow. AC 02 gives
// 44 from the first byte plus 2 shifted left by 7, which is 300.
std::expected<std::uint64_t, std::string> RiveReader::read_varuint() {
  std::uint64_t value = 0;
  for (unsigned index = 0; index < 10; ++index) {
    if (position >= data.size()) return fail(ends_early);
    const std::uint8_t byte = data[position++];
    // Nine bytes carry 63 bits, so the tenth has room for one more. It must be the last, and only
    // its lowest bit is used.
    if (index == 9) {
      if (byte & 0x80) return fail("a number in the file is too long");
      return value | (std::uint64_t{byte & 1u} << 63);
    }
    value |= std::uint64_t{byte & 0x7Fu} << (7 * index);
    if (!(byte & 0x80)) return value;
  }
  return value;
}

std::expected<std::uint32_t, std::string> RiveReader::read_u32() {
  // A subtraction that can't wrap as long as position never passes the end. Every read here checks
  // before it moves, and a new method has to do the same.
  if (data.size() - position < 4) return fail(ends_early);
  std::uint32_t v = 0;
  // Put together lowest byte first, whatever the machine's own order: 01 02 00 00 is 513. The
  // position moves only after all four are read.
  for (unsigned i = 0; i < 4; ++i) v |= std::uint32_t{data[position + i]} << (8 * i);
  position += 4;
  return v;
}

std::expected<std::uint8_t, std::string> RiveReader::read_byte() {
  if (position >= data.size()) return fail(ends_early);
  return data[position++];
}

std::expected<std::string, std::string> RiveReader::read_string() {
  auto length = read_varuint();
  if (!length) return std::unexpected(std::move(length.error()));
  const std::uint64_t at = position;
  // Tested before the addition, because a huge length could wrap the sum round to a small number
  // that passes the next check. A string ending exactly at the end of the data is fine.
  if (*length > std::numeric_limits<std::uint64_t>::max() - at) return fail("bad length");
  if (at + *length > data.size()) return fail(ends_early);
  const auto n = static_cast<std::size_t>(*length);
  const std::string_view bytes(reinterpret_cast<const char*>(data.data() + position), n);
  position += n;
  return utf8::lossy(bytes);
}

// The order of the parts is fixed by the format: signature, version numbers and file id, property
// keys, their types, then objects until the bytes run out. Any part that can't be read fails the
// whole file.
std::expected<RiveFile, std::string> read_rive(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 4> magic{'R', 'I', 'V', 'E'};
  if (bytes.size() < 4 || !std::equal(magic.begin(), magic.end(), bytes.begin()))
    return fail("not a Rive file (.riv)");
  // Starts after the four signature bytes, which the check above has shown to be there.
  RiveReader reader{bytes, 4};
  auto major = reader.read_varuint();
  if (!major) return std::unexpected(std::move(major.error()));
  for (int unused = 0; unused < 2; ++unused)  // the minor version and the file id
    if (auto v = reader.read_varuint(); !v) return std::unexpected(std::move(v.error()));
  if (*major < 7)
    return std::unexpected("a Rive file from an old format (" + std::to_string(*major) +
                           "); export it again from Rive");

  // All keys come first, ended by a 0, and their types follow in a block of their own, so the keys
  // must be kept until the types are read.
  std::vector<std::uint64_t> listed;
  for (;;) {
    auto key = reader.read_varuint();
    if (!key) return std::unexpected(std::move(key.error()));
    if (*key == 0) break;
    listed.push_back(*key);
  }
  std::unordered_map<std::uint64_t, RiveFieldType> contents;
  // Starting at 8 makes the first key load a word. Each 32-bit word serves four keys with its
  // lowest 8 bits: 0x24 holds the codes 0, 1, 2 and 0, so uint, string, double, uint, and a fifth
  // key loads the next word.
  unsigned bit = 8;
  std::uint32_t word = 0;
  for (const std::uint64_t key : listed) {
    if (bit == 8) {
      auto w = reader.read_u32();
      if (!w) return std::unexpected(std::move(w.error()));
      word = *w;
      bit = 0;
    }
    // A key listed twice keeps its last type, though both entries use up their two bits.
    contents[key] = from_code((word >> bit) & 3u);
    bit += 2;
  }

  Reading reading;
  // Each pass reads at least one byte or returns, so the loop ends with the data.
  while (reader.position < bytes.size()) {
    auto type = reader.read_varuint();
    if (!type) return std::unexpected(std::move(type.error()));
    // New for every object, so nothing carries over from the one before.
    ObjectState object;
    for (;;) {
      auto key = reader.read_varuint();
      if (!key) return std::unexpected(std::move(key.error()));
      if (*key == 0) break;
      std::optional<RiveFieldType> field;
      // The file's own table goes before the built-in rows, as it says how this file was written,
      // also for keys the rows don't have.
      if (auto it = contents.find(*key); it != contents.end())
        field = it->second;
      else
        field = rive_property_type(*key);
      // Without a type the length of the value is unknown, so the property can't be skipped and
      // nothing after it could be read.
      if (!field)
        return std::unexpected("a property this reader doesn't know (" + std::to_string(*key) +
                               ")");
      auto value = read_value(reader, *field);
      if (!value) return std::unexpected(std::move(value.error()));
      // Picks out the few properties that are used. The others were read only to get past them.
      switch (*key) {
        case 4:
        case 55:
        case 138:
        case 557:
          // The file's table can give a name key another type, and get would throw on a value that
          // isn't a string.
          if (value->is_string())
            object.name = value->get<std::string>();
          else
            object.name.reset();
          break;
        case 7:
        case 8: {
          std::optional<float>& side = *key == 7 ? object.width : object.height;
          // A width or height that was NaN or infinite arrives as null and counts as not given.
          if (value->is_number())
            side = static_cast<float>(value->get<double>());
          else
            side.reset();
          break;
        }
        case 140:
        case 141:
          object.value = std::move(*value);
          break;
        case 554:
          object.view_model_index = std::move(*value);
          break;
        case 575:
          object.instance_number = std::move(*value);
          break;
        case 593:
          object.instance_boolean = std::move(*value);
          break;
        default:
          break;
      }
    }
    reading.finish(*type, object);
  }
  // Waits for the end of the stream, because default values and state machines can come long after
  // the view model they belong with.
  if (auto bound = reading.bind_view_model(); !bound)
    return std::unexpected(std::move(bound.error()));
  // Bound inputs hold their own copies of names and defaults, so the view models can go away with
  // reading. The move is spelled out because a member isn't moved on return by itself.
  return std::move(reading.file);
}

json rive_input_json(const RiveInput& input) {
  json out = json::object();
  out["name"] = input.name;
  out["kind"] = input.kind;
  // Null for a trigger, and for a bound property that no instance gave a value.
  out["default"] = input.default_value ? *input.default_value : json(nullptr);
  out["bound"] = input.bound;
  return out;
}

json rive_state_machine_json(const RiveStateMachine& machine) {
  json inputs = json::array();
  for (const RiveInput& input : machine.inputs) inputs.push_back(rive_input_json(input));
  json out = json::object();
  out["name"] = machine.name;
  out["inputs"] = std::move(inputs);
  return out;
}

json rive_artboard_json(const RiveArtboard& artboard) {
  json machines = json::array();
  for (const RiveStateMachine& m : artboard.state_machines)
    machines.push_back(rive_state_machine_json(m));
  json out = json::object();
  out["artboard"] = artboard.name;
  out["animations"] = artboard.animations;
  out["state_machines"] = std::move(machines);
  // Leaves the size out when either side is 1 or less, which includes the 0 of an artboard that
  // gave none.
  if (artboard.width > 1 && artboard.height > 1) {
    out["width"] = static_cast<double>(artboard.width);
    out["height"] = static_cast<double>(artboard.height);
  }
  return out;
}

std::expected<json, std::string> rive_json(std::span<const std::uint8_t> bytes) {
  auto file = read_rive(bytes);
  if (!file) return std::unexpected(std::move(file.error()));
  json artboards = json::array();
  for (const RiveArtboard& a : file->artboards) artboards.push_back(rive_artboard_json(a));
  json out = json::object();
  out["artboards"] = std::move(artboards);
  return out;
}

// Counts the artboards and the inputs of all state machines. A property bound to three machines
// counts three times. A file without artboards is an error here, while rive_json gives an empty
// list for it.
std::expected<RiveCounts, std::string> rive_counts(std::span<const std::uint8_t> bytes) {
  auto file = read_rive(bytes);
  if (!file) return std::unexpected(std::move(file.error()));
  if (file->artboards.empty()) return fail("This .riv file has no artboards.");
  constexpr std::size_t most = std::numeric_limits<std::uint16_t>::max();
  std::size_t inputs = 0;
  for (const RiveArtboard& a : file->artboards)
    for (const RiveStateMachine& m : a.state_machines) inputs += m.inputs.size();
  // Held at 65535 before the cast, since 65536 would otherwise become 0.
  return RiveCounts{static_cast<std::uint16_t>(std::min(file->artboards.size(), most)),
                    static_cast<std::uint16_t>(std::min(inputs, most))};
}

std::optional<std::pair<float, float>> rive_artboard_size(std::span<const std::uint8_t> bytes,
                                                          std::string_view artboard) {
  auto file = read_rive(bytes);
  if (!file || file->artboards.empty()) return std::nullopt;
  const std::string_view name = utf8::trim_white_space(artboard);
  // The first artboard is the answer for an empty name and also for a name that isn't found. Among
  // artboards of the same name the first is taken.
  const RiveArtboard* chosen = &file->artboards.front();
  if (!name.empty()) {
    for (const RiveArtboard& a : file->artboards) {
      if (a.name == name) {
        chosen = &a;
        break;
      }
    }
  }
  // The chosen artboard isn't swapped for another when it has no usable size; the caller gets
  // none.
  if (!(chosen->width > 1 && chosen->height > 1)) return std::nullopt;
  return std::pair{chosen->width, chosen->height};
}

// Turns a file URL into a path and leaves other text as it is, apart from the white space round
// it. Percent escapes are not decoded.
std::string strip_file_url(std::string_view text) {
  std::string_view t = utf8::trim_white_space(text);
  if (t.starts_with("file://")) {
    t.remove_prefix(7);
    // "/C:/a.riv" loses the slash before its drive letter, while "/home/a.riv" keeps it, as there
    // the slash is the root.
    if (t.size() >= 4 && t[0] == '/' && t[2] == ':') t.remove_prefix(1);
  }
  return std::string(t);
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path) {
  const auto system_text = [](int error) { return std::generic_category().message(error); };
  struct stat info{};
  // stat follows links, so a link to a regular file can be read and one to a directory is refused
  // below.
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_text(errno));
  // Told apart here to give the system's own text for directories; fopen may well open one for
  // reading and fail only later.
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_text(EISDIR));
  // A device or a pipe could be read for ever.
  if (!S_ISREG(info.st_mode)) return fail("it isn't a regular file");
  // Closes the file on every way out, the error returns included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::unexpected(system_text(errno));
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    // A short read means the end or an error, and only ferror tells which. A file of exactly
    // 131072 bytes takes a third read that returns 0; an empty one gives an empty list and no
    // error.
    if (n < chunk.size()) {
      if (std::ferror(f.get())) return std::unexpected(system_text(errno));
      break;
    }
  }
  return bytes;
}

}  // namespace qm_mcp::rive
