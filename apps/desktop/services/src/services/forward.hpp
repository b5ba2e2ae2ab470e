// The program's services, declared for headers that hold them by reference (the host's face, the
// command areas' contexts): only their sources include the definitions.
#pragma once

namespace qm_desktop::shell {
class Shell;
}
namespace qm_desktop::state {
class AppState;
}
namespace qm_desktop::settings {
class Settings;
}
namespace qm_desktop::web {
class AssetScope;
}
namespace qm_desktop::jobs {
class Jobs;
}
namespace qm_desktop::preview {
class PreviewSlot;
}
namespace qm_desktop::exports {
class ExportQueue;
class KeptRenderer;
}  // namespace qm_desktop::exports
namespace qm_desktop::library {
class Covers;
}
namespace qm_desktop::services {
class MediaIndex;
}
namespace qm_desktop::services {
class Host;
}
