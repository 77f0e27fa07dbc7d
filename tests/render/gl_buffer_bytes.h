#pragma once

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cstdint>

namespace vardel::testing {

// Bytes held in all the buffer objects of the current context (names up to
// 4096, more than any test makes).
inline int64_t bufferObjectBytes() {
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    int64_t total = 0;
    for (GLuint name = 1; name < 4096; ++name) {
        if (!gl->glIsBuffer(name)) continue;
        gl->glBindBuffer(GL_ARRAY_BUFFER, name);
        GLint64 size = 0;
        gl->glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        total += size;
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    return total;
}

}  // namespace vardel::testing
