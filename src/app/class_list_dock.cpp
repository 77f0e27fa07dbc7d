#include "app/class_list_dock.h"

#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTableWidget>

#include "data/fiber_set.h"
#include "selection/class_names.h"

namespace vardel {
namespace {

QIcon swatch(const Rgb& c) {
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

Qt::CheckState shownState(const ClassSummary& s) {
    if (s.visibleCount == 0 && s.fiberCount > 0) return Qt::Unchecked;
    return s.visibleCount < s.fiberCount ? Qt::PartiallyChecked : Qt::Checked;
}

}  // namespace

ClassListDock::ClassListDock(QWidget* parent) : QDockWidget(QStringLiteral("Class List"), parent) {
    setObjectName(QStringLiteral("classList"));
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Class"), QStringLiteral("Name"), QStringLiteral("Fibers"),
                                       QStringLiteral("Mean length"), QStringLiteral("Mean FA")});
    table_->verticalHeader()->hide();
    // A double-click selects the class; names are edited with F2 or a
    // click on the selected name.
    table_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    setWidget(table_);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const int id = idOf(row);
        if (row >= 0 && row < static_cast<int>(rows_.size()) && onClassActivated)
            later([this, id] { onClassActivated(id); });
    });
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { itemChanged(item); });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = table_->rowAt(at.y());
        if (QMenu* m = rowMenu(row)) m->popup(table_->viewport()->mapToGlobal(at));
    });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && lastSet_) refresh(*lastSet_);
    });
}

int ClassListDock::idOf(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].summary.id : -1;
}

void ClassListDock::later(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

QMenu* ClassListDock::rowMenu(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    const int id = idOf(row);
    delete menu_;
    menu_ = new QMenu(this);
    menu_->addAction(QStringLiteral("Select"), this, [this, id] {
        if (onClassActivated) onClassActivated(id);
    });
    menu_->addAction(QStringLiteral("Show Only This Class"), this, [this, id] {
        if (onClassSolo) onClassSolo(id);
    });
    menu_->addAction(QStringLiteral("Show All Classes"), this, [this] {
        if (onShowAll) onShowAll();
    });
    if (id >= 0)
        menu_->addAction(QStringLiteral("Rename"), this, [this, row] { table_->editItem(table_->item(row, NameColumn)); });
    return menu_;
}

void ClassListDock::refresh(const FiberSet& set) {
    lastSet_ = &set;
    if (!isVisible()) return;
    std::vector<Row> rows;
    for (const ClassSummary& s : summariseClasses(set)) rows.push_back({s, className(set, s.id), classColour(s.id)});
    if (const ClassSummary none = summariseUnclassified(set); none.fiberCount > 0)
        rows.push_back({none, "Unclassified", classColour(-1)});
    if (filled_ && rows == rows_) return;
    fill(std::move(rows));
}

void ClassListDock::itemChanged(QTableWidgetItem* item) {
    if (filling_) return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const Row& shown = rows_[static_cast<size_t>(row)];
    const int id = shown.summary.id;
    if (item->column() == ShownColumn) {
        // A click on a partly shown class shows it whole.
        const bool checked = item->checkState() != Qt::Unchecked;
        if (item->checkState() != shownState(shown.summary) && onClassShown)
            later([this, id, checked] { onClassShown(id, checked); });
    } else if (item->column() == NameColumn && id >= 0) {
        const std::string name = item->text().toStdString();
        if (name != shown.name && onClassRenamed) later([this, id, name] { onClassRenamed(id, name); });
    }
}

void ClassListDock::fill(std::vector<Row> rows) {
    rows_ = std::move(rows);
    filled_ = true;
    filling_ = true;
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const Row& row = rows_[static_cast<size_t>(r)];
        const ClassSummary& s = row.summary;
        QTableWidgetItem* id = cell(s.id >= 0 ? QString::number(s.id) : QStringLiteral("-"));
        id->setIcon(swatch(row.colour));
        id->setFlags(id->flags() | Qt::ItemIsUserCheckable);
        id->setCheckState(shownState(s));
        id->setToolTip(QStringLiteral("Shown"));
        table_->setItem(r, ShownColumn, id);
        auto* name = new QTableWidgetItem(QString::fromStdString(row.name));
        name->setFlags(s.id >= 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(r, NameColumn, name);
        table_->setItem(r, FibersColumn, cell(QString::number(s.fiberCount)));
        const bool empty = s.fiberCount == 0;
        table_->setItem(r, LengthColumn, cell(empty ? QString() : QString::number(s.meanLength, 'f', 2)));
        table_->setItem(r, FaColumn, cell(empty ? QString() : QString::number(s.meanFA, 'f', 3)));
    }
    filling_ = false;
    // Every column in view beside the scroll bar.
    table_->resizeColumnsToContents();
    const int frame = 2 * table_->frameWidth();
    table_->setMinimumWidth(table_->horizontalHeader()->length() + table_->verticalScrollBar()->sizeHint().width() +
                            frame);
}

}  // namespace vardel
