#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1021: a volume chosen in the "Open Volume File" dialog replaces the loaded
// one; its planes appear at the stored slider positions. A raw volume file
// (.dat) fills the frame cube; a NIfTI image (.nii, .nii.gz) keeps its own
// sizes and lies among the fibers through its affine. A file that cannot be
// used shows "Error!" and leaves the loaded volume as it was; a short raw
// file is used with black voxels past its end and a "Warning!" saying how
// many values it held. Redraws unless the dialog was cancelled.
void onOpenVolume(Workspace& ws, CommandHost& host);

// 1150, 1151, 1152: with a volume loaded, a slider position that differs
// from the stored one becomes the plane's position and its texture is
// rebuilt at the next frame; before any volume nothing is stored. Over an
// image the range 0..255 spreads over the image's own slices on each axis.
void onSlicePositionYZ(Workspace& ws, CommandHost& host);
void onSlicePositionXZ(Workspace& ws, CommandHost& host);
void onSlicePositionXY(Workspace& ws, CommandHost& host);

}  // namespace vardel
