/*
 * Keeps two global sets of six FTGL fonts built from one TrueType file: one set for flat labels
 * and one for 3D axis letters. Drawing uses one kind from each: the polygon font for labels, the
 * extruded font for letters. Until createFonts succeeds, every draw is a no-op, because renderText
 * skips null fonts. applyTextMaterial sets the lit-material state that draw3DLabel and the solids
 * rely on.
 */
#include "render/text.h"

#include <GL/glew.h>
#include <FTGL/ftgl.h>

#include <array>
#include <memory>

namespace vardel {

namespace {

// The kind indices follow makeFont's switch: 1 is the polygon font and 5, the default case, is the
// extruded one.
constexpr int kFontKinds = 6;
constexpr int kPolygonKind = 1;
constexpr int kExtrudedKind = 5;

using FontSet = std::array<std::unique_ptr<FTFont>, kFontKinds>;

FontSet gLabelFonts;
FontSet gAxisFonts;

std::unique_ptr<FTFont> makeFont(int kind, const char* path) {
    switch (kind) {
        case 0: return std::make_unique<FTGLOutlineFont>(path);
        case 1: return std::make_unique<FTGLPolygonFont>(path);
        case 2: return std::make_unique<FTGLTextureFont>(path);
        case 3: return std::make_unique<FTGLBitmapFont>(path);
        case 4: return std::make_unique<FTGLPixmapFont>(path);
        // Any kind from 5 up builds an extruded font.
        default: return std::make_unique<FTGLExtrdFont>(path);
    }
}

void fillSet(FontSet& set, const std::string& path, unsigned faceSize, bool axis,
             const MessageSink& showMessage) {
    const auto tell = [&](const char* text) {
        if (showMessage) showMessage(text, "Error");
    };
    // Assigning to the unique_ptrs destroys any fonts from an earlier call before the new ones are
    // checked.
    for (int kind = 0; kind < kFontKinds; ++kind) set[kind] = makeFont(kind, path.c_str());
    for (auto& font : set) {
        // FTGL dereferences the missing face when asked to size a font that
        // failed to open, so a failed font is reported on both counts and
        // dropped instead.
        if (font->Error() != 0) {
            tell("Failed to open font !");
            tell("Failed to open font size!");
            font.reset();
            continue;
        }
        // Sized at 72 dpi. A font that fails to size is reported but kept.
        if (!font->FaceSize(faceSize, 72)) tell("Failed to open font size!");
        // Only the axis set gets depth and the Unicode map; the label set keeps the defaults.
        if (axis) {
            font->Depth(0.2f);
            font->CharMap(ft_encoding_unicode);
        }
    }
}

void renderText(FTFont* font, const std::string& text) {
    // A null font is skipped here, so a font dropped at creation draws nothing instead of failing.
    if (font != nullptr) font->Render(text.c_str());
}

}  // namespace

void createFonts(const std::string& fontPath, const MessageSink& showMessage) {
    fillSet(gLabelFonts, fontPath, 64, false, showMessage);
    fillSet(gAxisFonts, fontPath, 1, true, showMessage);
}

void destroyFonts() {
    for (auto& font : gLabelFonts) font.reset();
    for (auto& font : gAxisFonts) font.reset();
}

bool labelFontReady() { return gLabelFonts[kPolygonKind] != nullptr; }
bool axisFontReady() { return gAxisFonts[kExtrudedKind] != nullptr; }

void drawLabel(float r, float g, float b, const std::string& text, float x, float y, float s) {
    glColor4f(r, g, b, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Translating before scaling keeps x and y in the caller's units while only the glyphs grow by
    // s.
    glTranslatef(x, y, 0.0f);
    glScalef(s, s, 1.0f);
    renderText(gLabelFonts[kPolygonKind].get(), text);
    glPopMatrix();
}

float labelAdvance(const std::string& text) {
    FTFont* font = gLabelFonts[kPolygonKind].get();
    // The advance is measured at face size 64 and unscaled, so a caller multiplies it by the s it
    // passes to drawLabel.
    return font != nullptr ? font->Advance(text.c_str()) : 0.0f;
}

void applyTextMaterial() {
    const GLfloat emission[] = {0.3f, 0.2f, 0.1f, 0.0f};
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 0.0f};
    const GLfloat diffuse[] = {0.95f, 0.95f, 0.8f, 0.0f};
    const GLfloat specular[] = {0.6f, 0.6f, 0.6f, 0.0f};
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 16.0f);
    glColor4f(0.95f, 0.95f, 0.8f, 0.0f);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // With colour material on front diffuse, any later glColor becomes the diffuse colour. That is
    // how draw3DLabel's r, g, b reach the lit glyphs.
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(1.0f, 1.0f);
}

void draw3DLabel(float r, float g, float b, const std::string& text, float x, float y, float z, float d) {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    applyTextMaterial();
    // Set after applyTextMaterial, which sets its own colour, so the caller's colour wins.
    glColor4f(r, g, b, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(d, d, d);
    glTranslatef(x, y, z);
    renderText(gAxisFonts[kExtrudedKind].get(), text);
    glPopMatrix();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void drawAxisGizmo(const Mat4& rotation) {
    glMatrixMode(GL_MODELVIEW);
    // The modelview is scaled and rotated without a push, so the change stays in effect for
    // whatever the caller draws next.
    glScalef(0.7f, 0.7f, 0.7f);
    glMultMatrixf(rotation.data());
    glLineWidth(1.5f);
    glBegin(GL_LINES);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glEnd();
    // Scaled by d = 0.5, the origin 2 lands at 1, the tip of each axis line.
    draw3DLabel(1.0f, 0.0f, 0.0f, "X", 2.0f, 0.0f, 0.0f, 0.5f);
    draw3DLabel(0.0f, 1.0f, 0.0f, "Y", 0.0f, 2.0f, 0.0f, 0.5f);
    draw3DLabel(0.0f, 0.0f, 1.0f, "Z", 0.0f, 0.0f, 2.0f, 0.5f);
}

}  // namespace vardel
