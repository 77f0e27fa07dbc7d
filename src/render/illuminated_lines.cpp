/*
 * Draws line strips lit through two lookup textures, a diffuse and a specular luminance table,
 * addressed by each vertex's tangent through a texture matrix built from the light and the view
 * direction. initialise computes the tables and the matrix and uploads them. drawLines and
 * drawLinesWithTangentBuffer use the vertex array the caller has bound, get tangents (passed in,
 * computed from client-memory positions, or from a buffer object) and hand them to drawLitStrips.
 * drawLitStrips binds both units, diffuse modulating the vertex colour and specular added over it,
 * and draws every strip. SavedTextureState puts the texture and client-array state back
 * afterwards, and failures are recorded in the state's error fields and passed to its optional
 * callback.
 */
#include "render/illuminated_lines.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "data/line_tangents.h"

namespace vardel {

namespace {

// Set by loadExtensions, which initialise calls; until then it is false and every draw takes the
// one-glDrawArrays-per-strip path.
bool gHasMultiDrawArrays = false;

// The texture matrices go through glGetDoublev/glLoadMatrixd so that nothing
// is lost between save and restore.
class SavedTextureState {
public:
    // Pushes texture and enable attributes on unit 0 and then on unit 1, then the client
    // vertex-array attributes. restore pops them in the reverse order: client first, then unit 1,
    // then unit 0. The texture matrices, matrix mode, both active units and light 0's spot
    // exponent are kept in members instead of on the stacks.
    SavedTextureState() {
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &activeUnit_);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientActiveUnit_);
        glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &spotExponent_);
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
        glGetDoublev(GL_TEXTURE_MATRIX, matrix0_);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
        glGetDoublev(GL_TEXTURE_MATRIX, matrix1_);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    }
    ~SavedTextureState() { restore(); }
    SavedTextureState(const SavedTextureState&) = delete;
    SavedTextureState& operator=(const SavedTextureState&) = delete;

    // Runs once only, guarded by restored_, so drawLitStrips and initialise can restore early and
    // the destructor then does nothing; early returns after construction rely on the destructor to
    // pop.
    void restore() {
        if (restored_) return;
        restored_ = true;
        glPopClientAttrib();
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glPopAttrib();
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixd(matrix1_);
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glPopAttrib();
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixd(matrix0_);
        glMatrixMode(static_cast<GLenum>(matrixMode_));
        glActiveTextureARB(static_cast<GLenum>(activeUnit_));
        glClientActiveTextureARB(static_cast<GLenum>(clientActiveUnit_));
        glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, spotExponent_);
    }

private:
    GLint matrixMode_ = GL_MODELVIEW;
    GLint activeUnit_ = GL_TEXTURE0_ARB;
    GLint clientActiveUnit_ = GL_TEXTURE0_ARB;
    GLfloat spotExponent_ = 0.0f;
    GLdouble matrix0_[16]{};
    GLdouble matrix1_[16]{};
    bool restored_ = false;
};

void reportError(IlluminationState& state, IlluminationError error) {
    state.lastError = error;
    if (state.errorCallback) state.errorCallback(state);
}

// glGetError reports one pending error flag and clears it, which may have been set by the caller's
// earlier GL calls as well as by this file's.
void recordGlError(IlluminationState& state) {
    state.lastGlError = static_cast<int32_t>(glGetError());
    if (state.lastGlError != 0) reportError(state, GlError);
}

bool multitextureEntryPoints() {
    return glActiveTextureARB != nullptr && glClientActiveTextureARB != nullptr;
}

// Clamping and nearest filtering make each coordinate pair read exactly one table cell, with
// coordinates outside [0, 1] taking the edge cells. The new texture is left bound to the active
// unit.
GLuint createLuminanceTexture(const std::vector<float>& table) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, kLightingTableSize, kLightingTableSize, 0,
                 GL_LUMINANCE, GL_FLOAT, table.data());
    return name;
}

