#pragma once

#include <string>

namespace cv {
class Mat;
}

namespace vardel {

// Shows an 8-bit blue-green-red image in a top-level window titled `title`
// that takes the image's size. Only one such window exists: showing a new
// image closes the one before. The window stays open until then or until
// the program ends; closing it by hand is allowed.
void showImageWindow(const std::string& title, const cv::Mat& image);

// Closes the window, if one is open; before the application object goes.
void closeImageWindow();

}  // namespace vardel
