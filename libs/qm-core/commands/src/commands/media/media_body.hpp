// Command bodies of this module (see body.hpp): the media records the host's slow work fills
// in, recorded as one undo step each.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/media/media_relink.hpp"
#include "qm/core/commands/media/media_remove.hpp"
#include "qm/core/commands/media/media_set_beats.hpp"
#include "qm/core/commands/media/media_set_faces.hpp"
#include "qm/core/commands/media/media_set_matte.hpp"
#include "qm/core/commands/media/media_update_metadata.hpp"

namespace qm_core::commands::media::media_relink {
Result run(const Project& project, const MediaRelink& args);
}

namespace qm_core::commands::media::media_remove {
Result run(const Project& project, const MediaRemove& args);
}

namespace qm_core::commands::media::media_set_beats {
Result run(const Project& project, const MediaSetBeats& args);
}

namespace qm_core::commands::media::media_set_faces {
Result run(const Project& project, const MediaSetFaces& args);
}

namespace qm_core::commands::media::media_set_matte {
Result run(const Project& project, const MediaSetMatte& args);
}

namespace qm_core::commands::media::media_update_metadata {
Result run(const Project& project, const MediaUpdateMetadata& args);
}
