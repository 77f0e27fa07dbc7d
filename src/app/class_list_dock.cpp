#include "app/class_list_dock.h"

#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <QTableWidget>

#include "data/fiber_set.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

enum Column { ClassColumn, FibersColumn, LengthColumn, FaColumn, ColumnCount };

QIcon swatch(int classId) {
    const Rgb c = classColour(classId);
    QPixmap p(14, 14);
    p.fill(QColor::fromRgbF(c[0], c[1], c[2]));
    return QIcon(p);
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

ClassListDock::ClassListDock(QWidget* parent) : QDockWidget(QStringLiteral("Class List"), parent) {
    setObjectName(QStringLiteral("classList"));
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Class"), QStringLiteral("Fibers"), QStringLiteral("Mean length"), QStringLiteral("Mean FA")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(table_);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (onClassActivated && row >= 0 && row < static_cast<int>(shown_.size()))
            onClassActivated(shown_[static_cast<size_t>(row)].id);
    });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && lastSet_) refresh(*lastSet_);
    });
}

void ClassListDock::refresh(const FiberSet& set) {
    lastSet_ = &set;
    if (!isVisible()) return;
    std::vector<ClassSummary> rows = summariseClasses(set);
    if (filled_ && rows == shown_) return;
    fill(std::move(rows));
}

void ClassListDock::fill(std::vector<ClassSummary> rows) {
    shown_ = std::move(rows);
    filled_ = true;
    table_->setRowCount(static_cast<int>(shown_.size()));
    for (int r = 0; r < static_cast<int>(shown_.size()); ++r) {
        const ClassSummary& s = shown_[static_cast<size_t>(r)];
        QTableWidgetItem* id = cell(QString::number(s.id));
        id->setIcon(swatch(s.id));
        table_->setItem(r, ClassColumn, id);
        table_->setItem(r, FibersColumn, cell(QString::number(s.fiberCount)));
        const bool empty = s.fiberCount == 0;
        table_->setItem(r, LengthColumn, cell(empty ? QString() : QString::number(s.meanLength, 'f', 2)));
        table_->setItem(r, FaColumn, cell(empty ? QString() : QString::number(s.meanFA, 'f', 3)));
    }
    // Every column in view beside the scroll bar.
    table_->resizeColumnsToContents();
    const int frame = 2 * table_->frameWidth();
    table_->setMinimumWidth(table_->horizontalHeader()->length() + table_->verticalScrollBar()->sizeHint().width() +
                            frame);
}

}  // namespace vardel
