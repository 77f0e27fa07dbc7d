/*
 * Shows a set of tract profiles in a window of its own. ProfilePlot paints bands, mean lines, axes
 * and a legend. ProfilesWindow holds the profiles and lays the plot above a summary line and an
 * export button that writes them as CSV. The plot keeps only a reference to the window's copy of
 * the profiles and is the window's child, so both go together. showProfilesWindow keeps one such
 * window at a time among those it opens, deleting the previous one through a guarded pointer
 * before showing the new one.
 */
#include "app/profiles_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "analysis/tract_profile_chart.h"
#include "app/csv_export.h"
#include "io/tract_profile_file.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

// The window last opened by showProfilesWindow. QPointer turns null once that window is deleted,
// for instance when it is closed with WA_DeleteOnClose.
QPointer<ProfilesWindow> gWindow;

// Takes the class colour from the palette as floating-point RGB. Alpha 64 gives the translucent SD
// bands, and the default 255 gives the mean lines and legend.
QColor profileColour(const TractProfile& p, int alpha = 255) {
    const Rgb c = classColour(p.classId);
    QColor colour = QColor::fromRgbF(c[0], c[1], c[2]);
    colour.setAlpha(alpha);
    return colour;
}

// Legend entry: the profile's name followed by its fiber count in brackets, e.g. "name (120)".
QString legendText(const TractProfile& p) {
    return QString::fromStdString(p.name) + QStringLiteral(" (%1)").arg(p.fibers);
}

// Summary line under the plot, e.g. "3 profiles of 100 nodes; values: <scalar>". The note about
// fiber nodes left out is added only when there were any.
QString summary(const TractProfiles& profiles) {
    QString s = QStringLiteral("%1 profiles of %2 nodes; values: %3")
                    .arg(profiles.profiles.size())
                    .arg(profiles.nodes)
                    .arg(QString::fromStdString(profiles.scalar));
    if (profiles.missingValues > 0)
        s += QStringLiteral("; %1 fiber nodes outside the image left out").arg(profiles.missingValues);
    return s;
}

}  // namespace

// Keeps a reference, not a copy, so the profiles passed in must outlive the plot, as the owning
// window's member does.
ProfilePlot::ProfilePlot(const TractProfiles& profiles, QWidget* parent) : QWidget(parent), profiles_(profiles) {
    setMinimumSize(480, 300);
}

QSize ProfilePlot::sizeHint() const { return {900, 520}; }

void ProfilePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const QColor axisColour(200, 200, 200), gridColour(60, 60, 60);

    // Both axes take their value ranges and tick positions from the chart helpers, and tickText
    // labels each tick for its own axis.
    const ChartAxis across = profileNodeAxis(profiles_);
    const ChartAxis up = profileValueAxis(profiles_);
    int tickWidth = 0;
    for (double t : up.ticks)
        tickWidth = std::max(tickWidth, metrics.horizontalAdvance(QString::fromStdString(tickText(up, t))));
    int legendWidth = 0;
    for (const TractProfile& p : profiles_.profiles)
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(legendText(p)));
    // The legend column is the widest entry plus 40 px for the swatch and gaps, but never more
    // than a third of the widget's width.
    legendWidth = std::min(legendWidth + 40, width() / 3);

    // The margins leave room for the tick labels on the left and for 2.5 text lines above (title,
    // scalar name) and below (tick values, axis name).
    const double left = 16 + tickWidth + 8, top = 2.5 * metrics.height() + 10;
    const double right = width() - legendWidth - 16, bottom = height() - 2.5 * metrics.height() - 10;
    // When the widget is too small for a plot area, only the black background is painted.
    if (right <= left + 10 || bottom <= top + 10) return;
    // Linear maps from data to pixels, with y flipped because screen y grows downward. With left
    // 100, right 500 and nodes 0 to 100, node 25 lands at x 200, and the value up.low sits on the
    // bottom edge.
    const auto xOf = [&](double node) { return left + (node - across.low) / (across.high - across.low) * (right - left); };
    const auto yOf = [&](double v) { return bottom - (v - up.low) / (up.high - up.low) * (bottom - top); };

    // Grid and ticks with their values.
    painter.setPen(QPen(gridColour, 1));
    for (double t : up.ticks) painter.drawLine(QPointF(left, yOf(t)), QPointF(right, yOf(t)));
    painter.setPen(QPen(axisColour, 1));
    for (double t : up.ticks) {
        const double y = yOf(t);
        painter.drawLine(QPointF(left - 5, y), QPointF(left, y));
        const QString s = QString::fromStdString(tickText(up, t));
        painter.drawText(QPointF(left - 8 - metrics.horizontalAdvance(s), y + metrics.ascent() / 2.0 - 1), s);
    }
    for (double t : across.ticks) {
        const double x = xOf(t);
        painter.drawLine(QPointF(x, bottom), QPointF(x, bottom + 5));
        const QString s = QString::fromStdString(tickText(across, t));
        painter.drawText(QPointF(x - metrics.horizontalAdvance(s) / 2.0, bottom + 6 + metrics.ascent()), s);
    }

    // Bands under every mean line.
    painter.setPen(Qt::NoPen);
    for (const TractProfile& p : profiles_.profiles) {
        QPainterPath band;
        // profileRuns gives inclusive [first, last] node ranges. Each run becomes its own closed
        // subpath, so nothing is filled between runs.
        for (const auto& [first, last] : profileRuns(p)) {
            // A non-finite SD counts as zero, so the band narrows to the mean line there instead
            // of breaking the path.
            const auto sdAt = [&](size_t k) { return std::isfinite(p.sd[k]) ? static_cast<double>(p.sd[k]) : 0.0; };
            band.moveTo(xOf(static_cast<double>(first)), yOf(p.mean[first] + sdAt(first)));
            for (size_t k = first + 1; k <= last; ++k) band.lineTo(xOf(static_cast<double>(k)), yOf(p.mean[k] + sdAt(k)));
            // Goes back from last to first along mean minus SD. k starts at last + 1 and is
            // decremented in the test, so the unsigned counter never drops below first.
            for (size_t k = last + 1; k-- > first;) band.lineTo(xOf(static_cast<double>(k)), yOf(p.mean[k] - sdAt(k)));
            band.closeSubpath();
        }
        painter.fillPath(band, profileColour(p, 64));
    }
    for (const TractProfile& p : profiles_.profiles) {
        painter.setPen(QPen(profileColour(p), 2));
        for (const auto& [first, last] : profileRuns(p)) {
            // A run of one node has no line, so it is marked by a filled dot of radius 3. The
            // brush is then reset so the later paths stay unfilled.
            if (first == last) {
                painter.setBrush(profileColour(p));
                painter.drawEllipse(QPointF(xOf(static_cast<double>(first)), yOf(p.mean[first])), 3, 3);
                painter.setBrush(Qt::NoBrush);
                continue;
            }
            QPainterPath line;
            line.moveTo(xOf(static_cast<double>(first)), yOf(p.mean[first]));
            for (size_t k = first + 1; k <= last; ++k) line.lineTo(xOf(static_cast<double>(k)), yOf(p.mean[k]));
            painter.drawPath(line);
        }
    }

    // Axes, their names and the title.
    painter.setPen(QPen(axisColour, 1));
    painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    painter.drawLine(QPointF(left, top), QPointF(left, bottom));
    const QString nodeLabel = QStringLiteral("Node");
    painter.drawText(QPointF((left + right - metrics.horizontalAdvance(nodeLabel)) / 2,
                             bottom + 8 + metrics.height() + metrics.ascent()),
                     nodeLabel);
    // The scalar's name labels the value axis, written just above its top end.
    painter.drawText(QPointF(8, top - 10), QString::fromStdString(profiles_.scalar));
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    painter.setFont(titleFont);
    const QString title = QStringLiteral("Tract Profiles");
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(QPointF((left + right - QFontMetrics(titleFont).horizontalAdvance(title)) / 2,
                             QFontMetrics(titleFont).ascent() + 6),
                     title);
    painter.setFont(font());

    // Legend: as many rows as fit, then how many more there are.
    const int row = metrics.height() + 4;
    // How many legend rows fit into the plot's height, never fewer than one.
    const int rows = std::max(1, static_cast<int>((bottom - top) / row));
    const int total = static_cast<int>(profiles_.profiles.size());
    const double legendX = right + 16;
    for (int r = 0; r < total; ++r) {
        const double y = top + r * row;
        // When not every entry fits, the last row tells how many are left. With 10 profiles and 4
        // rows, rows 0 to 2 are drawn and row 3 reads "... 7 more".
        if (r == rows - 1 && total > rows) {
            painter.setPen(axisColour);
            painter.drawText(QPointF(legendX, y + metrics.ascent()), QStringLiteral("... %1 more").arg(total - r));
            break;
        }
        const TractProfile& p = profiles_.profiles[static_cast<size_t>(r)];
        painter.fillRect(QRectF(legendX, y + 2, 12, metrics.height() - 4), profileColour(p));
        painter.setPen(profileColour(p));
        painter.drawText(QPointF(legendX + 18, y + metrics.ascent()), legendText(p));
    }
}

ProfilesWindow::ProfilesWindow(TractProfiles profiles, QWidget* parent)
    : QWidget(parent, Qt::Window), profiles_(std::move(profiles)) {
    setWindowTitle(QStringLiteral("Profiles"));
    choosePath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export Profiles"), QString(),
                                            QStringLiteral("CSV Files (*.csv)"));
    };
    // profiles_ is declared before plot_, so it already holds the moved-in profiles when the plot
    // takes its reference.
    plot_ = new ProfilePlot(profiles_, this);
    export_ = new QPushButton(QStringLiteral("Export CSV"), this);
    connect(export_, &QPushButton::clicked, this, [this] { exportCsv(); });
    auto* bottom = new QHBoxLayout;
    // Stretch 1 gives the summary label all spare width and keeps the button at its own size.
    bottom->addWidget(new QLabel(summary(profiles_), this), 1);
    bottom->addWidget(export_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot_, 1);
    layout->addLayout(bottom);
}

void ProfilesWindow::exportCsv() {
    // exportCsvFile receives the path chooser and a writer that saves this window's own copy of
    // the profiles to the chosen path.
    exportCsvFile(choosePath, [this](const std::string& path) { return writeTractProfileCsv(path, profiles_); });
}

ProfilesWindow* showProfilesWindow(const TractProfiles& profiles, QWidget* owner) {
    // Deleting a null pointer does nothing, so the first call, or a window already closed and
    // deleted, needs no check.
    delete gWindow.data();
    auto* window = new ProfilesWindow(profiles, owner);
    // The window is deleted when the user closes it, which also nulls gWindow.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(window->sizeHint());
    window->show();
    gWindow = window;
    return window;
}

}  // namespace vardel
