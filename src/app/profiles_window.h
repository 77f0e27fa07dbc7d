#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "analysis/tract_profile.h"

class QPushButton;

namespace vardel {

// The plot of a set of profiles: per profile a translucent band of one SD
// around the mean and the mean as a line, in the class colours, over axes
// with ticks and their values, with a legend of the class names.
class ProfilePlot final : public QWidget {
public:
    explicit ProfilePlot(const TractProfiles& profiles, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TractProfiles& profiles_;
};

// The "Profiles" window: the plot and an "Export CSV" button that saves the
// profiles through the CSV writer.
class ProfilesWindow final : public QWidget {
public:
    explicit ProfilesWindow(TractProfiles profiles, QWidget* parent = nullptr);

    const TractProfiles& profiles() const { return profiles_; }
    QPushButton* exportButton() const { return export_; }

    // Asks for the CSV file's path; empty when cancelled. A save dialog
    // unless replaced (tests answer it themselves).
    std::function<QString()> choosePath;

private:
    void exportCsv();

    TractProfiles profiles_;
    ProfilePlot* plot_ = nullptr;
    QPushButton* export_ = nullptr;
};

// Shows `profiles` in the one "Profiles" window, a window of its own owned
// by `owner` (it goes with it); the window shown before is closed.
ProfilesWindow* showProfilesWindow(const TractProfiles& profiles, QWidget* owner);

}  // namespace vardel
