#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardel {

// The ribbon as data: the Qt frame builds its widgets from this tree, and
// tests check it without a display. Command ids are unique across the tree,
// so every control that carries a value is found again by its id.

enum class ControlKind {
    Button,
    CheckBox,
    Combo,
    Slider,
    ColourButton,
    Label,
    EditBox,
    Group,      // a row holding a label and a slider (its `children`)
    Separator,  // a vertical rule between control columns of a panel
};

// Which palette list fills a colour button's "Color Map" group.
enum class ColourList { None, ClassColours, BoxColours };

struct RibbonControl {
    ControlKind kind = ControlKind::Button;
    int id = 0;  // 0 for labels, separators and groups
    std::string label;
    int width = 0;  // pixels; 0 leaves the size to the toolkit
    // Sliders.
    int minimum = 0, maximum = 0, position = 0;
    // A spin box beside the slider shows its position and sets it, one
    // step at a time where a drag would skip.
    bool spinBox = false;
    // Combos: the fixed items and the selected index (-1: none).
    std::vector<std::string> items;
    int selected = -1;
    // Colour buttons: initial colour, also the "Automatic" entry (packed
    // 24-bit, red in the low byte), and the list behind "Color Map".
    uint32_t colour = 0;
    ColourList colourList = ColourList::None;
    // Labels whose text spans several lines.
    bool multiLine = false;
    // Edit boxes: a text as wide as the widest the system writes into it.
    std::string widestText;
    std::vector<RibbonControl> children;
};

struct RibbonPanel {
    std::string caption;
    std::vector<RibbonControl> controls;
};

struct RibbonCategory {
    std::string name;
    std::vector<RibbonPanel> panels;
};

struct MenuEntry {
    int id = 0;  // 0: a separator
    std::string label;
};

struct ApplicationMenu {
    std::string toolTip;
    std::string keyTip;
    std::vector<MenuEntry> entries;  // in order, the recent list between them
    std::string recentTitle;
    int recentWidth = 0;
    int recentAfterEntry = 0;  // the recent list follows this many entries
    // Submenu of the panels the window can show or hide (the class list).
    std::string viewTitle;
};

struct StyleMenu {
    std::string toolTip;
    std::string description;
    std::vector<MenuEntry> looks;
};

struct StatusPane {
    int id;
    std::string text;
};

struct RibbonDescription {
    ApplicationMenu applicationMenu;
    std::vector<int> quickAccess;
    StyleMenu styleMenu;
    int aboutId = 0;
    std::string aboutKeyTip;
    std::vector<RibbonCategory> categories;
    std::vector<StatusPane> statusPanes;
};

// Command ids of the shell itself.
constexpr int kAboutCommand = 57664;
constexpr int kCloseCommand = 57602;
constexpr int kExitCommand = 57665;
constexpr int kFirstLookCommand = 215;
constexpr int kLastLookCommand = 218;
constexpr int kDefaultLook = 215;
// Every visual look a stored setting may name; the "Style" menu offers
// 215-218, the others come from settings written elsewhere.
constexpr int kFirstStoredLook = 210;
constexpr int kLastStoredLook = 218;
// Writes the current view to a PNG file (application menu).
constexpr int kSaveViewImageCommand = 32800;

constexpr int kStatusPaneSelection = 120;
constexpr int kStatusPaneInfo = 121;
// The atlas tab's edit box for the rejection distance of "Perform"
// (millimetres; empty: every fiber is labelled).
constexpr int kRejectDistanceEditId = 1307;

// The category whose activation switches the view to four viewports.
constexpr int kAtlasCategoryIndex = 4;

const RibbonDescription& ribbonDescription();

// The control carrying `id` (searched through groups too), or null.
const RibbonControl* findRibbonControl(int id);

}  // namespace vardel
