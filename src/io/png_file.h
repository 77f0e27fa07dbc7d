#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "common/outcome.h"

namespace vardel {

// Writes an 8-bit, 3-channel image in OpenCV's blue-green-red order as an
// RGB PNG file. Fails, naming the file, when the image is of another kind
// or the file cannot be written; the file is written aside and put in
// place whole (AtomicFile), so a failure leaves the previous one as it was.
Outcome writePngFile(const std::string& path, const cv::Mat& bgr);

}  // namespace vardel
