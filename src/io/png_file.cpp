#include "io/png_file.h"

#include <png.h>

#include <vector>

#include "common/atomic_file.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    // A failed write is kept by the file and reported when it is finished.
    static_cast<AtomicFile*>(png_get_io_ptr(png))->write(data, n);
}

void flushNothing(png_structp) {}

// libpng reports failures by longjmp: keep every object with a destructor
// out of the function that calls setjmp.
bool writeRows(AtomicFile& file, int width, int height, const std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, writeBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Outcome writePngFile(const std::string& path, const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return Outcome::failed("Cannot write " + quotedPath(path) + ": the image is not 8-bit colour");
    cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
        cv::Vec3b* out = rgb.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x) out[x] = cv::Vec3b(in[x][2], in[x][1], in[x][0]);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(rgb.rows));
    for (int y = 0; y < rgb.rows; ++y) rows[static_cast<size_t>(y)] = rgb.ptr<png_byte>(y);

    AtomicFile file;
    if (Outcome o = file.open(path); !o.ok()) return o;
    if (!writeRows(file, rgb.cols, rgb.rows, rows)) return Outcome::failed("Cannot write " + quotedPath(path));
    return file.commit();
}

}  // namespace vardel
