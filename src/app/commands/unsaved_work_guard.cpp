#include "app/commands/unsaved_work_guard.h"

#include "app/command_host.h"
#include "app/commands/data_file_commands.h"
#include "selection/unsaved_work.h"
#include "workspace/workspace.h"

namespace vardel {

bool settleUnsavedWork(Workspace& ws, CommandHost& host) {
    if (!hasUnsavedWork(ws)) return true;
    const SaveChoice choice = host.askSaveDiscardCancel(kSaveClassesQuestion, kSaveClassesCaption);
    // The question box may have covered the view.
    host.redraw();
    switch (choice) {
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: return false;
    case SaveChoice::Save: break;
    }
    // A successful save marks the work saved; anything else leaves it unsaved.
    onSaveResult(ws, host);
    return !hasUnsavedWork(ws);
}

}  // namespace vardel
