/*
 * Checks the ribbon description the application's ribbon is built from. describe turns one control
 * into a line of text, recursing into groups, and flatten prefixes each line with its category
 * name and panel caption, so the whole ribbon is compared row by row with kExpectedRibbon in its
 * exact order. Another test walks every control, group children included, to check that non-zero
 * ids are unique and that findRibbonControl returns the very control held in the description. The
 * last test checks the application menu, quick access ids, style menu, about entry and status
 * panes.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/ribbon_description.h"

namespace vardel {
namespace {

// Writes v in lowercase hexadecimal, padded with zeros to six digits, so 255 gives 0000ff; width
// only pads, so a value longer than six digits is written in full.
std::string hex6(uint32_t v) {
    std::ostringstream out;
    out << std::hex;
    out.width(6);
    out.fill('0');
    out << v;
    return out.str();
}

// One line per control, so the expected ribbon reads like its description.
std::string describe(const RibbonControl& c) {
    std::ostringstream out;
    // Each kind prints a fixed word and only the fields that kind uses; a kind with no case here
    // leaves the stream empty, giving an empty string.
    switch (c.kind) {
    // Labels sit in quotes so an empty label still shows, as button 1251's '' does.
    case ControlKind::Button: out << "Button " << c.id << " '" << c.label << "'"; break;
    case ControlKind::CheckBox: out << "Check " << c.id << " '" << c.label << "'"; break;
    case ControlKind::Combo: {
        out << "Combo " << c.id << " '" << c.label << "' w" << c.width << " [";
        // The separator goes before every item but the first, so items None and Length read
        // [None|Length], and a combo with no items reads [].
        for (size_t i = 0; i < c.items.size(); ++i) out << (i ? "|" : "") << c.items[i];
        // selected prints as a plain number, so a combo with nothing selected reads sel-1.
        out << "] sel" << c.selected;
        break;
    }
    case ControlKind::Slider:
        // Sliders show width, range and position, as w100 0-100 @10; a width of 0 prints as w0.
        out << "Slider " << c.id << " w" << c.width << " " << c.minimum << "-" << c.maximum << " @" << c.position;
        break;
    case ControlKind::ColourButton:
        out << "Colour " << c.id << " '" << c.label << "' #" << hex6(c.colour)
            << (c.colourList == ColourList::ClassColours ? " class" : c.colourList == ColourList::BoxColours ? " box" : " none");
        break;
    // Multi-line labels keep their newlines inside the row, as the box-position label does.
    case ControlKind::Label: out << (c.multiLine ? "Lines '" : "Label '") << c.label << "'"; break;
    // Edit boxes show their width and widestText in quotes, as w50 '000.0'.
    case ControlKind::EditBox: out << "Edit " << c.id << " w" << c.width << " '" << c.widestText << "'"; break;
    // Separators print only --, with no id.
    case ControlKind::Separator: out << "--"; break;
    case ControlKind::Group: {
        out << "Group{";
        // Children are described by the same function and joined with ' + ', so a whole group
        // reads on one row, as Group{Label 'Alpha: ' + Slider 1203 w0 0-20 @0}.
        for (size_t i = 0; i < c.children.size(); ++i) out << (i ? " + " : "") << describe(c.children[i]);
        out << "}";
        break;
    }
    }
    return out.str();
}

std::vector<std::string> flatten(const RibbonDescription& d) {
    // Only top-level controls get rows, group children appearing inside their group's row; rows
    // follow categories, then panels, then controls in description order.
    std::vector<std::string> rows;
    for (const RibbonCategory& cat : d.categories)
        for (const RibbonPanel& panel : cat.panels)
            for (const RibbonControl& c : panel.controls)
                rows.push_back(cat.name + " / " + panel.caption + ": " + describe(c));
    return rows;
}

// Packed colours: red in the low byte, so red is 0000ff and yellow 00ffff.
const std::vector<std::string> kExpectedRibbon = {
    "I/O / Conf File: Button 1011 'Open'",
    "I/O / Conf File: Button 1012 'Save'",
    "I/O / DTI File: Button 1001 'Open'",
    "I/O / DTI File: Button 1002 'Save'",
    "I/O / DTI File: Button 1009 'Append'",
    "I/O / Res File: Button 1007 'Open'",
    "I/O / Res File: Button 1008 'Save'",
    "I/O / Res File: Button 1010 'Export Classes'",
    "I/O / MDS File: Button 1003 'Open'",
    "I/O / MDS File: Button 1004 'Save'",
    "I/O / DM File: Button 1005 'Open'",
    "I/O / DM File: Button 1006 'Save'",
    "I/O / Volume File: Button 1021 'Open'",
    "I/O / Region File: Button 1191 'Open'",
    "I/O / Region File: Button 1192 'Save'",
    "Manipulation Tools / Basic Tools: Button 1101 'Lock'",
    "Manipulation Tools / Basic Tools: --",
    "Manipulation Tools / Basic Tools: Button 1108 'None'",
    "Manipulation Tools / Basic Tools: Button 1102 'Single'",
    "Manipulation Tools / Basic Tools: Button 1103 'Brush'",
    "Manipulation Tools / Basic Tools: --",
    "Manipulation Tools / Basic Tools: Button 1140 'Add'",
    "Manipulation Tools / Basic Tools: Button 1141 'Sub'",
    "Manipulation Tools / Basic Tools: Check 1104 'Class'",
    "Manipulation Tools / Basic Tools: --",
    "Manipulation Tools / Basic Tools: Button 1105 'Clear'",
    "Manipulation Tools / Basic Tools: Button 1109 'Show All'",
    "Manipulation Tools / Basic Tools: --",
    "Manipulation Tools / Basic Tools: Button 1106 'Hide'",
    "Manipulation Tools / Basic Tools: Button 1107 'Other'",
    "Manipulation Tools / Manual Labeling: Button 1111 'Create New Class'",
    "Manipulation Tools / Manual Labeling: Colour 1112 'Class Color' #0000ff class",
    "Manipulation Tools / Manual Labeling: --",
    "Manipulation Tools / Manual Labeling: Button 1113 'Clear Class'",
    "Manipulation Tools / Manual Labeling: Button 1114 'Add Lines'",
    "Manipulation Tools / Manual Labeling: Button 1115 'Merge Classes'",
    "Manipulation Tools / Three-Box Selection: Button 1121 'New Box'",
    "Manipulation Tools / Three-Box Selection: Combo 1122 'Box ID:' w40 [] sel-1",
    "Manipulation Tools / Three-Box Selection: Colour 1130 'Box Color' #00ffff box",
    "Manipulation Tools / Three-Box Selection: --",
    "Manipulation Tools / Three-Box Selection: Button 1131 'Remove Box'",
    "Manipulation Tools / Three-Box Selection: Button 1132 'Apply Selection'",
    "Manipulation Tools / Three-Box Selection: Slider 1123 w100 0-100 @10",
    "Manipulation Tools / Three-Box Selection: --",
    "Manipulation Tools / Three-Box Selection: Lines 'X Pos: \nY Pos: \nZ Pos: '",
    "Manipulation Tools / Three-Box Selection: --",
    "Manipulation Tools / Three-Box Selection: Slider 1124 w100 0-200 @100",
    "Manipulation Tools / Three-Box Selection: Slider 1125 w100 0-200 @100",
    "Manipulation Tools / Three-Box Selection: Slider 1126 w100 0-200 @100",
    "Manipulation Tools / Regions: Button 1181 'Add Mask'",
    "Manipulation Tools / Regions: Button 1182 'Add Sphere'",
    "Manipulation Tools / Regions: Button 1183 'Add Box'",
    "Manipulation Tools / Regions: Button 1184 'Add Cube'",
    "Manipulation Tools / Regions: Button 1188 'Edit'",
    "Manipulation Tools / Regions: Button 1189 'Remove'",
    "Manipulation Tools / Regions: Combo 1185 '' w76 [] sel-1",
    "Manipulation Tools / Regions: Combo 1186 '' w70 [Include|Exclude|Ends] sel0",
    "Manipulation Tools / Regions: Check 1187 'Show'",
    "Manipulation Tools / Regions: Button 1190 'Apply'",
    "Visualization Tools / Volume Data: Slider 1150 w256 0-255 @0",
    "Visualization Tools / Volume Data: Slider 1151 w256 0-255 @0",
    "Visualization Tools / Volume Data: Slider 1152 w256 0-255 @0",
    "Visualization Tools / Volume Data: Button 1180 'Filter Fiber'",
    "Visualization Tools / Magnifier: Check 1240 'DTI'",
    "Visualization Tools / Magnifier: Check 1241 'MDS'",
    "Visualization Tools / Point Size: Combo 1160 'Point Size: ' w60 [None|Length|FA|Curvature] sel0",
    "Visualization Tools / Abstraction: Button 1250 'Abstract Lines'",
    "Visualization Tools / Abstraction: Button 1251 ''",
    "Visualization Tools / DTI Presentation: Check 1401 'Lines'",
    "Visualization Tools / DTI Presentation: Check 1403 'Stream Tubes'",
    "Visualization Tools / DTI Presentation: Check 1402 'Glyphs'",
    "Visualization Tools / FA Statistics: Button 1501 'FA Statistics'",
    "Visualization Tools / FA Statistics: Button 1502 'Profiles'",
    "Visualization Tools / Color Presenation: Check 1405 'Orientation'",
    "Visualization Tools / Color Presenation: Check 1404 'Classification'",
    "Visualization Tools / Color Presenation: Check 1406 'Direction'",
    "Visualization Tools / View Presets: Button 1410 'Axial'",
    "Visualization Tools / View Presets: Button 1411 'Sagittal L'",
    "Visualization Tools / View Presets: Button 1412 'Sagittal R'",
    "Visualization Tools / View Presets: Button 1413 'Coronal A'",
    "Visualization Tools / View Presets: Button 1414 'Coronal P'",
    "Visualization Tools / View Presets: Button 1415 'Reset View'",
    "Classification Tools / Distance Matrix: Combo 1202 'Distance Definition:' w60 "
    "[Mean|WEIGHTED: Mean + alpha * FA + beta * Curvature|MIN|MAX] sel0",
    "Classification Tools / Distance Matrix: Button 1201 'Compute Distance Matrix'",
    "Classification Tools / Distance Matrix: --",
    "Classification Tools / Distance Matrix: Group{Label 'Alpha: ' + Slider 1203 w0 0-20 @0}",
    "Classification Tools / Distance Matrix: Group{Label ' Beta: ' + Slider 1204 w0 0-20 @0}",
    "Classification Tools / 3D Space Classification: Button 1226 'Semi Supervised'",
    "Classification Tools / 3D Space Classification: Label 'Distance matrix and'",
    "Classification Tools / 3D Space Classification: Label 'user labels needed!'",
    "Classification Tools / 3D Space Classification: --",
    "Classification Tools / 3D Space Classification: Button 1227 'Single-Linkage'",
    "Classification Tools / 3D Space Classification: Label 'Single-Linkage Level'",
    "Classification Tools / 3D Space Classification: Slider 1222 w0 0-200 @0",
    "Classification Tools / 2D Space Classification: Combo 1211 'Classify Methods:' w77 [KMeans|Mean Shift] sel0",
    "Classification Tools / 2D Space Classification: Button 1212 'Perform'",
    "Classification Tools / 2D Space Classification: --",
    "Classification Tools / 2D Space Classification: Slider 1213 w0 0-50 @10",
    "Classification Tools / 2D Space Classification: Edit 1215 w140 'Mean-Shift: r=0.000000'",
    "Classification Tools / Low-dimensional Embedding: Button 1230 'Create MDS'",
    "Classification Tools / Representatives: Button 1232 'Representatives...'",
    "Atlas-based Clustering / Atlas-based Clustering: Button 1301 'LOCK'",
    "Atlas-based Clustering / Atlas-based Clustering: Button 1302 'Load Right Data Set'",
    "Atlas-based Clustering / Atlas-based Clustering: Button 1304 'Load Right Result'",
    "Atlas-based Clustering / Atlas-based Clustering: Button 1305 'Remove Right Data Set'",
    "Atlas-based Clustering / Atlas-based Clustering: Button 1303 'Perform'",
    "Atlas-based Clustering / Atlas-based Clustering: Group{Label 'Reject beyond (mm):' + Edit 1307 w50 '000.0'}",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1311 'Show'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1321 'Flip Along X'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1322 'Flip Along Y'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1323 'Flip Along Z'",
    "Atlas-based Clustering / Adjust Right Data Set: --",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1331 'Enlarge Along X'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1332 'Enlarge Along Y'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1333 'Enlarge Along Z'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1334 'Reduce Along X'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1335 'Reduce Along Y'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1336 'Reduce Along Z'",
    "Atlas-based Clustering / Adjust Right Data Set: --",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1340 'Transfer +X'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1341 'Transfer +Y'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1342 'Transfer +Z'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1343 'Transfer -X'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1344 'Transfer -Y'",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1345 'Transfer -Z'",
    "Atlas-based Clustering / Adjust Right Data Set: --",
    "Atlas-based Clustering / Adjust Right Data Set: Button 1346 'Auto Align'",
};

TEST(RibbonDescription, CategoriesPanelsAndControlsInOrder) {
    const RibbonDescription& d = ribbonDescription();
    std::vector<std::string> names;
    for (const auto& c : d.categories) names.push_back(c.name);
    // Category order is checked by name on its own, so a wrong order shows plainly before the
    // row-by-row comparison.
    EXPECT_EQ(names, (std::vector<std::string>{"I/O", "Manipulation Tools", "Visualization Tools",
                                               "Classification Tools", "Atlas-based Clustering"}));
    // kAtlasCategoryIndex must point at the last category, Atlas-based Clustering.
    EXPECT_EQ(d.categories[kAtlasCategoryIndex].name, "Atlas-based Clustering");

    const std::vector<std::string> rows = flatten(d);
    // The sizes are asserted first so the loop can index both vectors; each mismatch reports its
    // row number.
    ASSERT_EQ(rows.size(), kExpectedRibbon.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kExpectedRibbon[i]) << "row " << i;
}

TEST(RibbonDescription, EveryValueControlIsFoundByItsUniqueId) {
    std::set<int> seen;
    // An explicit stack walks the controls depth first, so controls inside groups are checked too.
    std::vector<const RibbonControl*> stack;
    for (const auto& cat : ribbonDescription().categories)
        for (const auto& panel : cat.panels)
            for (const auto& c : panel.controls) stack.push_back(&c);
    while (!stack.empty()) {
        const RibbonControl* c = stack.back();
        stack.pop_back();
        // Children are pushed before the id check, so a group with id 0 still has its children
        // visited.
        for (const auto& child : c->children) stack.push_back(&child);
        // Id 0 marks controls that issue nothing, such as labels and separators, whose rows show
        // no id; they are not looked up.
        if (c->id == 0) continue;
        // insert returns false for an id already seen, which reports the duplicate.
        EXPECT_TRUE(seen.insert(c->id).second) << "duplicate id " << c->id;
        // The lookup must return the address of this very control in the description, not an equal
        // one elsewhere.
        EXPECT_EQ(findRibbonControl(c->id), c) << c->id;
    }
    // Inside a button group too.
    const RibbonControl* beta = findRibbonControl(1204);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->kind, ControlKind::Slider);
    EXPECT_EQ(beta->maximum, 20);
    // Ids the view handles but no control issues (1402, the glyphs, has its
    // "Glyphs" check box).
    for (int id : {0, 1170, 1214, 1220, 1221, 1223, 1224, 1225, 1231})
        EXPECT_EQ(findRibbonControl(id), nullptr) << id;
}

TEST(RibbonDescription, MenusQuickAccessAndStatusPanes) {
    const RibbonDescription& d = ribbonDescription();
    EXPECT_EQ(d.applicationMenu.toolTip, "File");
    EXPECT_EQ(d.applicationMenu.keyTip, "f");
    ASSERT_FALSE(d.applicationMenu.entries.empty());
    // The menu's first entry is Close and its last Exit, both labels keeping their & mnemonic
    // markers.
    EXPECT_EQ(d.applicationMenu.entries.front().id, kCloseCommand);
    EXPECT_EQ(d.applicationMenu.entries.front().label, "&Close");
    EXPECT_EQ(d.applicationMenu.entries.back().id, kExitCommand);
    EXPECT_EQ(d.applicationMenu.entries.back().label, "E&xit");
    EXPECT_EQ(d.applicationMenu.recentTitle, "Recent Documents");
    // The recent documents list has its own title and a width of 300.
    EXPECT_EQ(d.applicationMenu.recentWidth, 300);

    // The quick access bar lists exactly these command ids, in this order.
    EXPECT_EQ(d.quickAccess, (std::vector<int>{57600, 57601, 57603, 57608, 57643, 57644}));

    EXPECT_EQ(d.styleMenu.toolTip, "Modify Visual Style");
    EXPECT_EQ(d.styleMenu.description, "Choose one of the Office 2007 themes");
    std::vector<int> looks;
    for (const auto& e : d.styleMenu.looks) looks.push_back(e.id);
    // The style menu offers four looks, checked by id in order.
    EXPECT_EQ(looks, (std::vector<int>{215, 216, 217, 218}));
    EXPECT_EQ(d.aboutId, 57664);
    EXPECT_EQ(d.aboutKeyTip, "a");

    // Exactly two status panes, each with its id and starting text.
    ASSERT_EQ(d.statusPanes.size(), 2u);
    EXPECT_EQ(d.statusPanes[0].id, 120);
    EXPECT_EQ(d.statusPanes[0].text, "Pane 1");
    EXPECT_EQ(d.statusPanes[1].id, 121);
    EXPECT_EQ(d.statusPanes[1].text, "Pane 2");
}

}  // namespace
}  // namespace vardel
