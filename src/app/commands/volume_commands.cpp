#include "app/commands/volume_commands.h"

#include <string>
#include <utility>

#include "app/command_host.h"
#include "io/nifti_image.h"
#include "io/text_reader.h"
#include "io/volume_file.h"
#include "workspace/volume_image.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

void moveSlicePlane(Workspace& ws, int position, int& stored, SlicePlaneKind plane) {
    if (!ws.volumeLoaded || position == stored) return;
    stored = position;
    ws.sliceUploadPending[plane] = 1;
}

// A raw volume file: the fixed 256 x 256 x 180 grid across the frame cube.
void openRawVolume(Workspace& ws, CommandHost& host, const std::string& path) {
    VolumeFileInfo info;
    if (const Outcome o = loadVolumeFile(ws.volume, path, &info); !o.ok()) {
        host.messageBox(o.message, "Error!");
        return;
    }
    ws.volumeLoaded = 1;
    ws.sliceUploadPending = {1, 1, 1};
    if (!info.complete()) {
        host.messageBox("The volume file " + quotedPath(path) + " holds " + std::to_string(info.valuesRead) +
                            " of the " + std::to_string(kVolumeVoxelCount) +
                            " values of a 256 x 256 x 180 volume; the voxels after its end are black.",
                        "Warning!");
    }
}

// A NIfTI image: its own sizes, placed among the fibers by its affine.
void openImageVolume(Workspace& ws, CommandHost& host, const std::string& path) {
    ScalarImage image;
    if (const Outcome o = readScalarImage(path, image); !o.ok()) {
        host.messageBox(o.message, "Error!");
        return;
    }
    setVolumeFromImage(ws.volume, std::move(image));
    ws.volumeLoaded = 1;
    ws.sliceUploadPending = {1, 1, 1};
}

}  // namespace

void onOpenVolume(Workspace& ws, CommandHost& host) {
    const std::optional<std::string> path = host.openFileDialog(
        "Open Volume File", {{"Volume Files (*.dat)", "*.dat"},
                             {"NIfTI Images (*.nii *.nii.gz)", "*.nii *.nii.gz"},
                             {"All Files (*.*)", "*.*"}});
    if (!path) return;
    if (isNiftiPath(*path)) openImageVolume(ws, host, *path);
    else openRawVolume(ws, host, *path);
    host.redraw();
}

void onSlicePositionYZ(Workspace& ws, CommandHost& host) {
    moveSlicePlane(ws, host.slider(1150).position, ws.slicePositionYZ, SliceYZ);
}

void onSlicePositionXZ(Workspace& ws, CommandHost& host) {
    moveSlicePlane(ws, host.slider(1151).position, ws.slicePositionXZ, SliceXZ);
}

void onSlicePositionXY(Workspace& ws, CommandHost& host) {
    moveSlicePlane(ws, host.slider(1152).position, ws.slicePositionXY, SliceXY);
}

}  // namespace vardel
