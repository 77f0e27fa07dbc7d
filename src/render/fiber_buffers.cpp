/*
 * Keeps GL buffer objects per fiber set between frames, in a registry keyed by the set's address.
 * prepareLineBuffers uploads positions and computes tangents straight into a mapped buffer
 * whenever the set's points key (stamp plus vertex count) changes. It then writes colour entries
 * for only the fibers whose colour WrittenColours reports as changed. prepareTubeBuffers uploads
 * one shared strip index order and creates a ring buffer for streaming. A failed allocation is
 * remembered against the points key, so it is not retried until the points change. Every call
 * needs a current context with GLEW initialised, including the release functions, which delete a
 * record's buffers and drop it.
 */
#include "render/fiber_buffers.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "analysis/tube_geometry.h"
#include "data/line_tangents.h"
#include "render/buffer_keys.h"
#include "render/fiber_scene.h"
#include "render/tubes_and_glyphs.h"

namespace vardel {

namespace {

// A colour buffer name paired with the per-fiber colours last written into it.
struct ColourBuffer {
    GLuint name = 0;
    WrittenColours written;
};

// All GL state for one set. A zero name means the buffer was never created.
struct SetBuffers {
    GLuint positions = 0;
    GLuint tangents = 0;
    // Empty until the first successful upload, and reset before each new upload so a failure never
    // leaves a stale key here.
    std::optional<PointsKey> lines;        // what positions and tangents hold
    std::optional<PointsKey> linesFailed;  // points whose buffers could not be allocated
    std::array<ColourBuffer, 2> colours;   // by colourSlot

    // Created lazily by lineStreamBuffer. No store is given to it in this file.
    GLuint lineStream = 0;

    GLuint rings = 0;
    GLuint stripIndices = 0;
    // The longest fiber's point count, which the uploaded strip order covers.
    int indexedPoints = 0;
    std::optional<PointsKey> tubes;
    std::optional<PointsKey> tubesFailed;

