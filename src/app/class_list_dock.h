#pragma once

#include <QDockWidget>
#include <functional>
#include <string>
#include <vector>

#include "selection/class_palette.h"
#include "selection/class_summary.h"

class QMenu;
class QTableWidget;
class QTableWidgetItem;

namespace vardel {

struct FiberSet;

// The class list: a dock panel with one row per class of the left set and
// one for the fibers without a class (when there are any). A row shows
// whether the class is drawn (a check box that shows or hides it), its
// colour swatch and id, its name (edited in place: F2, or a click on the
// selected name), its fiber count, mean length and mean FA. A double-click
// selects the class's fibers; the row's context menu also shows the class
// alone ("solo"). The list only shows the set; what the rows do goes to the
// handlers below, which the frame runs as commands.
class ClassListDock : public QDockWidget {
public:
    enum Column { ShownColumn, NameColumn, FibersColumn, LengthColumn, FaColumn, ColumnCount };

    // What one row shows; the list is rebuilt when any of it changes.
    struct Row {
        ClassSummary summary;  // id -1: the fibers without a class
        std::string name;
        Rgb colour{};
        bool operator==(const Row&) const = default;
    };

    explicit ClassListDock(QWidget* parent = nullptr);

    // Rebuilds the rows when anything they show changed since the last
    // call (counts, names, colours, visibility); does nothing while the
    // panel is hidden (it refreshes when shown).
    void refresh(const FiberSet& set);

    QTableWidget* table() const { return table_; }
    const std::vector<Row>& rows() const { return rows_; }
    // The context menu of row `row`: "Select", "Show Only This Class",
    // "Show All Classes" and, for a class, "Rename".
    QMenu* rowMenu(int row);

    // The handlers of the rows' actions, with the row's class id (-1 for
    // the fibers without a class). They run after the table's own signal
    // has returned, so a handler may refresh the list.
    std::function<void(int classId)> onClassActivated;
    std::function<void(int classId, bool shown)> onClassShown;
    std::function<void(int classId)> onClassSolo;
    std::function<void()> onShowAll;
    std::function<void(int classId, const std::string& name)> onClassRenamed;

private:
    void fill(std::vector<Row> rows);
    void itemChanged(QTableWidgetItem* item);
    int idOf(int row) const;
    void later(std::function<void()> call);

    QTableWidget* table_ = nullptr;
    QMenu* menu_ = nullptr;
    std::vector<Row> rows_;
    bool filled_ = false;
    bool filling_ = false;
    const FiberSet* lastSet_ = nullptr;
};

}  // namespace vardel
