#pragma once

#include <QDockWidget>
#include <functional>
#include <vector>

#include "selection/class_summary.h"

class QTableWidget;

namespace vardel {

struct FiberSet;

// The class list: a dock panel with one row per class of the left set
// (colour swatch, id, fiber count, mean length, mean FA). It only shows what
// summariseClasses() reads from the set.
class ClassListDock : public QDockWidget {
public:
    explicit ClassListDock(QWidget* parent = nullptr);

    // Rebuilds the rows when the classes changed since the last call; does
    // nothing while the panel is hidden (it refreshes when shown).
    void refresh(const FiberSet& set);

    QTableWidget* table() const { return table_; }
    const std::vector<ClassSummary>& shown() const { return shown_; }

    // A double-clicked row hands its class id here. Nothing takes it yet:
    // selecting a class's fibers belongs to the selection.
    std::function<void(int classId)> onClassActivated;

private:
    void fill(std::vector<ClassSummary> rows);

    QTableWidget* table_ = nullptr;
    std::vector<ClassSummary> shown_;
    bool filled_ = false;
    const FiberSet* lastSet_ = nullptr;
};

}  // namespace vardel