    FiberBufferTraffic traffic;
};

// A function-local static, created on first use and filled only through operator[] in the prepare
// functions and lineStreamBuffer.
std::unordered_map<const FiberSet*, SetBuffers>& registry() {
    static std::unordered_map<const FiberSet*, SetBuffers> buffers;
    return buffers;
}

// Class colours in one buffer; position and direction share the other.
size_t colourSlot(LineColouring colouring) { return colouring == LineColouring::ByClass ? 0 : 1; }

void deleteAll(SetBuffers& b) {
    deleteBuffer(b.positions);
    deleteBuffer(b.tangents);
    for (ColourBuffer& c : b.colours) deleteBuffer(c.name);
    deleteBuffer(b.lineStream);
    deleteBuffer(b.rings);
    deleteBuffer(b.stripIndices);
}

// Whether the store of the buffer bound to `target` holds `bytes`: an
// allocation the implementation could not make leaves it smaller.
bool storeHolds(GLenum target, size_t bytes) {
    // GLEW leaves this entry point null when the context lacks it, so the 32-bit query serves as a
    // fallback.
    if (glGetBufferParameteri64v != nullptr) {
        GLint64 size = 0;
        glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
        return size == static_cast<GLint64>(bytes);
    }
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return static_cast<size_t>(size) == bytes;
}

// Binds `buffer` (made when 0) to `target`, gives it a fresh store of
// `bytes` and maps all of it for writing. Null when the store could not be
// allocated or mapped; the buffer is left bound either way.
void* mapFreshStore(GLenum target, GLuint& buffer, size_t bytes) {
    if (buffer == 0) glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    // A null data pointer gives the buffer a new, uninitialised store of the requested size,
    // replacing any earlier one.
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    if (!storeHolds(target, bytes)) return nullptr;
    return glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes),
                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

// Unmaps the buffer bound to `target`; false when its contents were lost
// meanwhile (the implementation may discard a mapped store).
bool unmapStore(GLenum target) { return glUnmapBuffer(target) == GL_TRUE; }

// Positions and tangents have the same byte size, three floats per vertex. Returns false if either
// store is short or the tangent mapping was lost.
bool uploadLines(const FiberSet& set, SetBuffers& b) {
    const size_t bytes = sizeof(float) * set.vertexArray.size();
    if (b.positions == 0) glGenBuffers(1, &b.positions);
    glBindBuffer(GL_ARRAY_BUFFER, b.positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), set.vertexArray.data(), GL_STATIC_DRAW);
    bool ok = storeHolds(GL_ARRAY_BUFFER, bytes);
    if (ok) {
        // Computed straight into the buffer: the set keeps no copy.
        auto* tangents = static_cast<float*>(mapFreshStore(GL_ARRAY_BUFFER, b.tangents, bytes));
        ok = tangents != nullptr;
        if (ok) {
            // Tangents are computed only for fibers that have both a first vertex and a count.
            const int n = static_cast<int>(std::min(set.firstVertex.size(), set.vertexCounts.size()));
            computeLineTangents(set.vertexArray.data(), set.firstVertex.data(), set.vertexCounts.data(), n,
                                tangents);
            ok = unmapStore(GL_ARRAY_BUFFER);
        }
    }
    // Unbinding matters: while a buffer is bound to GL_ARRAY_BUFFER, client-memory vertex pointers
    // would be read as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return ok;
}

// Limits the fibers to those with a fiber entry, a first vertex and a vertex count.
int drawnFibers(const FiberSet& set) {
    return std::min({set.fiberCount(), static_cast<int>(set.firstVertex.size()),
                     static_cast<int>(set.vertexCounts.size())});
}

// Writes the colour entries of the fibers whose colour changed. A change of
// every fiber gets a fresh store; a few changed fibers are written into one
// mapped span, flushed run by run, the fibers between them untouched.
bool writeColours(const FiberSet& set, LineColouring colouring, ColourBuffer& c, FiberBufferTraffic& traffic) {
    const WrittenColours::Changes changes = c.written.changedFibers(set, colouring);
    // Nothing changed, so the buffer already matches and there is no GL work to do.
    if (!changes.everyFiber && changes.fibers.empty()) return true;
    const int fibers = drawnFibers(set);
    const auto first = [&set](int i) { return static_cast<size_t>(set.firstVertex[i]); };
    const auto end = [&set](int i) {
        return static_cast<size_t>(set.firstVertex[i]) + static_cast<size_t>(set.vertexCounts[i]);
    };
    // Each vertex takes one RGBA entry of 16 bytes.
    constexpr size_t kEntry = 4 * sizeof(float);
    size_t written = 0;
    bool ok = false;
    if (changes.everyFiber) {
        // The store is sized from vertexTotal, and each drawn fiber is filled at its own first
        // vertex.
        const size_t bytes = kEntry * static_cast<size_t>(set.vertexTotal());
        auto* out = static_cast<float*>(mapFreshStore(GL_ARRAY_BUFFER, c.name, bytes));
        if (out != nullptr) {
            for (int i = 0; i < fibers; ++i) fillFiberColours(set, i, colouring, out + 4 * first(i));
            written = static_cast<size_t>(set.vertexTotal());
            ok = unmapStore(GL_ARRAY_BUFFER);
        }
    } else {
        // The partial path is reached only when WrittenColours recorded a successful full write
        // for these points, so the existing store already has the right size. The span runs from
        // the first changed fiber's start to the last changed fiber's end, which relies on the
        // fibers being in ascending order.
        const size_t spanFirst = first(changes.fibers.front());
        const size_t spanEnd = end(changes.fibers.back());
        glBindBuffer(GL_ARRAY_BUFFER, c.name);
        auto* out = static_cast<float*>(glMapBufferRange(
            GL_ARRAY_BUFFER, static_cast<GLintptr>(kEntry * spanFirst),
            static_cast<GLsizeiptr>(kEntry * (spanEnd - spanFirst)), GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
        if (out != nullptr) {
            size_t runFirst = first(changes.fibers.front());
            // Starting with an empty run at the first fiber's start means the first fiber just
            // extends it, without flushing an empty range.
            size_t runEnd = runFirst;
            const auto flushRun = [&] {
                // Flush offsets are relative to the start of the mapped span, as
                // glFlushMappedBufferRange requires.
                glFlushMappedBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(kEntry * (runFirst - spanFirst)),
                                         static_cast<GLsizeiptr>(kEntry * (runEnd - runFirst)));
            };
            for (const int i : changes.fibers) {
                fillFiberColours(set, i, colouring, out + 4 * (first(i) - spanFirst));
                written += static_cast<size_t>(set.vertexCounts[i]);
                // A fiber that does not start where the run ends flushes the run. Example: fibers
                // at vertices 100..150, 150..180 and 400..420 give span 100..420, with flushes of
                // entries 0..80 and 300..320 relative to it.
                if (first(i) != runEnd) {
                    flushRun();
                    runFirst = first(i);
                }
                runEnd = end(i);
            }
            flushRun();
            ok = unmapStore(GL_ARRAY_BUFFER);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!ok) {
        // The recorded colours no longer describe the buffer, so the next call rewrites every
        // fiber.
        c.written.forget();
        return false;
    }
    // Traffic is counted only for writes that succeeded.
    ++traffic.colourWrites;
    traffic.colourVertices += static_cast<int64_t>(written);
    return true;
}

bool uploadTubes(const FiberSet& set, SetBuffers& b) {
    bool ok = true;
    // The rings are not kept: at 192 bytes a point they would outweigh the
    // fibers themselves. The draw streams them through this buffer instead.
    if (b.rings == 0) glGenBuffers(1, &b.rings);

    // One strip order serves every fiber: its rings start at its own first
    // vertex, which the draw passes as the base vertex.
    int longest = 0;
    for (const int32_t count : set.vertexCounts) longest = std::max(longest, static_cast<int>(count));
    // The order is built for the longest fiber.
    const std::vector<int> order = tubeStripOrder(longest);
    const std::vector<GLuint> indices(order.begin(), order.end());
    if (b.stripIndices == 0) glGenBuffers(1, &b.stripIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.stripIndices);
    const size_t bytes = sizeof(GLuint) * indices.size();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), indices.data(), GL_STATIC_DRAW);
    // Only the index store's allocation decides success. The rings buffer gets no store here.
    ok = storeHolds(GL_ELEMENT_ARRAY_BUFFER, bytes);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    b.indexedPoints = longest;
    return ok;
}

}  // namespace

