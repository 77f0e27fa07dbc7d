/*
 * Keeps three GL textures, one per slice orientation, filled from planes of the loaded volume, and
 * draws them as textured quads. A zero in sliceTextures[SliceXY] means no textures exist; the
 * three are made and freed together. Each update function extracts its plane, uploads it and
 * clears that plane's pending flag. drawSlicePlanes creates the textures on first use, uploads any
 * planes still pending, then draws.
 */
#include "render/slice_planes.h"

#include <GL/glew.h>

#include <array>

#include "data/volume_data.h"
#include "workspace/slice_plane_geometry.h"

namespace vardel {
namespace {

// Binding inside upload means the caller's texture binding is left changed. The wrap set here
// overrides the repeat chosen at creation.
void upload(GLuint texture, const SlicePlane& plane, bool image) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // An image's plane spans its voxels exactly, so its edge texels must not
    // blend with the opposite edge as the raw volume's repeating ones do.
    const GLint wrap = image ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Each float of brightness is spread to the three RGB channels. An empty plane passes no data,
    // so GL allocates the texture without defining its texels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, plane.width, plane.height, 0, GL_LUMINANCE, GL_FLOAT,
                 plane.texels.empty() ? nullptr : plane.texels.data());
}

void uploadPending(Workspace& ws) {
    // Creating the textures uploads all three planes and clears their flags, so the three checks
    // below find nothing left to do.
    if (ws.sliceTextures[SliceXY] == 0) createSliceTextures(ws);
    if (ws.sliceUploadPending[SliceXY]) updateSliceXY(ws, ws.slicePositionXY);
    if (ws.sliceUploadPending[SliceXZ]) updateSliceXZ(ws, ws.slicePositionXZ);
    if (ws.sliceUploadPending[SliceYZ]) updateSliceYZ(ws, ws.slicePositionYZ);
}

void quad(GLuint texture, const std::array<Vec3, 4>& corners) {
    // Texture corners in the order of slicePlaneQuad's corners: (0,0), (0,1), (1,1), (1,0).
    constexpr float kTexture[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    glBindTexture(GL_TEXTURE_2D, texture);
    // A white vertex colour leaves the texel brightness as the only tint under the default
    // modulate mode.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (size_t k = 0; k < 4; ++k) {
        glTexCoord2f(kTexture[k][0], kTexture[k][1]);
        glVertex3f(corners[k].x, corners[k].y, corners[k].z);
    }
    glEnd();
}

}  // namespace

void createSliceTextures(Workspace& ws) {
    if (ws.sliceTextures[SliceXY] != 0) return;
    GLuint names[3] = {0, 0, 0};
    glGenTextures(3, names);
    for (int k = 0; k < 3; ++k) {
        ws.sliceTextures[k] = names[k];
        glBindTexture(GL_TEXTURE_2D, names[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // The creation loop sets repeat wrap, but each upload then resets the wrap to what its plane
    // needs.
    updateSliceXY(ws, ws.slicePositionXY);
    updateSliceXZ(ws, ws.slicePositionXZ);
    updateSliceYZ(ws, ws.slicePositionYZ);
}

void releaseSliceTextures(Workspace& ws) {
    if (ws.sliceTextures[SliceXY] == 0) return;
    GLuint names[3] = {ws.sliceTextures[0], ws.sliceTextures[1], ws.sliceTextures[2]};
    glDeleteTextures(3, names);
    // Clearing all three names lets the next draw or create call build the textures again.
    ws.sliceTextures = {};
}

void updateSliceXY(Workspace& ws, int v) {
    upload(ws.sliceTextures[SliceXY], extractSliceXY(ws.volume, v), ws.volume.voxelToWorld.has_value());
    ws.sliceUploadPending[SliceXY] = 0;
}

void updateSliceXZ(Workspace& ws, int v) {
    upload(ws.sliceTextures[SliceXZ], extractSliceXZ(ws.volume, v), ws.volume.voxelToWorld.has_value());
    ws.sliceUploadPending[SliceXZ] = 0;
}

void updateSliceYZ(Workspace& ws, int v) {
    upload(ws.sliceTextures[SliceYZ], extractSliceYZ(ws.volume, v), ws.volume.voxelToWorld.has_value());
    ws.sliceUploadPending[SliceYZ] = 0;
}

void drawSlicePlanes(Workspace& ws) {
    uploadPending(ws);
    glEnable(GL_TEXTURE_2D);
    // Culling is turned off so each plane shows from both sides, whichever way the camera faces.
    glDisable(GL_CULL_FACE);
    for (const SlicePlaneKind plane : {SliceXY, SliceXZ, SliceYZ})
        quad(ws.sliceTextures[plane], slicePlaneQuad(ws, plane));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace vardel
