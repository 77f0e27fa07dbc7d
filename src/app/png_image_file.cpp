/*
 * Encodes the image to PNG in memory through a QBuffer and passes the bytes to the atomic writer.
 * A null image or a failed encoding returns a failed Outcome before any file is opened.
 */
#include "app/png_image_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <string_view>

#include "common/atomic_file.h"

namespace vardel {

Outcome writePngImage(const QImage& image, const QString& path) {
    // The path is converted once to the file system's encoding and used for both the error message
    // and the writer.
    const std::string file = QFile::encodeName(path).toStdString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return Outcome::failed("Cannot write \"" + file + "\": the image could not be made into a PNG");
    return writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace vardel
