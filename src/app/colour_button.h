#pragma once

#include <QToolButton>
#include <cstdint>
#include <functional>
#include <vector>

namespace vardel {

// A ribbon colour button: its menu offers "Automatic" (a fixed colour), a
// "Color Map" of preset colours and "More Colors..." for a free choice.
// Colours are packed 24-bit values, red in the low byte.
class ColourButton : public QToolButton {
public:
    ColourButton(const QString& label, uint32_t automatic, const std::vector<uint32_t>& colourMap,
                 QWidget* parent = nullptr);

    uint32_t colour() const { return colour_; }
    // Sets the colour without issuing the command.
    void setColour(uint32_t packed);
    // Called after the user picked a colour.
    void onChosen(std::function<void()> f) { chosen_ = std::move(f); }

private:
    void choose(uint32_t packed);

    uint32_t colour_;
    std::function<void()> chosen_;
};

QColor unpackColour(uint32_t packed);
uint32_t packQColor(const QColor& c);

}  // namespace vardel
