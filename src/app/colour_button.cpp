#include "app/colour_button.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace vardel {

QColor unpackColour(uint32_t packed) {
    return QColor(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                  static_cast<int>((packed >> 16) & 0xFF));
}

uint32_t packQColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

namespace {

QIcon swatch(uint32_t packed, int size) {
    QPixmap p(size, size);
    p.fill(unpackColour(packed));
    return QIcon(p);
}

}  // namespace

ColourButton::ColourButton(const QString& label, uint32_t automatic, const std::vector<uint32_t>& colourMap,
                           QWidget* parent)
    : QToolButton(parent), colour_(automatic) {
    setText(label);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setIcon(swatch(colour_, 14));

    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    QAction* autoAction = menu->addAction(swatch(automatic, 14), QStringLiteral("Automatic"));
    connect(autoAction, &QAction::triggered, this, [this, automatic] { choose(automatic); });

    menu->addSection(QStringLiteral("Color Map"));
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 2, 4, 2);
    constexpr int kColumns = 10;
    for (size_t i = 0; i < colourMap.size(); ++i) {
        const uint32_t c = colourMap[i];
        auto* cell = new QToolButton(grid);
        cell->setAutoRaise(true);
        cell->setIcon(swatch(c, 12));
        cell->setIconSize(QSize(12, 12));
        cell->setToolTip(unpackColour(c).name());
        connect(cell, &QToolButton::clicked, this, [this, menu, c] {
            menu->close();
            choose(c);
        });
        layout->addWidget(cell, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
    }
    auto* gridAction = new QWidgetAction(menu);
    gridAction->setDefaultWidget(grid);
    menu->addAction(gridAction);

    menu->addSeparator();
    QAction* more = menu->addAction(QStringLiteral("More Colors..."));
    more->setToolTip(QStringLiteral("More Colors"));
    connect(more, &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(unpackColour(colour_), nullptr, QStringLiteral("More Colors"));
        if (c.isValid()) choose(packQColor(c));
    });
    setMenu(menu);
}

void ColourButton::setColour(uint32_t packed) {
    colour_ = packed & 0xFFFFFF;
    setIcon(swatch(colour_, 14));
}

void ColourButton::choose(uint32_t packed) {
    setColour(packed);
    if (chosen_) chosen_();
}

}  // namespace vardel
