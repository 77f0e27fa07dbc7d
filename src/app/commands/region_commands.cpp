#include "app/commands/region_commands.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/command_host.h"
#include "app/ribbon_description.h"
#include "io/region_list_file.h"
#include "io/region_mask_image.h"
#include "selection/regions.h"
#include "selection/selection.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

const std::vector<FileFilter> kMaskFilters = {{"NIfTI Images (*.nii *.nii.gz)", "*.nii *.nii.gz"},
                                              {"All Files (*.*)", "*.*"}};
const std::vector<FileFilter> kRegionFilters = {{"Region Files (*.json)", "*.json"}, {"All Files (*.*)", "*.*"}};
constexpr RegionRole kRoles[] = {RegionRole::Include, RegionRole::Exclude, RegionRole::Ends};

// The region the ribbon shows, or -1 without regions.
int chosen(const Workspace& ws) {
    const int n = static_cast<int>(ws.selectionRegions.size());
    return n == 0 ? -1 : std::clamp(ws.chosenRegion, 0, n - 1);
}

bool warnWithoutRegion(const Workspace& ws, CommandHost& host) {
    if (chosen(ws) >= 0) return false;
    host.messageBox(kNoRegionMessage, "Warning!");
    return true;
}

std::string comboText(int index, const SelectionRegion& r) {
    return std::to_string(index + 1) + ": " + describeRegion(r) + (r.shown ? "" : " (hidden)");
}

void reportSelection(const Workspace& ws, CommandHost& host) {
    host.setStatusPane(kStatusPaneInfo, "Regions select " + std::to_string(ws.regionSelectedFibers.size()) + " of " +
                                            std::to_string(ws.leftSet.fiberCount()) + " fibers");
}

// The region list changed: the controls and the status follow.
void regionsChanged(const Workspace& ws, CommandHost& host) {
    showRegionControls(ws, host);
    reportSelection(ws, host);
}

// Where new shapes start: the middle of the fibers, a tenth of their extent
// across; 10 mm around the origin without fibers.
struct Placement {
    Vec3 centre{};
    float size = 10.0f;
};

Placement defaultPlacement(const FiberSet& set) {
    if (set.vertexTotal() == 0) return {};
    Placement p;
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) extent = std::max(extent, set.boundsMax[a] - set.boundsMin[a]);
    p.centre = {(set.boundsMin[0] + set.boundsMax[0]) * 0.5f, (set.boundsMin[1] + set.boundsMax[1]) * 0.5f,
                (set.boundsMin[2] + set.boundsMax[2]) * 0.5f};
    if (extent > 0.0f) p.size = extent * 0.1f;
    return p;
}

std::vector<NumberField> centreFields(const Vec3& c) {
    return {{"Centre X (mm)", c.x}, {"Centre Y (mm)", c.y}, {"Centre Z (mm)", c.z}};
}

constexpr double kSmallest = 0.001;

// Asks for a shape's numbers, starting from `start`; fills `out` and returns
// whether the user confirmed usable ones.
bool askShape(CommandHost& host, const SelectionRegion& start, SelectionRegion& out) {
    std::vector<NumberField> fields;
    std::string title;
    switch (start.kind) {
    case RegionKind::Sphere:
        title = "Sphere Region";
        fields = centreFields(start.centre);
        fields.push_back({"Radius (mm)", start.radius, kSmallest, 1e6});
        break;
    case RegionKind::Cube:
        title = "Cube Region";
        fields = centreFields(start.centre);
        fields.push_back({"Half edge (mm)", start.halfSize, kSmallest, 1e6});
        break;
    case RegionKind::Box:
        title = "Box Region";
        fields = {{"X from (mm)", start.low.x},  {"Y from (mm)", start.low.y}, {"Z from (mm)", start.low.z},
                  {"X to (mm)", start.high.x},   {"Y to (mm)", start.high.y},  {"Z to (mm)", start.high.z}};
        break;
    case RegionKind::Mask: return false;
    }
    const std::optional<std::vector<double>> answer = host.askNumbers(title, fields);
    if (!answer || answer->size() != fields.size()) return false;
    std::vector<float> v;
    for (double d : *answer) {
        if (!std::isfinite(d)) return false;
        v.push_back(static_cast<float>(d));
    }
    out = start;
    switch (start.kind) {
    case RegionKind::Sphere:
    case RegionKind::Cube:
        if (!(v[3] > 0.0f)) {
            host.messageBox("The size of a region must be above 0.", "Warning!");
            return false;
        }
        out.centre = {v[0], v[1], v[2]};
        (start.kind == RegionKind::Sphere ? out.radius : out.halfSize) = v[3];
        break;
    case RegionKind::Box:
        // The corners may come in any order.
        out.low = {std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5])};
        out.high = {std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5])};
        break;
    case RegionKind::Mask: break;
    }
    return true;
}

