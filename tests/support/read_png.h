#pragma once

#include <png.h>

#include <string>

#include <opencv2/core.hpp>

namespace vardel::test {

// Reads a PNG file back into an 8-bit blue-green-red image; empty when it
// cannot be decoded.
inline cv::Mat readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGR;
    cv::Mat out(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3);
    if (!png_image_finish_read(&image, nullptr, out.data, static_cast<png_int_32>(out.step), nullptr)) return {};
    return out;
}

}  // namespace vardel::test
