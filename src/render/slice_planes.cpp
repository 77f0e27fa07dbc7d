#include "render/slice_planes.h"

#include <GL/glew.h>

#include "data/volume_data.h"

namespace vardel {
namespace {

void upload(GLuint texture, const SlicePlane& plane) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, plane.width, plane.height, 0, GL_LUMINANCE, GL_FLOAT,
                 plane.texels.empty() ? nullptr : plane.texels.data());
}

void uploadPending(Workspace& ws) {
    if (ws.sliceTextures[SliceXY] == 0) createSliceTextures(ws);
    if (ws.sliceUploadPending[SliceXY]) updateSliceXY(ws, ws.slicePositionXY);
    if (ws.sliceUploadPending[SliceXZ]) updateSliceXZ(ws, ws.slicePositionXZ);
    if (ws.sliceUploadPending[SliceYZ]) updateSliceYZ(ws, ws.slicePositionYZ);
}

struct Corner {
    float s, t, x, y, z;
};

void quad(GLuint texture, const Corner (&corners)[4]) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (const Corner& c : corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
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
    updateSliceXY(ws, ws.slicePositionXY);
    updateSliceXZ(ws, ws.slicePositionXZ);
    updateSliceYZ(ws, ws.slicePositionYZ);
}

void releaseSliceTextures(Workspace& ws) {
    if (ws.sliceTextures[SliceXY] == 0) return;
    GLuint names[3] = {ws.sliceTextures[0], ws.sliceTextures[1], ws.sliceTextures[2]};
    glDeleteTextures(3, names);
    ws.sliceTextures = {};
}

void updateSliceXY(Workspace& ws, int v) {
    upload(ws.sliceTextures[SliceXY], extractSliceXY(ws.volume, v));
    ws.sliceUploadPending[SliceXY] = 0;
}

void updateSliceXZ(Workspace& ws, int v) {
    upload(ws.sliceTextures[SliceXZ], extractSliceXZ(ws.volume, v));
    ws.sliceUploadPending[SliceXZ] = 0;
}

void updateSliceYZ(Workspace& ws, int v) {
    upload(ws.sliceTextures[SliceYZ], extractSliceYZ(ws.volume, v));
    ws.sliceUploadPending[SliceYZ] = 0;
}

void drawSlicePlanes(Workspace& ws) {
    uploadPending(ws);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    const float px = slicePlaneCoordinate(ws.slicePositionYZ, ws.volume);
    const float py = slicePlaneCoordinate(ws.slicePositionXZ, ws.volume);
    const float pz = slicePlaneCoordinate(ws.slicePositionXY, ws.volume);
    quad(ws.sliceTextures[SliceXY], {{0, 0, -0.5f, -0.5f, pz},
                                     {0, 1, -0.5f, 0.5f, pz},
                                     {1, 1, 0.5f, 0.5f, pz},
                                     {1, 0, 0.5f, -0.5f, pz}});
    quad(ws.sliceTextures[SliceXZ], {{0, 0, -0.5f, py, -0.5f},
                                     {0, 1, -0.5f, py, 0.5f},
                                     {1, 1, 0.5f, py, 0.5f},
                                     {1, 0, 0.5f, py, -0.5f}});
    quad(ws.sliceTextures[SliceYZ], {{0, 0, px, -0.5f, -0.5f},
                                     {0, 1, px, -0.5f, 0.5f},
                                     {1, 1, px, 0.5f, 0.5f},
                                     {1, 0, px, 0.5f, -0.5f}});
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace vardel