// Asks for a mask image and reads it into `region`.
bool askMask(CommandHost& host, SelectionRegion& region) {
    const std::optional<std::string> path = host.openFileDialog("Open Mask Image", kMaskFilters);
    if (!path) return false;
    std::shared_ptr<const RegionMask> mask;
    if (Outcome o = readRegionMask(*path, mask); !o.ok()) {
        host.messageBox(o.message, "Error!");
        return false;
    }
    region.kind = RegionKind::Mask;
    region.maskPath = *path;
    region.mask = std::move(mask);
    return true;
}

void addChosen(Workspace& ws, CommandHost& host, SelectionRegion region) {
    ws.chosenRegion = addRegion(ws, std::move(region));
    regionsChanged(ws, host);
}

void addShape(Workspace& ws, CommandHost& host, SelectionRegion start) {
    SelectionRegion region;
    if (askShape(host, start, region)) addChosen(ws, host, std::move(region));
}

}  // namespace

void showRegionControls(const Workspace& ws, CommandHost& host) {
    while (host.comboCount(kRegionCombo) > 0) host.removeComboItem(kRegionCombo, host.comboCount(kRegionCombo) - 1);
    for (size_t k = 0; k < ws.selectionRegions.size(); ++k)
        host.addComboItem(kRegionCombo, comboText(static_cast<int>(k), ws.selectionRegions[k]), false);
    const int c = chosen(ws);
    host.selectComboItem(kRegionCombo, c);
    if (c >= 0) host.selectComboItem(kRegionRoleCombo, static_cast<int>(ws.selectionRegions[static_cast<size_t>(c)].role));
}

void onAddMaskRegion(Workspace& ws, CommandHost& host) {
    SelectionRegion region;
    if (askMask(host, region)) addChosen(ws, host, std::move(region));
}

void onAddSphereRegion(Workspace& ws, CommandHost& host) {
    const Placement p = defaultPlacement(ws.leftSet);
    SelectionRegion start;
    start.kind = RegionKind::Sphere;
    start.centre = p.centre;
    start.radius = p.size;
    addShape(ws, host, start);
}

void onAddBoxRegion(Workspace& ws, CommandHost& host) {
    const Placement p = defaultPlacement(ws.leftSet);
    SelectionRegion start;
    start.kind = RegionKind::Box;
    start.low = {p.centre.x - p.size, p.centre.y - p.size, p.centre.z - p.size};
    start.high = {p.centre.x + p.size, p.centre.y + p.size, p.centre.z + p.size};
    addShape(ws, host, start);
}

