#pragma once

#include "app/command_table.h"

namespace vardel {

struct Workspace;
class CommandHost;

// The "Regions" panel of the selection tab (and "Region File" on the I/O
// tab, which opens and saves region lists): a list of regions (boxes,
// spheres, NIfTI masks and cubes in the left set's world millimetres), each
// included, excluded or asked to hold an end point; the fibers they select
// are drawn over the others and "Apply Regions" selects them. Every change
// of the list is one undo step.
inline constexpr int kAddMaskRegionCommand = 1181;
inline constexpr int kAddSphereRegionCommand = 1182;
inline constexpr int kAddBoxRegionCommand = 1183;
inline constexpr int kAddCubeRegionCommand = 1184;
inline constexpr int kRegionCombo = 1185;
inline constexpr int kRegionRoleCombo = 1186;  // items "Include", "Exclude", "Ends"
inline constexpr int kShowRegionCommand = 1187;
inline constexpr int kEditRegionCommand = 1188;
inline constexpr int kRemoveRegionCommand = 1189;
inline constexpr int kApplyRegionsCommand = 1190;
inline constexpr int kOpenRegionsCommand = 1191;
inline constexpr int kSaveRegionsCommand = 1192;

inline constexpr const char* kNoRegionMessage = "Please add a region before you do this!";

void onAddMaskRegion(Workspace& ws, CommandHost& host);    // 1181: open dialog, .nii / .nii.gz
void onAddSphereRegion(Workspace& ws, CommandHost& host);  // 1182: centre and radius
void onAddBoxRegion(Workspace& ws, CommandHost& host);     // 1183: two corners
void onAddCubeRegion(Workspace& ws, CommandHost& host);    // 1184: centre and half edge
void onChooseRegion(Workspace& ws, CommandHost& host);     // 1185
void onRegionRole(Workspace& ws, CommandHost& host);       // 1186
void onShowRegion(Workspace& ws, CommandHost& host);       // 1187: shows or hides the chosen region
void onEditRegion(Workspace& ws, CommandHost& host);       // 1188: its numbers, or another mask
void onRemoveRegion(Workspace& ws, CommandHost& host);     // 1189
void onApplyRegions(Workspace& ws, CommandHost& host);     // 1190
void onOpenRegions(Workspace& ws, CommandHost& host);      // 1191
void onSaveRegions(Workspace& ws, CommandHost& host);      // 1192

// "Show" is ticked while the chosen region is drawn.
CommandUpdate updateShowRegion(const Workspace& ws);

// Brings the region combo (one item per region, the chosen one selected)
// and the role combo in line with the region list, after undo or redo.
void showRegionControls(const Workspace& ws, CommandHost& host);

}  // namespace vardel