void deleteTextures(IlluminationState& state) {
    if (state.diffuseTexture != 0) glDeleteTextures(1, &state.diffuseTexture);
    if (state.specularTexture != 0) glDeleteTextures(1, &state.specularTexture);
    state.diffuseTexture = 0;
    state.specularTexture = 0;
}

Vec3 normalised(Vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as !(len > 0) so that a NaN length, as well as zero, returns the input unchanged
    // instead of dividing.
    if (!(len > 0.0f)) return v;
    return {v.x / len, v.y / len, v.z / len};
}

// glRotatef's matrix (angle in degrees, axis normalised first), column-major.
std::array<float, 16> rotationMatrix(float degrees, Vec3 axis) {
    axis = normalised(axis);
    // Pi in single precision, the same constant degreesBetweenUnit uses to convert back.
    const float radians = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    return {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0.0f,
            x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0.0f,
            x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0.0f,
            0.0f,              0.0f,              0.0f,              1.0f};
}

// Column-major product a·b, so r applied to a vector applies b first and then a.
std::array<float, 16> multiply(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    std::array<float, 16> r{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    }
    return r;
}

// Uses only the upper 3×3 block: a direction has no translation.
Vec3 transformDirection(const std::array<float, 16>& m, Vec3 v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

float degreesBetweenUnit(float dot) {
    // The clamp keeps acos defined for dot products that rounding has pushed just past ±1.
    return std::acos(std::clamp(dot, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
}

// Window x and y axes in object space, from the current matrices and viewport.
std::array<float, 16> currentViewRotation() {
    // Unprojects three window points on the far plane (depth 1): the origin, 100 px right and 100
    // px up. Their differences are the window's x and y directions in object space.
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble p[3][3]{};
    const double window[3][2] = {{0.0, 0.0}, {100.0, 0.0}, {0.0, 100.0}};
    for (int k = 0; k < 3; ++k) {
        gluUnProject(window[k][0], window[k][1], 1.0, modelview, projection, viewport, &p[k][0],
                     &p[k][1], &p[k][2]);
    }
    const Vec3 x{static_cast<float>(p[1][0] - p[0][0]), static_cast<float>(p[1][1] - p[0][1]),
                 static_cast<float>(p[1][2] - p[0][2])};
    const Vec3 y{static_cast<float>(p[2][0] - p[0][0]), static_cast<float>(p[2][1] - p[0][1]),
                 static_cast<float>(p[2][2] - p[0][2])};
    return computeViewRotation(normalised(x), normalised(y));
}

template <typename T>
void copyPositions(const void* pointer, int size, int stride, int count, float* out) {
    const auto* base = static_cast<const unsigned char*>(pointer);
    // Stride 0 means tightly packed: `size` components of T per vertex. item holds up to four
    // components, and readVertexPositions ensures that size is 2 to 4; a missing z becomes 0.
    const size_t step = stride != 0 ? static_cast<size_t>(stride) : sizeof(T) * static_cast<size_t>(size);
    for (int v = 0; v < count; ++v) {
        T item[4]{};
        std::memcpy(item, base + step * static_cast<size_t>(v), sizeof(T) * static_cast<size_t>(size));
        out[3 * v] = static_cast<float>(item[0]);
        out[3 * v + 1] = static_cast<float>(item[1]);
        out[3 * v + 2] = size >= 3 ? static_cast<float>(item[2]) : 0.0f;
    }
}

// Tangents as texture coordinates: from a buffer object when `buffer` is
// non-zero, else from client memory at `pointer`.
struct TangentSource {
    GLuint buffer = 0;
    const float* pointer = nullptr;
};

void bindLookupUnit(GLenum unit, GLuint texture, GLint envMode, const std::array<float, 16>& matrix,
                    TangentSource tangents) {
    glActiveTextureARB(unit);
    // All three texture targets are cleared before 2D is enabled, because an enabled 1D or 3D
    // target would change which texture the unit reads. Both units read the same tangents as
    // 3-component coordinates.
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_3D);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glClientActiveTextureARB(unit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (tangents.buffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, tangents.buffer);
        glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
        // Unbound again, so that later client pointers are not taken for
        // offsets into this buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glTexCoordPointer(3, GL_FLOAT, 0, tangents.pointer);
    }
}

// The common end of both draws: the two lookup units, the strips, the
// restored state and the error record.
void drawLitStrips(IlluminationState& state, SavedTextureState& saved, const int32_t* firsts,
                   const int32_t* counts, int n, TangentSource tangents) {
    const std::array<float, 16> rotation = currentViewRotation();
    // The tangent is first turned into window-aligned axes by the view rotation, and then the
    // texture matrix maps it to (0.5·l·t + 0.5, 0.5·v·t + 0.5). For example, a tangent at right
    // angles to both the light and the view reads the table centre (0.5, 0.5).
    const std::array<float, 16> lookup = multiply(state.textureMatrix, rotation);
    bindLookupUnit(GL_TEXTURE0_ARB, state.diffuseTexture, GL_MODULATE, lookup, tangents);
    bindLookupUnit(GL_TEXTURE1_ARB, state.specularTexture, GL_ADD, lookup, tangents);

    // Needs both the extension flag and the loaded entry point; otherwise each strip is drawn on
    // its own, with the same result.
    if (gHasMultiDrawArrays && glMultiDrawArraysEXT != nullptr) {
        glMultiDrawArraysEXT(GL_LINE_STRIP, firsts, counts, n);
    } else {
        for (int i = 0; i < n; ++i) glDrawArrays(GL_LINE_STRIP, firsts[i], counts[i]);
    }
    // Restores before the error is read, so errors raised while restoring are recorded too.
    saved.restore();
    recordGlError(state);
}

}  // namespace

bool extensionListed(const char* extensions, const char* name) {
    // A null list, a null name or an empty name is never listed.
    if (extensions == nullptr || name == nullptr || *name == '\0') return false;
    const char* hit = std::strstr(extensions, name);
    if (hit == nullptr) return false;
    const char after = hit[std::strlen(name)];
    // A hit counts only as a whole word: it must be at the start of the list or after a space, and
    // it must be followed by a space.
    const bool startsWord = hit == extensions || hit[-1] == ' ';
    return startsWord && after == ' ';
}

bool extensionPresent(const char* name) {
    // glGetString may give null, for example with no context current, and extensionListed then
    // answers false.
    return extensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void loadExtensions() {
    gHasMultiDrawArrays = extensionPresent("GL_EXT_multi_draw_arrays");
}

bool hasMultiDrawArrays() { return gHasMultiDrawArrays; }

LightingTables computeLightingTables(const std::array<float, 3>& light, float ka, float kd, float ks,
                                     float n) {
    const Vec3 l = normalised({light[0], light[1], light[2]});
    const Vec3 v{0.0f, 0.0f, 1.0f};
    const float lv = l.x * v.x + l.y * v.y + l.z * v.z;
    const double pi = std::numbers::pi;
    constexpr int size = kLightingTableSize;
    LightingTables tables;
    tables.diffuse.resize(size * size);
    tables.specular.resize(size * size);
    // Columns j hold u = light·tangent and rows i hold e = view·tangent, matching the s and t of
    // the texture matrix. Each index maps to its cell centre in (−1, 1), so |u| and |e| stay below
    // 1 and root is never zero.
    for (int i = 0; i < size; ++i) {
        const double e = (i + 0.5) / size * 2.0 - 1.0;
        for (int j = 0; j < size; ++j) {
            const double u = (j + 0.5) / size * 2.0 - 1.0;
            const double root = std::sqrt((1.0 - u * u) * (1.0 - e * e));
            // c is the cosine of alpha, the angle between the light's and the view's projections
            // onto the plane normal to the tangent. The clamp keeps acos defined near the table's
            // edges.
            const double c = std::clamp((lv - e * u) / root, -1.0, 1.0);
            const double alpha = std::acos(c);
            const double d = std::sqrt(1.0 - u * u) * (std::sin(alpha) + (pi - alpha) * std::cos(alpha)) * 0.25;
            // ka is added as a constant ambient term to the diffuse value d, which is scaled by
            // kd.
            tables.diffuse[i * size + j] = static_cast<float>(ka + kd * d);

            // The specular term is integrated with Simpson's rule over phi from alpha − π/2 to π/2
            // (alpha − π/2 + 20h = π/2). The rule needs an even number of intervals and weights 1,
            // 4, 2, …, 4, 1 with a factor h/3.
            constexpr int intervals = 20;
            const double h = (pi - alpha) / intervals;
            double sum = 0.0;
            for (int k = 0; k <= intervals; ++k) {
                const double phi = alpha - pi / 2.0 + k * h;
                const double mirror = root * std::cos(2.0 * phi - alpha) - u * e;
                // Negative mirror values are raised to 0 before pow, so a fractional exponent n
                // never yields NaN.
                const double g = 0.5 * std::cos(phi) * std::pow(std::max(0.0, mirror), static_cast<double>(n));
                const double weight = (k == 0 || k == intervals) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
                sum += weight * g;
            }
            tables.specular[i * size + j] = static_cast<float>(ks * (sum * h / 3.0));
        }
    }
    return tables;
}

std::array<float, 16> computeTextureMatrix(const std::array<float, 3>& light) {
    const Vec3 l = normalised({light[0], light[1], light[2]});
    const Vec3 v{0.0f, 0.0f, 1.0f};
    // Row 0 gives s from the light, row 1 gives t from the view, r stays 0 and q is 1. A tangent
    // equal to both the light and the view (0, 0, 1) reads s = t = 1, the far corner.
    std::array<float, 16> m{};
    // Column-major: element (row, col) at col * 4 + row.
    m[0] = 0.5f * l.x, m[4] = 0.5f * l.y, m[8] = 0.5f * l.z, m[12] = 0.5f;
    m[1] = 0.5f * v.x, m[5] = 0.5f * v.y, m[9] = 0.5f * v.z, m[13] = 0.5f;
    m[15] = 1.0f;
    return m;
}

std::array<float, 16> computeViewRotation(const Vec3& xAxis, const Vec3& yAxis) {
    const float a = degreesBetweenUnit(xAxis.x);
    // The first turn takes the window x axis onto +x, about (0, z, −y), which is the cross product
    // of that axis with +x. Near 0° or 180° the cross product vanishes, so the y axis is used
    // instead.
    const Vec3 axis1 = (a < 1.0f || a > 179.0f) ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{0.0f, xAxis.z, -xAxis.y};
    const std::array<float, 16> r1 = rotationMatrix(a, axis1);
    const Vec3 turned = transformDirection(r1, yAxis);
    const float b = degreesBetweenUnit(turned.y);
    // The second turn takes the rotated window y axis onto +y, about (−z, 0, x), which is its
    // cross product with +y; the result applies r1 first. The view direction (0, 0, 1) of the
    // tables then lies along the window's depth axis.
    const Vec3 axis2 = (b < 1.0f || b > 179.0f) ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{-turned.z, 0.0f, turned.x};
    return multiply(rotationMatrix(b, axis2), r1);
}

int vertexExtent(const int32_t* firsts, const int32_t* counts, int n) {
    // One past the highest vertex any strip uses. For firsts {0, 10} and counts {10, 5} it is 15;
    // with no strips it is 0.
    int m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, firsts[i] + counts[i]);
    return m;
}

std::vector<float> readVertexPositions(const void* pointer, int size, unsigned type, int stride,
                                       int vertexCount) {
    std::vector<float> xyz;
    if (pointer == nullptr || size < 2 || size > 4 || vertexCount <= 0) return xyz;
    xyz.resize(3 * static_cast<size_t>(vertexCount));
    switch (type) {
        case GL_SHORT: copyPositions<GLshort>(pointer, size, stride, vertexCount, xyz.data()); break;
        case GL_INT: copyPositions<GLint>(pointer, size, stride, vertexCount, xyz.data()); break;
        case GL_FLOAT: copyPositions<GLfloat>(pointer, size, stride, vertexCount, xyz.data()); break;
        case GL_DOUBLE: copyPositions<GLdouble>(pointer, size, stride, vertexCount, xyz.data()); break;
        // Any other type gives an empty result, which drawLines takes as nothing to draw.
        default: xyz.clear(); break;
    }
    return xyz;
}

void initialise(IlluminationState& state, const std::array<float, 3>& light, float ka, float kd,
                float ks, float n) {
    // The extension flags are refreshed on every initialise, and lastError is reset so that it
    // reports only this call.
    loadExtensions();
    state.lastError = NoError;
    // Without the entry points (GLEW not initialised) the units cannot be
    // driven, which is the same as lacking the extension.
    if (!extensionPresent("GL_ARB_multitexture") || !multitextureEntryPoints()) {
        reportError(state, NoMultitexture);
        return;
    }
    SavedTextureState saved;
    // Old textures are deleted first, so initialising again replaces them instead of keeping both.
    // `saved` restores the texture binding that createLuminanceTexture changes.
    deleteTextures(state);
    const LightingTables tables = computeLightingTables(light, ka, kd, ks, n);
    state.textureMatrix = computeTextureMatrix(light);
    state.diffuseTexture = createLuminanceTexture(tables.diffuse);
    state.specularTexture = createLuminanceTexture(tables.specular);
    state.initialised = 1;
    saved.restore();
    recordGlError(state);
}

void drawLines(IlluminationState& state, const int32_t* firsts, const int32_t* counts, int n,
               const float* tangents) {
    state.lastError = NoError;
    // Drawing before a successful initialise only reports NotInitialised; a NoMultitexture result
    // never sets `initialised`.
    if (!state.initialised) {
        reportError(state, NotInitialised);
        return;
    }
    SavedTextureState saved;
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    // With no enabled vertex array, a null pointer or no strips, it returns with lastError still
    // NoError, and the destructor of `saved` pops the state.
    if (!glIsEnabled(GL_VERTEX_ARRAY) || pointer == nullptr || n <= 0) return;

    std::vector<float> ownTangents;
    if (tangents == nullptr) {
        // Without tangents, they are computed from the client-memory positions of vertices [0,
        // extent), one 3-float tangent per vertex, and kept alive here until the draw ends.
        const int m = vertexExtent(firsts, counts, n);
        GLint size = 0, type = 0, stride = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
        glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &type);
        glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
        const std::vector<float> xyz = readVertexPositions(pointer, size, static_cast<unsigned>(type), stride, m);
        if (xyz.empty()) return;
        ownTangents.resize(xyz.size());
        computeLineTangents(xyz.data(), firsts, counts, n, ownTangents.data());
        tangents = ownTangents.data();
    }

    drawLitStrips(state, saved, firsts, counts, n, TangentSource{0, tangents});
}

void drawLinesWithTangentBuffer(IlluminationState& state, const int32_t* firsts, const int32_t* counts,
                                int n, uint32_t tangentBuffer) {
    state.lastError = NoError;
    if (!state.initialised) {
        reportError(state, NotInitialised);
        return;
    }
    SavedTextureState saved;
    GLint vertexBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &vertexBuffer);
    // This path needs both a bound vertex buffer and a tangent buffer; the tangents are read from
    // offset 0 as tightly packed 3-float triples.
    if (!glIsEnabled(GL_VERTEX_ARRAY) || vertexBuffer == 0 || tangentBuffer == 0 || n <= 0) return;
    drawLitStrips(state, saved, firsts, counts, n, TangentSource{tangentBuffer, nullptr});
}

void releaseIllumination(IlluminationState& state) {
    // Afterwards every draw reports NotInitialised until initialise runs again.
    deleteTextures(state);
    state.initialised = 0;
}

}  // namespace vardel
