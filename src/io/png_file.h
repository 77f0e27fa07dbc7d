#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "common/outcome.h"

namespace vardel {

// Writes an 8-bit, 3-channel image in OpenCV's blue-green-red order as an
// RGB PNG file. Fails, naming the file, when the image is of another kind
// or the file cannot be written; a file left half written is removed.
Outcome writePngFile(const std::string& path, const cv::Mat& bgr);

}  // namespace vardel