void onAddCubeRegion(Workspace& ws, CommandHost& host) {
    // A cube starts where the chosen box of the three-box selection is, in
    // millimetres, so a box placed with the sliders can become a region.
    const FiberSet& set = ws.leftSet;
    const Placement p = defaultPlacement(set);
    SelectionRegion start;
    start.kind = RegionKind::Cube;
    start.centre = p.centre;
    start.halfSize = p.size;
    const int box = host.comboIndex(1122);
    if (box >= 0 && box < static_cast<int>(ws.selectionBoxes.size()) && set.scale > 0.0f) {
        const SelectionBox& b = ws.selectionBoxes[static_cast<size_t>(box)];
        start.centre = {b.centre.x / set.scale + set.center[0], b.centre.y / set.scale + set.center[1],
                        b.centre.z / set.scale + set.center[2]};
        start.halfSize = b.halfSize / set.scale;
    }
    addShape(ws, host, start);
}

void onChooseRegion(Workspace& ws, CommandHost& host) {
    const int index = host.comboIndex(kRegionCombo);
    if (index >= 0 && index < static_cast<int>(ws.selectionRegions.size())) ws.chosenRegion = index;
    showRegionControls(ws, host);
}

void onRegionRole(Workspace& ws, CommandHost& host) {
    if (warnWithoutRegion(ws, host)) return;
    const int role = host.comboIndex(kRegionRoleCombo);
    if (role < 0 || role >= static_cast<int>(std::size(kRoles))) return;
    const int c = chosen(ws);
    SelectionRegion region = ws.selectionRegions[static_cast<size_t>(c)];
    region.role = kRoles[role];
    setRegion(ws, c, std::move(region));
    regionsChanged(ws, host);
}

void onShowRegion(Workspace& ws, CommandHost& host) {
    if (warnWithoutRegion(ws, host)) return;
    const int c = chosen(ws);
    SelectionRegion region = ws.selectionRegions[static_cast<size_t>(c)];
    region.shown = !region.shown;
    setRegion(ws, c, std::move(region));
    showRegionControls(ws, host);
}

void onEditRegion(Workspace& ws, CommandHost& host) {
    if (warnWithoutRegion(ws, host)) return;
    const int c = chosen(ws);
    SelectionRegion region = ws.selectionRegions[static_cast<size_t>(c)];
    const bool changed = region.kind == RegionKind::Mask ? askMask(host, region)
                                                         : askShape(host, ws.selectionRegions[static_cast<size_t>(c)], region);
    if (!changed) return;
    setRegion(ws, c, std::move(region));
    regionsChanged(ws, host);
}

void onRemoveRegion(Workspace& ws, CommandHost& host) {
    if (warnWithoutRegion(ws, host)) return;
    const int c = chosen(ws);
    removeRegion(ws, c);
    ws.chosenRegion = std::max(c - 1, 0);
    regionsChanged(ws, host);
}

void onApplyRegions(Workspace& ws, CommandHost& host) {
    if (warnWithoutRegion(ws, host)) return;
    applyRegionSelection(ws);
    host.setStatusPane(kStatusPaneSelection, selectionStatusText(ws.leftSet));
}

void onOpenRegions(Workspace& ws, CommandHost& host) {
    const std::optional<std::string> path = host.openFileDialog("Open Regions", kRegionFilters);
    if (!path) return;
    std::vector<SelectionRegion> regions;
    if (Outcome o = readRegionListFile(*path, regions); !o.ok()) {
        host.messageBox(o.message, "Error!");
        return;
    }
    // The list it replaces comes back with Undo.
    replaceRegions(ws, std::move(regions));
    ws.chosenRegion = 0;
    regionsChanged(ws, host);
}

void onSaveRegions(Workspace& ws, CommandHost& host) {
    if (warnWithoutRegion(ws, host)) return;
    const std::optional<std::string> path = host.saveFileDialog("Save Regions", kRegionFilters);
    if (!path) return;
    if (Outcome o = writeRegionListFile(*path, ws.selectionRegions); !o.ok()) host.messageBox(o.message, "Error!");
}

CommandUpdate updateShowRegion(const Workspace& ws) {
    const int c = chosen(ws);
    CommandUpdate u;
    u.checked = c >= 0 && ws.selectionRegions[static_cast<size_t>(c)].shown;
    return u;
}

}  // namespace vardel
