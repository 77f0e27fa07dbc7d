#include "app/commands/view_commands.h"

#include "app/command_host.h"
#include "workspace/colour_modes.h"
#include "workspace/view_presets.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

CommandUpdate checkedWhen(bool condition) { return CommandUpdate{condition, std::nullopt}; }

}  // namespace

void onToggleCameraLock(Workspace& ws, CommandHost&) { ws.cameraLocked = ws.cameraLocked ? 0 : 1; }

void onToggleKeepCoherent(Workspace& ws, CommandHost&) { ws.keepCoherent = ws.keepCoherent ? 0 : 1; }

void onPointSize(Workspace& ws, CommandHost& host) {
    const int index = host.comboIndex(1160);
    if (index < PointSizeNone || index > PointSizeCurvature) return;
    ws.pointSizeMode = index;
    host.redraw();
}

void onCreateMds3D(Workspace&, CommandHost&) {}

void onNothing(Workspace&, CommandHost&) {}

void onAtlasLock(Workspace&, CommandHost&) {}

void onToggleDtiMagnifier(Workspace& ws, CommandHost&) { ws.dtiMagnifier = ws.dtiMagnifier ? 0 : 1; }
void onToggleMdsMagnifier(Workspace& ws, CommandHost&) { ws.mdsMagnifier = ws.mdsMagnifier ? 0 : 1; }

void onPresentLines(Workspace& ws, CommandHost&) { ws.presentationMode = PresentationLines; }
void onPresentPoints(Workspace& ws, CommandHost&) { ws.presentationMode = PresentationPoints; }
void onPresentStreamTubes(Workspace& ws, CommandHost&) { ws.presentationMode = PresentationStreamTubes; }
void onColourByClass(Workspace& ws, CommandHost&) { ws.colorMode = ColorClassification; }
void onColourByOrientation(Workspace& ws, CommandHost&) { ws.colorMode = ColorOrientation; }
void onColourByDirection(Workspace& ws, CommandHost&) { ws.colorMode = ColorDirection; }

namespace {

void turnShownCameras(Workspace& ws, ViewPreset preset) {
    if (ws.fourViewLayout) {
        applyViewPreset(ws.leftCamera, preset);
        applyViewPreset(ws.rightCamera, preset);
    } else {
        applyViewPreset(ws.camera, preset);
    }
}

constexpr CommandKey kViewKeys[] = {
    {"Ctrl+1", kViewAxialCommand},           {"Ctrl+2", kViewSagittalLeftCommand},
    {"Ctrl+3", kViewSagittalRightCommand},   {"Ctrl+4", kViewCoronalAnteriorCommand},
    {"Ctrl+5", kViewCoronalPosteriorCommand}, {"Ctrl+0", kViewResetCommand},
};

}  // namespace

void onViewAxial(Workspace& ws, CommandHost&) { turnShownCameras(ws, ViewPreset::Axial); }
void onViewSagittalLeft(Workspace& ws, CommandHost&) { turnShownCameras(ws, ViewPreset::SagittalLeft); }
void onViewSagittalRight(Workspace& ws, CommandHost&) { turnShownCameras(ws, ViewPreset::SagittalRight); }
void onViewCoronalAnterior(Workspace& ws, CommandHost&) { turnShownCameras(ws, ViewPreset::CoronalAnterior); }
void onViewCoronalPosterior(Workspace& ws, CommandHost&) { turnShownCameras(ws, ViewPreset::CoronalPosterior); }
void onViewReset(Workspace& ws, CommandHost&) {
    if (ws.fourViewLayout) {
        resetView3D(ws.leftCamera);
        resetView3D(ws.rightCamera);
    } else {
        resetView3D(ws.camera);
    }
}

std::span<const CommandKey> viewCommandKeys() { return kViewKeys; }

CommandUpdate updateCameraLock(const Workspace& ws) { return checkedWhen(ws.cameraLocked != 0); }
CommandUpdate updateSelectionSingle(const Workspace& ws) { return checkedWhen(ws.selectionMode == SelectionSingle); }
CommandUpdate updateSelectionBrush(const Workspace& ws) { return checkedWhen(ws.selectionMode == SelectionBrush); }
CommandUpdate updateSelectByClass(const Workspace& ws) { return checkedWhen(ws.selectByClass != 0); }
CommandUpdate updateSelectionNone(const Workspace& ws) { return checkedWhen(ws.selectionMode == SelectionNone); }
CommandUpdate updateAddMode(const Workspace& ws) { return checkedWhen(ws.subtractMode == 0); }
CommandUpdate updateSubtractMode(const Workspace& ws) { return checkedWhen(ws.subtractMode == 1); }
CommandUpdate updateKeepCoherent(const Workspace& ws) { return checkedWhen(ws.keepCoherent != 0); }
CommandUpdate updateDtiMagnifier(const Workspace& ws) { return checkedWhen(ws.dtiMagnifier != 0); }
CommandUpdate updateMdsMagnifier(const Workspace& ws) { return checkedWhen(ws.mdsMagnifier != 0); }

CommandUpdate updateAbstractionSwitch(const Workspace& ws) {
    switch (ws.leftSet.abstractShown) {
    case 0: return CommandUpdate{false, "Switch Off"};
    case 1: return CommandUpdate{true, "Switch On"};
    default: {
        CommandUpdate leave;
        leave.keep = true;
        return leave;
    }
    }
}

CommandUpdate updateAtlasLock(const Workspace& ws) { return checkedWhen(ws.fourViewLayout != 0); }
CommandUpdate updateAtlasOverlay(const Workspace& ws) { return checkedWhen(ws.atlasOverlay != 0); }
CommandUpdate updatePresentLines(const Workspace& ws) { return checkedWhen(ws.presentationMode == PresentationLines); }
CommandUpdate updatePresentPoints(const Workspace& ws) { return checkedWhen(ws.presentationMode == PresentationPoints); }
CommandUpdate updatePresentStreamTubes(const Workspace& ws) {
    return checkedWhen(ws.presentationMode == PresentationStreamTubes);
}
CommandUpdate updateColourByClass(const Workspace& ws) { return checkedWhen(ws.colorMode == ColorClassification); }
CommandUpdate updateColourByOrientation(const Workspace& ws) { return checkedWhen(ws.colorMode == ColorOrientation); }
CommandUpdate updateColourByDirection(const Workspace& ws) { return checkedWhen(ws.colorMode == ColorDirection); }

}  // namespace vardel
