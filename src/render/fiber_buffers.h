#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/fiber_set.h"

namespace vardel {

// GL buffer objects that hold a set's drawing arrays between frames, so that
// a frame sends only what changed: the positions and tangents of the lines
// and the tube rings are written when the set's points change (its
// pointsStamp), the colours of a fiber when its class colour or alpha
// changes. One record per set, found by the set's address; a set replaced
// in place (a new load) brings a new stamp and is written again.

// Which colour entries a line colour buffer holds: the class colours, or
// colours that come from the points (by position, or by the direction of
// each segment). Class colours keep a buffer of their own, since one frame
// can draw a set both ways (the view by position, its magnifier by class);
// position and direction share the other one (never drawn in the same
// frame), so the direction colours cost no memory beside the position
// ones: computed from the points when written, 16 bytes a vertex in the
// buffer the view draws from, nothing kept in the set.
enum class LineColouring { ByClass = 0, ByPosition = 1, ByDirection = 2 };

// The per-fiber colours a colour buffer was last written with (GL-free), to
// find the fibers whose entries must be written again.
class WrittenColours {
public:
    struct Changes {
        bool everyFiber = false;  // points, fiber count or colouring changed
        std::vector<int> fibers;  // otherwise the changed fibers, ascending
    };
    // Compares every fiber's fiberColour (only its alpha under position or
    // direction colouring) with the last call's and records the new colours as
    // written.
    Changes changedFibers(const FiberSet& set, LineColouring colouring);
    // The next call reports every fiber (the buffer lost its contents).
    void forget() { pointsStamp_.reset(); }
    // Whether the buffer holds this colouring of these points (without
    // comparing the fibers' colours).
    bool writtenFor(const FiberSet& set, LineColouring colouring) const;

private:
    std::optional<uint64_t> pointsStamp_;
    int vertices_ = 0;
    LineColouring colouring_ = LineColouring::ByClass;
    std::vector<std::array<float, 4>> colours_;
};

// Whether the current context offers what the buffered lines need (buffer
// objects, mapped ranges) and, for tubes, indexed multi-draw with a base
// vertex. GLEW must have been initialised with a context current.
bool lineBuffersSupported();
bool tubeBuffersSupported();

struct LineBuffers {
    uint32_t positions = 0;  // xyz per vertex of vertexArray
    uint32_t tangents = 0;   // unit tangent per vertex (computeLineTangents)
    uint32_t colours = 0;    // RGBA floats per vertex; 0 when none was asked
};
// The set's line buffers, written where its points or fiber colours changed
// since the last call. Absent when buffers are not supported, the set has no
// vertices or a buffer could not be allocated (then not tried again until
// the points change); the caller then draws from client memory.
// `compareColours` false trusts colours written for the same points and
// colouring: the later pieces of a frame drawn in pieces, whose first piece
// compared them (a frame is dropped when colours change meanwhile).
std::optional<LineBuffers> prepareLineBuffers(const FiberSet& set, std::optional<LineColouring> colouring,
                                              bool compareColours = true);

struct TubeBuffers {
    uint32_t rings = 0;          // a buffer the draw streams the rings through
    uint32_t stripIndices = 0;   // tubeStripOrder of the longest fiber, 32-bit
    int indexedPoints = 0;       // points that strip order covers
};
// A strip order every fiber can use from its own first ring on, written
// when the points changed, and the buffer through which the draw streams
// the tube rings (buildTubeRings) a run of fibers at a time: the rings of a
// whole-brain set would take 192 bytes a point for as long as the set
// lives. Absent as for the lines.
std::optional<TubeBuffers> prepareTubeBuffers(const FiberSet& set);
// Called by the tube draw for the points whose rings it streamed.
void countStreamedTubePoints(const FiberSet& set, int64_t points);

// Whether the current context's buffer objects live in this process's
// memory (a software renderer: llvmpipe, softpipe, swrast). A buffer that
// keeps a copy of the set's arrays there costs as much memory as the
// arrays and draws no faster than a small one written per chunk.
bool buffersInProcessMemory();

// The buffer through which a streamed line draw writes its chunks (0 when
// buffers are not supported).
uint32_t lineStreamBuffer(const FiberSet& set);
// Called by the streamed line draw for the vertices it wrote.
void countStreamedLineVertices(const FiberSet& set, int64_t vertices);

// What was written to the set's buffers so far: for tests and benchmarks.
struct FiberBufferTraffic {
    int64_t lineUploads = 0;     // positions and tangents written
    int64_t tubeUploads = 0;     // tube strip orders written (once per points)
    int64_t tubeRingPoints = 0;  // points whose tube rings were streamed
    int64_t colourWrites = 0;    // draws that wrote colour entries
    int64_t colourVertices = 0;  // colour entries written in all
    int64_t streamedLineVertices = 0;  // line vertices written by streamed draws
};
FiberBufferTraffic fiberBufferTraffic(const FiberSet& set);

// Delete the buffers of one set, or of all sets, with the context that made
// them current.
void releaseFiberBuffers(const FiberSet& set);
void releaseAllFiberBuffers();

}  // namespace vardel
