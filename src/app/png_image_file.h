#pragma once

#include <QString>

#include "common/outcome.h"

class QImage;

namespace vardel {

// Writes a Qt image as a PNG file, encoded in memory first and then written
// aside and put in place whole (AtomicFile): a failure leaves the previous
// file as it was. The message names the file and the reason.
Outcome writePngImage(const QImage& image, const QString& path);

}  // namespace vardel
