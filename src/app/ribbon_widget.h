#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/command_table.h"

class QAbstractButton;
class QActionGroup;
class QComboBox;
class QLineEdit;
class QMenu;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace vardel {

class ColourButton;

// The ribbon built from ribbonDescription(): an application button with its
// menu, the quick-access buttons, one tab per category with its panels, and
// the "Style" menu and About button at the right of the tab row. Every
// control that carries a value is found again by its command id; every
// control that issues a command passes its id to the command sink.
class RibbonWidget : public QWidget {
public:
    using CommandSink = std::function<void(int id)>;
    // What a slider's position means (its tool tip and the tip shown while
    // it is dragged); nothing keeps the plain position.
    using SliderText = std::function<std::optional<std::string>(int id)>;

    explicit RibbonWidget(QWidget* parent = nullptr);

    void setCommandSink(CommandSink sink) { sink_ = std::move(sink); }
    void setSliderText(SliderText text) { sliderText_ = std::move(text); }

    QTabWidget* tabs() const { return tabs_; }

    QAbstractButton* button(int id) const;  // buttons and check boxes
    QComboBox* combo(int id) const;
    QSlider* slider(int id) const;
    ColourButton* colourButton(int id) const;
    QLineEdit* editBox(int id) const;
    // The spin box beside a slider that has one (the linkage level).
    QSpinBox* spinBox(int id) const;
    // Moves a slider, and its spin box, without issuing its command.
    void setSliderPosition(int id, int position);
    // "Recent Documents" in the application menu, and the list of the
    // quick-access Open's arrow; the frame fills both.
    QMenu* recentMenu() const { return recentMenu_; }
    QMenu* quickRecentMenu() const { return quickRecentMenu_; }
    // The "View" submenu of the application menu, where the frame lists the
    // panels it can show.
    QMenu* viewMenu() const { return viewMenu_; }

    // Sets a control's check mark (and label) from its update handler.
    void applyUpdate(int id, const CommandUpdate& update);
    // Check mark of the chosen look in the "Style" menu.
    void setLookChecked(int lookId);
    // Greys every ribbon control whose command id has no route, as the
    // framework does for a command without a handler: a feature that is not
    // there cannot be clicked.
    void disableUnroutedControls();
    // Tool tips of the sliders from their current values.
    void refreshSliderTips();

private:
    void buildTopRow(QWidget* row);
    QWidget* buildPanel(const struct RibbonPanel& panel);
    QWidget* buildControl(const struct RibbonControl& control, QWidget* parent);
    void issue(int id);
    void sliderValueChanged(int id);
    QString sliderTip(int id) const;

    CommandSink sink_;
    SliderText sliderText_;
    QMenu* viewMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* quickRecentMenu_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QActionGroup* looks_ = nullptr;
    std::map<int, QAbstractButton*> buttons_;
    std::map<int, QComboBox*> combos_;
    std::map<int, QSlider*> sliders_;
    std::map<int, ColourButton*> colourButtons_;
    std::map<int, QLineEdit*> editBoxes_;
    std::map<int, QSpinBox*> spinBoxes_;
};

}  // namespace vardel