// Always records the new key, colouring and colours as written, even before the buffer is written.
// writeColours undoes this with forget when the write fails.
WrittenColours::Changes WrittenColours::changedFibers(const FiberSet& set, LineColouring colouring) {
    Changes changes;
    const int fibers = drawnFibers(set);
    const PointsKey key = pointsKey(set);
    // Any change to the points, vertex count, colouring or drawn fiber count reports every fiber.
    // In that case the list stays empty, although colours_ is still refreshed.
    changes.everyFiber = !pointsStamp_ || *pointsStamp_ != key.stamp || vertices_ != key.vertices ||
                         colouring_ != colouring || colours_.size() != static_cast<size_t>(fibers);
    pointsStamp_ = key.stamp;
    vertices_ = key.vertices;
    colouring_ = colouring;
    colours_.resize(static_cast<size_t>(fibers));
    for (int i = 0; i < fibers; ++i) {
        std::array<float, 4> colour = fiberColour(set, i);
        // Position and direction colours come from the points; only the
        // alpha is the fiber's.
        if (colouring != LineColouring::ByClass) colour = {0.0f, 0.0f, 0.0f, colour[3]};
        // Unchanged colours are skipped. Under a full rewrite, changed colours are recorded but
        // not listed.
        if (colour == colours_[i]) continue;
        colours_[i] = colour;
        if (!changes.everyFiber) changes.fibers.push_back(i);
    }
    return changes;
}

bool lineBuffersSupported() {
    // GLEW leaves the pointer null for any entry point the context does not provide, so one null
    // pointer rules out buffered lines.
    return glGenBuffers != nullptr && glDeleteBuffers != nullptr && glBindBuffer != nullptr &&
           glBufferData != nullptr && glGetBufferParameteriv != nullptr && glMapBufferRange != nullptr &&
           glFlushMappedBufferRange != nullptr && glUnmapBuffer != nullptr;
}

bool tubeBuffersSupported() { return lineBuffersSupported() && glMultiDrawElementsBaseVertex != nullptr; }

