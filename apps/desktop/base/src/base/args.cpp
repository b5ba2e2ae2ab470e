#include "base/args.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "qm/core/rec/api.hpp"

namespace qm_desktop::base {

namespace rec = qm_core::rec;

Args::Args(const lists::CommandSpec& spec) : spec_(&spec), values_(spec.params.size(), nullptr) {}

Args::Args(Args&& other) noexcept : spec_(other.spec_), values_(std::move(other.values_)) {
  other.values_.clear();
}

Args::~Args() {
  for (std::size_t i = 0; i < values_.size(); ++i)
    if (values_[i]) spec_->params[i].form->destroy(values_[i]);
}

std::size_t Args::index_of(std::string_view key) const {
  for (std::size_t i = 0; i < spec_->params.size(); ++i)
    if (spec_->params[i].key == key) return i;
  std::abort();  // a body asked for a key its command doesn't list
}

std::expected<Args, std::string> Args::read(const lists::CommandSpec& spec,
                                            const Payload& payload) {
  Args args(spec);
  const auto* json = std::get_if<nlohmann::json>(&payload);
  for (std::size_t i = 0; i < spec.params.size(); ++i) {
    const auto& param = spec.params[i];
    const auto fail = [&](std::string_view reason) {
      return std::unexpected(
          fmt::format("invalid args `{}` for command `{}`: {}", param.key, spec.name, reason));
    };
    if (!json)
      return fail(fmt::format(
          "command {} expected a value for key {} but the IPC call used a bytes payload", spec.name,
          param.key));
    const nlohmann::json* value = nullptr;
    if (json->is_object())
      if (auto it = json->find(param.key); it != json->end()) value = &*it;
    const bool any_value = param.form == rec::ops<rec::JsonValue>();
    if (!value ||
        (value->is_null() && !(any_value && param.presence == lists::Presence::required))) {
      if (param.presence == lists::Presence::optional) continue;
      if (!value)
        return fail(fmt::format("command {} missing required key {}", spec.name, param.key));
    }
    nlohmann::json copy = *value;
    void* out = param.form->create();
    rec::ReadError error;
    if (!rec::read_tree(*param.form, copy, out, error)) {
      param.form->destroy(out);
      return fail(error.message);
    }
    args.values_[i] = out;
  }
  return args;
}

}  // namespace qm_desktop::base
