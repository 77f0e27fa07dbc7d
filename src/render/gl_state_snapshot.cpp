/*
 * Saves and restores the fixed-function state that the frame's passes change, so that a frame
 * drawn in pieces across paints can start each piece from the state the previous one left.
 * captureGlState reads every field from the current context, moving to texture unit 0 to read the
 * texturing switches and then going back to the caller's unit. restoreGlState writes the fields
 * back in an order that stops colour tracking from overwriting the restored material. Both walk
 * the same table of switches in step with the snapshot's `enabled` array.
 */
#include "render/gl_state_snapshot.h"

#include <GL/glew.h>

namespace vardel {

namespace {

// The switches the passes of a frame turn on and off.
constexpr GLenum kSwitches[] = {
    GL_BLEND,         GL_DEPTH_TEST,           GL_CULL_FACE,           GL_LIGHTING,
    GL_LIGHT0,        GL_COLOR_MATERIAL,       GL_LINE_SMOOTH,         GL_POINT_SMOOTH,
    GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST,     GL_NORMALIZE,
    GL_TEXTURE_2D,    GL_SCISSOR_TEST,         GL_TEXTURE_1D,          GL_TEXTURE_3D,
};
// Both loops index kSwitches and `enabled` in parallel, so adding a switch without widening the
// array, or the reverse, fails to compile instead of reading past either one.
static_assert(std::size(kSwitches) == std::tuple_size_v<decltype(GlStateSnapshot::enabled)>);

void setSwitch(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

}  // namespace

GlStateSnapshot captureGlState() {
    GlStateSnapshot s;
    // The unit active on entry is kept so that it can be made active again at the end; the
    // switches themselves are read on unit 0.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    s.activeTexture = active;
    // Texturing switches are read on unit 0, where the passes use them.
    glActiveTexture(GL_TEXTURE0);
    for (size_t k = 0; k < std::size(kSwitches); ++k) s.enabled[k] = glIsEnabled(kSwitches[k]) ? 1 : 0;
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
    glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunction);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    s.depthWrites = depthWrites ? 1 : 0;
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    glGetIntegerv(GL_CULL_FACE_MODE, &s.cullFace);
    glGetIntegerv(GL_SHADE_MODEL, &s.shadeModel);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.polygonOffsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.polygonOffsetUnits);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &s.colourMaterialFace);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &s.colourMaterialParameter);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &s.alphaFunction);
    glGetFloatv(GL_ALPHA_TEST_REF, &s.alphaReference);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, s.frontEmission.data());
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, s.frontAmbient.data());
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, s.frontDiffuse.data());
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, s.frontSpecular.data());
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &s.frontShininess);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView.data());
    // Puts the caller's unit back, so a capture leaves the active unit as it found it.
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    return s;
}

void restoreGlState(const GlStateSnapshot& s) {
    // Switches go back on unit 0, the unit they were read on; the snapshot's own active unit is
    // restored last.
    glActiveTexture(GL_TEXTURE0);
    for (size_t k = 0; k < std::size(kSwitches); ++k) setSwitch(kSwitches[k], s.enabled[k] != 0);
    glLineWidth(s.lineWidth);
    glPointSize(s.pointSize);
    glBlendFunc(static_cast<GLenum>(s.blendSource), static_cast<GLenum>(s.blendDestination));
    glDepthFunc(static_cast<GLenum>(s.depthFunction));
    glDepthMask(s.depthWrites ? GL_TRUE : GL_FALSE);
    glFrontFace(static_cast<GLenum>(s.frontFace));
    glCullFace(static_cast<GLenum>(s.cullFace));
    glShadeModel(static_cast<GLenum>(s.shadeModel));
    glPolygonOffset(s.polygonOffsetFactor, s.polygonOffsetUnits);
    glAlphaFunc(static_cast<GLenum>(s.alphaFunction), s.alphaReference);
    // The material first, with colour tracking off, so that tracking does
    // not overwrite what is put back; the current colour last, since the
    // tracked parameter takes it.
    glDisable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT, GL_EMISSION, s.frontEmission.data());
    glMaterialfv(GL_FRONT, GL_AMBIENT, s.frontAmbient.data());
    glMaterialfv(GL_FRONT, GL_DIFFUSE, s.frontDiffuse.data());
    glMaterialfv(GL_FRONT, GL_SPECULAR, s.frontSpecular.data());
    glMaterialf(GL_FRONT, GL_SHININESS, s.frontShininess);
    glColorMaterial(static_cast<GLenum>(s.colourMaterialFace), static_cast<GLenum>(s.colourMaterialParameter));
    glColor4fv(s.colour.data());
    // Index 5 of kSwitches is GL_COLOR_MATERIAL. The loop above already set it, but it was
    // switched off for the material writes, so it is set again once the colour is in; reordering
    // the table means changing this index.
    setSwitch(GL_COLOR_MATERIAL, s.enabled[5] != 0);
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    // Each matrix is loaded under its own mode, and the saved mode is set last so that later
    // matrix calls go to the same stack as before the capture.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(s.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(s.modelView.data());
    glMatrixMode(static_cast<GLenum>(s.matrixMode));
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
}

}  // namespace vardel