// Applies the same tests as changedFibers' everyFiber check, negated, without comparing individual
// colours.
bool WrittenColours::writtenFor(const FiberSet& set, LineColouring colouring) const {
    const PointsKey key = pointsKey(set);
    return pointsStamp_ && *pointsStamp_ == key.stamp && vertices_ == key.vertices && colouring_ == colouring &&
           colours_.size() == static_cast<size_t>(drawnFibers(set));
}

std::optional<LineBuffers> prepareLineBuffers(const FiberSet& set, std::optional<LineColouring> colouring,
                                              bool compareColours) {
    if (set.vertexTotal() == 0 || !lineBuffersSupported()) return std::nullopt;
    // Creates an empty record the first time a set is seen.
    SetBuffers& b = registry()[&set];
    const PointsKey key = pointsKey(set);
    if (b.lines != key) {
        // An upload that already failed for these exact points is not retried, which avoids a
        // failing allocation on every frame.
        if (b.linesFailed == key) return std::nullopt;
        b.lines.reset();
        if (!uploadLines(set, b)) {
            b.linesFailed = key;
            return std::nullopt;
        }
        b.lines = key;
        b.linesFailed.reset();
        ++b.traffic.lineUploads;
    }
    LineBuffers names{b.positions, b.tangents, 0};
    if (colouring) {
        ColourBuffer& c = b.colours[colourSlot(*colouring)];
        // When colours are trusted, the diff is skipped entirely. Otherwise a failed colour write
        // makes the caller fall back to client memory for the whole draw.
        const bool trusted = !compareColours && c.written.writtenFor(set, *colouring);
        if (!trusted && !writeColours(set, *colouring, c, b.traffic)) return std::nullopt;
        names.colours = c.name;
    }
    return names;
}

std::optional<TubeBuffers> prepareTubeBuffers(const FiberSet& set) {
    // Base vertices are 32-bit: eight ring entries per point must fit.
    if (set.vertexTotal() == 0 || set.vertexTotal() > INT_MAX / 8 || !tubeBuffersSupported())
        return std::nullopt;
    SetBuffers& b = registry()[&set];
    const PointsKey key = pointsKey(set);
    if (b.tubes != key) {
        if (b.tubesFailed == key) return std::nullopt;
        b.tubes.reset();
        if (!uploadTubes(set, b)) {
            b.tubesFailed = key;
            return std::nullopt;
        }
        b.tubes = key;
        b.tubesFailed.reset();
        ++b.traffic.tubeUploads;
    }
    // Returns the cached names when the points key is unchanged.
    return TubeBuffers{b.rings, b.stripIndices, b.indexedPoints};
}

bool buffersInProcessMemory() {
    // Returns null when there is no current context, which this treats as hardware buffers.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(renderer, software) != nullptr) return true;
    return false;
}

// Creates the set's record and the stream buffer on first use.
uint32_t lineStreamBuffer(const FiberSet& set) {
    if (!lineBuffersSupported()) return 0;
    SetBuffers& b = registry()[&set];
    if (b.lineStream == 0) glGenBuffers(1, &b.lineStream);
    return b.lineStream;
}

void countStreamedLineVertices(const FiberSet& set, int64_t vertices) {
    // Uses find rather than operator[], so counting never creates a record.
    const auto found = registry().find(&set);
    if (found != registry().end()) found->second.traffic.streamedLineVertices += vertices;
}

void countStreamedTubePoints(const FiberSet& set, int64_t points) {
    const auto found = registry().find(&set);
    if (found != registry().end()) found->second.traffic.tubeRingPoints += points;
}

FiberBufferTraffic fiberBufferTraffic(const FiberSet& set) {
    const auto found = registry().find(&set);
    // A set with no record reports all-zero traffic.
    return found == registry().end() ? FiberBufferTraffic{} : found->second.traffic;
}

void releaseFiberBuffers(const FiberSet& set) {
    const auto found = registry().find(&set);
    if (found == registry().end()) return;
    // Deletes the GL names before the record disappears, since erasing the map entry alone would
    // leak them.
    deleteAll(found->second);
    registry().erase(found);
}

void releaseAllFiberBuffers() {
    for (auto& [set, buffers] : registry()) deleteAll(buffers);
    registry().clear();
}

}  // namespace vardel
