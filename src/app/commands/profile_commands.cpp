#include "app/commands/profile_commands.h"

#include <optional>

#include "analysis/tract_profile.h"
#include "app/command_host.h"
#include "io/scalar_field_image.h"
#include "workspace/workspace.h"

namespace vardel {

void onProfiles(Workspace& ws, CommandHost& host) {
    const FiberSet& set = ws.leftSet;
    if (set.fibers.empty()) {
        host.messageBox("There are no fibers to profile: open a fiber file first.", "Warning!");
        return;
    }
    // The raw volume has no place among the fibers and is not sampled.
    std::optional<ScalarField> image;
    if (ws.volumeLoaded) image = scalarFieldFromVolume(ws.volume);
    const ProfileScalar scalar{image ? &*image : nullptr, image ? "Volume image" : "FA"};
    TractProfiles profiles;
    const Outcome o = withProgress(host, "Profiles", [&](Progress& progress) {
        return computeTractProfiles(set, selectedClassGroups(set), scalar, kDefaultProfileNodes, progress, profiles);
    });
    if (o.kind == Outcome::Cancelled) return;
    if (!o.ok()) {
        host.messageBox(o.message, "Warning!");
        return;
    }
    host.showProfiles(profiles);
}

}  // namespace vardel
