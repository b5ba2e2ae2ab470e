// Each area's context, made from the program: the services the area's bodies use.
#include "app/app.hpp"
#include "commands/brand/brand_commands.hpp"
#include "commands/code/code_commands.hpp"
#include "commands/settings/settings_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "commands/preview/preview_commands.hpp"

namespace qm_desktop::commands {

PreviewContext PreviewContext::from(Context& c) { return {{c.args, c.call}, c.app.state(), c.app.preview()}; }

EditContext EditContext::from(Context& c) { return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.preview()}; }

SettingsContext SettingsContext::from(Context& c) { return {{c.args, c.call}, c.app, c.app.secrets()}; }

CodeContext CodeContext::from(Context& c) { return {{c.args, c.call}}; }

BrandContext BrandContext::from(Context& c) { return {{c.args, c.call}, c.app.state()}; }
}  // namespace qm_desktop::commands
