/*
 * Builds the ribbon layout once, as a constant tree of categories, panels and controls, and finds
 * controls in it by command id. Each small factory fills one RibbonControl and sets only the
 * fields its kind reads; the derived factories start from button() or slider() and overwrite the
 * kind. build() puts together the application menu, quick-access ids, style menu, tabs and status
 * panes. ribbonDescription() keeps the result in a function-local static, so every caller shares
 * one tree. findRibbonControl walks every panel and, through findIn, the children of groups.
 */
#include "app/ribbon_description.h"

#include <utility>

namespace vardel {
namespace {

// Red goes in the low byte, green in the next and blue in bits 16–23, as RibbonControl::colour
// expects. For example, packRgb(255, 255, 0) is 0x00FFFF. Each component must lie in 0–255,
// because a larger one would run into the next byte.
constexpr uint32_t packRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// This is the base for checkBox, combo and colourButton. Width stays 0, so the widget side picks
// the size.
RibbonControl button(int id, std::string label) {
    RibbonControl c;
    c.kind = ControlKind::Button;
    c.id = id;
    c.label = std::move(label);
    return c;
}

RibbonControl checkBox(int id, std::string label) {
    RibbonControl c = button(id, std::move(label));
    c.kind = ControlKind::CheckBox;
    return c;
}

// `selected` is worked out before `items` is moved from, since a moved-from vector may be empty. A
// combo given no items, such as "Box ID:" or the region list, starts with no selection (-1). Any
// other combo starts on its first item.
RibbonControl combo(int id, std::string label, int width, std::vector<std::string> items) {
    RibbonControl c = button(id, std::move(label));
    c.kind = ControlKind::Combo;
    c.width = width;
    c.selected = items.empty() ? -1 : 0;
    c.items = std::move(items);
    return c;
}

// A width of 0 lets the ribbon widget use its default slider width.
RibbonControl slider(int id, int width, int minimum, int maximum, int position) {
    RibbonControl c;
    c.kind = ControlKind::Slider;
    c.id = id;
    c.width = width;
    c.minimum = minimum;
    c.maximum = maximum;
    c.position = position;
    return c;
}

// The spin box shares the slider's id, range and starting position.
RibbonControl sliderWithSpinBox(int id, int width, int minimum, int maximum, int position) {
    RibbonControl c = slider(id, width, minimum, maximum, position);
    c.spinBox = true;
    return c;
}

RibbonControl colourButton(int id, std::string label, uint32_t colour, ColourList list) {
    RibbonControl c = button(id, std::move(label));
    c.kind = ControlKind::ColourButton;
    c.colour = colour;
    c.colourList = list;
    return c;
}

// A label keeps id 0, so findRibbonControl never returns it.
RibbonControl label(std::string text, bool multiLine = false) {
    RibbonControl c;
    c.kind = ControlKind::Label;
    c.label = std::move(text);
    c.multiLine = multiLine;
    return c;
}

RibbonControl editBox(int id, int width, std::string widestText) {
    RibbonControl c;
    c.kind = ControlKind::EditBox;
    c.id = id;
    c.width = width;
    c.widestText = std::move(widestText);
    return c;
}

// The children stay findable by id, because findIn descends into `children`.
RibbonControl group(std::vector<RibbonControl> children) {
    RibbonControl c;
    c.kind = ControlKind::Group;
    c.children = std::move(children);
    return c;
}

RibbonControl separator() {
    RibbonControl c;
    c.kind = ControlKind::Separator;
    return c;
}

RibbonDescription build() {
    RibbonDescription d;

    d.applicationMenu.toolTip = "File";
    d.applicationMenu.keyTip = std::string("f");
    // An entry with id 0 becomes a menu separator.
    d.applicationMenu.entries = {{kCloseCommand, "&Close"},
                                 {kSaveViewImageCommand, "Save View as &PNG..."},
                                 {0, ""},
                                 {kExitCommand, "E&xit"}};
    d.applicationMenu.recentTitle = "Recent Documents";
    d.applicationMenu.recentWidth = 300;
    // The widget inserts the recent list and the View submenu just before the entry at this index.
    // With 2 they come after Close and "Save View as PNG" and before the separator and Exit.
    d.applicationMenu.recentAfterEntry = 2;
    d.applicationMenu.viewTitle = "View";

    // The widget labels these through its own name table. An id missing from that table shows as
    // its number.
    d.quickAccess = {57600, 57601, 57603, 57608, 57643, 57644};

    d.styleMenu.toolTip = "Modify Visual Style";
    d.styleMenu.description = "Choose one of the Office 2007 themes";
    // These ids span kFirstLookCommand to kLastLookCommand in the header.
    d.styleMenu.looks = {{215, "Office 2007 (Blue Style)"},
                         {216, "Office 2007 (Black Style)"},
                         {217, "Office 2007 (Silver Style)"},
                         {218, "Office 2007 (Aqua Style)"}};
    d.aboutId = kAboutCommand;
    d.aboutKeyTip = std::string("a");

    // Packed, red is 0x0000FF and yellow is 0x00FFFF.
    const uint32_t red = packRgb(255, 0, 0);
    const uint32_t yellow = packRgb(255, 255, 0);

    // Category order is tab order, so kAtlasCategoryIndex (4) refers to the fifth entry,
    // "Atlas-based Clustering". Within a panel, the position of each separator decides where the
    // widget starts a new column of up to three controls. The header requires command ids to be
    // unique across the whole tree, because the first match found by id wins.
    d.categories = {
        {"I/O",
         {
             {"Conf File", {button(1011, "Open"), button(1012, "Save")}},
             {"DTI File", {button(1001, "Open"), button(1002, "Save"), button(1009, "Append")}},
             {"Res File", {button(1007, "Open"), button(1008, "Save"), button(1010, "Export Classes")}},
             {"MDS File", {button(1003, "Open"), button(1004, "Save")}},
             {"DM File", {button(1005, "Open"), button(1006, "Save")}},
             {"Volume File", {button(1021, "Open")}},
             {"Region File", {button(1191, "Open"), button(1192, "Save")}},
         }},
        {"Manipulation Tools",
         {
             {"Basic Tools",
              {button(1101, "Lock"), separator(), button(1108, "None"), button(1102, "Single"),
               button(1103, "Brush"), separator(), button(1140, "Add"), button(1141, "Sub"),
               checkBox(1104, "Class"), separator(), button(1105, "Clear"), button(1109, "Show All"),
               separator(), button(1106, "Hide"), button(1107, "Other")}},
             {"Manual Labeling",
              {button(1111, "Create New Class"),
               colourButton(1112, "Class Color", red, ColourList::ClassColours), separator(),
               button(1113, "Clear Class"), button(1114, "Add Lines"), button(1115, "Merge Classes")}},
             {"Three-Box Selection",
              {button(1121, "New Box"), combo(1122, "Box ID:", 40, {}),
               colourButton(1130, "Box Color", yellow, ColourList::BoxColours), separator(),
               button(1131, "Remove Box"), button(1132, "Apply Selection"), slider(1123, 100, 0, 100, 10),
               separator(), label("X Pos: \nY Pos: \nZ Pos: ", true), separator(),
               slider(1124, 100, 0, 200, 100), slider(1125, 100, 0, 200, 100),
               slider(1126, 100, 0, 200, 100)}},
             // The combos go without labels: their items ("1: Include
             // sphere", "Exclude") say what they hold, and the tab has
             // little room left. The region lists are opened and saved on
             // the I/O tab.
             {"Regions",
              {button(1181, "Add Mask"), button(1182, "Add Sphere"), button(1183, "Add Box"),
               button(1184, "Add Cube"), button(1188, "Edit"), button(1189, "Remove"),
               combo(1185, "", 76, {}), combo(1186, "", 70, {"Include", "Exclude", "Ends"}), checkBox(1187, "Show"),
               button(1190, "Apply")}},
         }},
        {"Visualization Tools",
         {
             {"Volume Data",
              {slider(1150, 256, 0, 255, 0), slider(1151, 256, 0, 255, 0), slider(1152, 256, 0, 255, 0),
               button(1180, "Filter Fiber")}},
             {"Magnifier", {checkBox(1240, "DTI"), checkBox(1241, "MDS")}},
             {"Point Size", {combo(1160, "Point Size: ", 60, {"None", "Length", "FA", "Curvature"})}},
             // 1251 has no label of its own: its update handler names it.
             {"Abstraction", {button(1250, "Abstract Lines"), button(1251, "")}},
             {"DTI Presentation", {checkBox(1401, "Lines"), checkBox(1403, "Stream Tubes"), checkBox(1402, "Glyphs")}},
             {"FA Statistics", {button(1501, "FA Statistics"), button(1502, "Profiles")}},
             {"Color Presenation",
              {checkBox(1405, "Orientation"), checkBox(1404, "Classification"), checkBox(1406, "Direction")}},
             // Keys Ctrl+1 ... Ctrl+5 and Ctrl+0 (view_commands.h).
             {"View Presets",
              {button(1410, "Axial"), button(1411, "Sagittal L"), button(1412, "Sagittal R"),
               button(1413, "Coronal A"), button(1414, "Coronal P"), button(1415, "Reset View")}},
         }},
        {"Classification Tools",
         {
             {"Distance Matrix",
              {combo(1202, "Distance Definition:", 60,
                     {"Mean", "WEIGHTED: Mean + alpha * FA + beta * Curvature", "MIN", "MAX"}),
               button(1201, "Compute Distance Matrix"), separator(),
               group({label("Alpha: "), slider(1203, 0, 0, 20, 0)}),
               group({label(" Beta: "), slider(1204, 0, 0, 20, 0)})}},
             {"3D Space Classification",
              {button(1226, "Semi Supervised"), label("Distance matrix and"), label("user labels needed!"),
               separator(), button(1227, "Single-Linkage"), label("Single-Linkage Level"),
               sliderWithSpinBox(1222, 0, 0, 200, 0)}},
             {"2D Space Classification",
              {combo(1211, "Classify Methods:", 77, {"KMeans", "Mean Shift"}), button(1212, "Perform"),
               separator(), slider(1213, 0, 0, 50, 10), editBox(1215, 140, "Mean-Shift: r=0.000000")}},
             {"Low-dimensional Embedding", {button(1230, "Create MDS")}},
             {"Representatives", {button(1232, "Representatives...")}},
         }},
        {"Atlas-based Clustering",
         {
             {"Atlas-based Clustering",
              {button(1301, "LOCK"), button(1302, "Load Right Data Set"), button(1304, "Load Right Result"),
               button(1305, "Remove Right Data Set"), button(1303, "Perform"),
               group({label("Reject beyond (mm):"), editBox(kRejectDistanceEditId, 50, "000.0")})}},
             {"Adjust Right Data Set",
              {button(1311, "Show"), button(1321, "Flip Along X"), button(1322, "Flip Along Y"),
               button(1323, "Flip Along Z"), separator(), button(1331, "Enlarge Along X"),
               button(1332, "Enlarge Along Y"), button(1333, "Enlarge Along Z"),
               button(1334, "Reduce Along X"), button(1335, "Reduce Along Y"),
               button(1336, "Reduce Along Z"), separator(), button(1340, "Transfer +X"),
               button(1341, "Transfer +Y"), button(1342, "Transfer +Z"), button(1343, "Transfer -X"),
               button(1344, "Transfer -Y"), button(1345, "Transfer -Z"), separator(),
               button(1346, "Auto Align")}},
         }},
    };

    // These pane ids are the header's kStatusPaneSelection and kStatusPaneInfo constants.
    d.statusPanes = {{kStatusPaneSelection, "Pane 1"}, {kStatusPaneInfo, "Pane 2"}};
    return d;
}

// The search is depth-first and checks each control's own id before its children, returning the
// first match. For example, id 1203 is found inside the "Alpha" group on the Classification tab.
const RibbonControl* findIn(const std::vector<RibbonControl>& controls, int id) {
    for (const RibbonControl& c : controls) {
        if (c.id == id) return &c;
        if (const RibbonControl* inner = findIn(c.children, id)) return inner;
    }
    return nullptr;
}

}  // namespace

// The tree is built on the first call, and C++ guarantees that static initialisation runs once
// even across threads. The returned reference stays valid for the rest of the program.
const RibbonDescription& ribbonDescription() {
    static const RibbonDescription description = build();
    return description;
}

const RibbonControl* findRibbonControl(int id) {
    // Labels, separators and groups all carry id 0. Without this check, a search for 0 would
    // return whichever of them came first.
    if (id == 0) return nullptr;
    for (const RibbonCategory& category : ribbonDescription().categories)
        for (const RibbonPanel& panel : category.panels)
            if (const RibbonControl* c = findIn(panel.controls, id)) return c;
    return nullptr;
}

}  // namespace vardel
