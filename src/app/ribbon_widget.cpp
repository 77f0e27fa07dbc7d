/*
 * Builds the Qt ribbon from ribbonDescription(). This covers a top row with the File menu and
 * quick-access buttons, one tab of framed panels per category, and a corner holding the Style menu
 * and About. Every control that carries a command id goes into a map keyed by that id, and
 * button(), combo(), slider() and the other getters look it up there for the frame. User actions
 * leave only through issue(), which passes the id to sink_ when one is set. The frame pushes state
 * back through applyUpdate, setSliderPosition and setLookChecked, and disableUnroutedControls
 * greys out controls that have no command route.
 */
#include "app/ribbon_widget.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/colour_button.h"
#include "app/ribbon_description.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

// Small ribbon controls stand in columns of up to three rows.
constexpr int kRowsPerColumn = 3;
// Used when the description gives a slider width of 0. A slider paired with a spin box shares this
// same width with it.
constexpr int kDefaultSliderWidth = 100;

// Copies the palette's list into a vector for ColourButton. ColourList::None gives an empty map.
std::vector<uint32_t> colourMapOf(ColourList list) {
    const ClassPalette& palette = classPalette();
    switch (list) {
    case ColourList::ClassColours:
        return {palette.classColourList.begin(), palette.classColourList.end()};
    case ColourList::BoxColours:
        return {palette.boxColourList.begin(), palette.boxColourList.end()};
    case ColourList::None: break;
    }
    return {};
}

// Linear scan over updateRoutes(). It decides whether a ribbon button is made checkable.
bool hasUpdateHandler(int id) {
    for (const UpdateRoute& u : updateRoutes())
        if (u.id == id) return true;
    return false;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The prompt of the command's row, as its tool tip; empty for a command
// without a row.
QString promptOf(int id) {
    // findRoute returns null for an id without a row, which gives an empty tip.
    const CommandRoute* route = findRoute(id);
    return route ? QString::fromLatin1(route->text) : QString();
}

// A combo field grows to its longest item up to this width; a longer item
// (the weighted distance definition) would push the ribbon past the window.
constexpr int kMaxComboWidth = 160;

// Wide enough for its longest item, as far as kMaxComboWidth allows: widths
// given in the description are another toolkit's units and would clip the
// texts. A field that cannot show every item whole shows the current one in
// its tool tip, and its drop-down list is as wide as the longest item.
void fitComboToItems(QComboBox* box, int describedWidth, const QString& prompt) {
    // For a moment the box sizes to all of its items so that sizeHint() measures the widest one.
    // It then goes back to the default policy, because the width is fixed below.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const int fitting = box->sizeHint().width();
    box->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // The chosen width is the larger of the described width and the fitted width capped at
    // kMaxComboWidth. With a described width of 60, a fitted width of 90 gives 90 and a fitted
    // width of 300 gives 160.
    box->setFixedWidth(std::max(describedWidth, std::min(fitting, kMaxComboWidth)));
    // After setFixedWidth, width() is the fixed width. A fitted width within it means every item
    // shows whole, so the command prompt serves as the tip.
    if (fitting <= box->width()) {
        box->setToolTip(prompt);
        return;
    }
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // The item's own margins and the list's frame around the text.
    box->view()->setMinimumWidth(widest + 24);
    const auto showCurrent = [box] { box->setToolTip(box->currentText()); };
    // Connecting with `box` as the context ends the connection when the box is destroyed. Calling
    // showCurrent once sets the tip for the starting item.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, showCurrent);
    showCurrent();
}

// Wide enough for `text` without scrolling it.
void fitEditToText(QLineEdit* edit, int describedWidth, const QString& text) {
    // The style option is filled as QLineEdit fills it for its own size hint. This way
    // sizeFromContents adds the same frame that the style draws.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps 2 pixels either side of its text, and the cursor after it.
    const int textWidth = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
    const QSize needed = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                         QSize(textWidth, edit->sizeHint().height()), edit);
    // The described width is a minimum; the measured width wins when it is larger.
    edit->setFixedWidth(std::max(describedWidth, needed.width()));
}

// Ids are stored as strings and compared with QString::number(id).
const char* const kQuickAccessNames[][2] = {
    {"57600", "New"}, {"57601", "Open"}, {"57603", "Save"}, {"57608", "Quick Print"},
    {"57643", "Undo"}, {"57644", "Redo"}};

// An id not in the table falls back to its decimal number.
QString quickAccessName(int id) {
    for (const auto& n : kQuickAccessNames)
        if (QString::number(id) == QLatin1String(n[0])) return QLatin1String(n[1]);
    return QString::number(id);
}

}  // namespace

RibbonWidget::RibbonWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* row = new QWidget(this);
    buildTopRow(row);
    layout->addWidget(row);

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    // Tabs are added in description order, so a category's index in the description is also its
    // tab index.
    for (const RibbonCategory& category : ribbonDescription().categories) {
        auto* page = new QWidget;
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
        pageLayout->setSpacing(2);
        for (const RibbonPanel& panel : category.panels) pageLayout->addWidget(buildPanel(panel));
        // The stretch keeps the panels packed to the left instead of spread across the tab.
        pageLayout->addStretch(1);
        tabs_->addTab(page, qs(category.name));
    }

    // "Style" menu and About at the right end of the tab row.
    const RibbonDescription& d = ribbonDescription();
    auto* corner = new QWidget(tabs_);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 4, 0);
    auto* style = new QToolButton(corner);
    style->setText(QStringLiteral("Style"));
    style->setToolTip(qs(d.styleMenu.toolTip));
    style->setStatusTip(qs(d.styleMenu.description));
    style->setPopupMode(QToolButton::InstantPopup);
    style->setAutoRaise(true);
    auto* styleMenu = new QMenu(style);
    // Because the group is exclusive, checking one look unchecks the others. Each click both
    // checks the action and issues its id.
    looks_ = new QActionGroup(styleMenu);
    looks_->setExclusive(true);
    for (const MenuEntry& look : d.styleMenu.looks) {
        QAction* a = styleMenu->addAction(qs(look.label));
        a->setCheckable(true);
        a->setData(look.id);
        looks_->addAction(a);
        const int id = look.id;
        connect(a, &QAction::triggered, this, [this, id] { issue(id); });
    }
    style->setMenu(styleMenu);
    cornerLayout->addWidget(style);
    auto* about = new QToolButton(corner);
    about->setText(QStringLiteral("&About"));
    about->setToolTip(QStringLiteral("About"));
    about->setAutoRaise(true);
    // aboutId is copied into the lambda, so the handler does not reach back into the description.
    connect(about, &QToolButton::clicked, this, [this, id = d.aboutId] { issue(id); });
    cornerLayout->addWidget(about);
    tabs_->setCornerWidget(corner, Qt::TopRightCorner);

    layout->addWidget(tabs_);
    // The ribbon keeps its height and leaves the vertical space to the view below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RibbonWidget::buildTopRow(QWidget* row) {
    const RibbonDescription& d = ribbonDescription();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(2);

    auto* appButton = new QToolButton(row);
    appButton->setText(QStringLiteral("&File"));
    appButton->setToolTip(qs(d.applicationMenu.toolTip));
    appButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(appButton);
    const auto& entries = d.applicationMenu.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The submenus are inserted before the entry at recentAfterEntry. If that value is not
        // below the entry count, neither submenu is added.
        if (static_cast<int>(i) == d.applicationMenu.recentAfterEntry) {
            // The frame fills it from the settings.
            recentMenu_ = menu->addMenu(qs(d.applicationMenu.recentTitle));
            recentMenu_->setMinimumWidth(d.applicationMenu.recentWidth);
            viewMenu_ = menu->addMenu(qs(d.applicationMenu.viewTitle));
        }
        if (entries[i].id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(qs(entries[i].label));
        connect(a, &QAction::triggered, this, [this, id = entries[i].id] { issue(id); });
    }
    appButton->setMenu(menu);
    layout->addWidget(appButton);

    // Quick-access buttons also go into buttons_, so applyUpdate and disableUnroutedControls reach
    // them as well.
    for (int id : d.quickAccess) {
        auto* b = new QToolButton(row);
        b->setText(quickAccessName(id));
        b->setAutoRaise(true);
        b->setProperty("commandId", id);
        b->setToolTip(promptOf(id));
        connect(b, &QToolButton::clicked, this, [this, id] { issue(id); });
        // The split button issues the command itself, and its arrow opens quickRecentMenu_, which
        // the frame fills.
        if (id == 57601) {
            // Open's arrow lists the recent documents.
            quickRecentMenu_ = new QMenu(b);
            quickRecentMenu_->setMinimumWidth(d.applicationMenu.recentWidth);
            b->setMenu(quickRecentMenu_);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        buttons_[id] = b;
        layout->addWidget(b);
    }
    layout->addStretch(1);
}

// Controls fill each column top to bottom, up to kRowsPerColumn. A separator closes a column that
// has anything in it, takes a column of its own spanning all three rows, and then starts a new
// one. For Basic Tools: Lock goes in column 0, a rule in 1, then None/Single/Brush in 2, a rule in
// 3, then Add/Sub/Class in 4, a rule in 5, then Clear/Show All in 6, a rule in 7, and Hide/Other
// in 8.
QWidget* RibbonWidget::buildPanel(const RibbonPanel& panel) {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(1);

    auto* body = new QWidget(frame);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);

    int column = 0, rowInColumn = 0;
    for (const RibbonControl& control : panel.controls) {
        if (control.kind == ControlKind::Separator) {
            if (rowInColumn > 0) ++column;
            auto* line = new QFrame(body);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, 0, column, kRowsPerColumn, 1);
            ++column;
            rowInColumn = 0;
            continue;
        }
        if (rowInColumn == kRowsPerColumn) {
            ++column;
            rowInColumn = 0;
        }
        grid->addWidget(buildControl(control, body), rowInColumn, column, Qt::AlignLeft | Qt::AlignVCenter);
        ++rowInColumn;
    }
    outer->addWidget(body, 1);

    auto* caption = new QLabel(qs(panel.caption), frame);
    caption->setAlignment(Qt::AlignHCenter);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    caption->setFont(small);
    // A disabled label takes the style's dimmed text colour. It has no widget behaviour to switch
    // off.
    caption->setEnabled(false);  // the dimmed look of a panel caption
    outer->addWidget(caption);
    return frame;
}

QWidget* RibbonWidget::buildControl(const RibbonControl& c, QWidget* parent) {
    const int id = c.id;
    switch (c.kind) {
    case ControlKind::Button: {
        auto* b = new QToolButton(parent);
        b->setText(qs(c.label));
        b->setAutoRaise(true);
        // Buttons whose update handler sets a check mark show it.
        b->setCheckable(hasUpdateHandler(id));
        b->setToolTip(promptOf(id));
        connect(b, &QToolButton::clicked, this, [this, id] { issue(id); });
        buttons_[id] = b;
        return b;
    }
    case ControlKind::CheckBox: {
        auto* b = new QCheckBox(qs(c.label), parent);
        b->setToolTip(promptOf(id));
        connect(b, &QCheckBox::clicked, this, [this, id] { issue(id); });
        buttons_[id] = b;
        return b;
    }
    case ControlKind::Combo: {
        auto* w = new QWidget(parent);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(qs(c.label), w));
        auto* box = new QComboBox(w);
        for (const std::string& item : c.items) box->addItem(qs(item));
        // An index of -1 leaves the box with no current item.
        box->setCurrentIndex(c.selected);
        fitComboToItems(box, c.width, promptOf(id));
        // activated fires only when the user picks an item, even the same one again. Programmatic
        // index changes issue nothing.
        connect(box, &QComboBox::activated, this, [this, id](int) { issue(id); });
        l->addWidget(box);
        combos_[id] = box;
        return w;
    }
    case ControlKind::Slider: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setRange(c.minimum, c.maximum);
        s->setValue(c.position);
        s->setFixedWidth(c.width > 0 ? c.width : kDefaultSliderWidth);
        // valueChanged also fires on programmatic setValue. For that reason setSliderPosition
        // blocks the slider's signals before it moves the slider.
        connect(s, &QSlider::valueChanged, this, [this, id](int) { sliderValueChanged(id); });
        sliders_[id] = s;
        if (!c.spinBox) return s;
        auto* w = new QWidget(parent);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        // The slider is moved into the row widget, so the pair lays out as a single grid cell. The
        // slider stays in sliders_ under the same id.
        s->setParent(w);
        l->addWidget(s);
        auto* spin = new QSpinBox(w);
        spin->setRange(c.minimum, c.maximum);
        spin->setValue(c.position);
        // A typed number counts once it is entered, not digit by digit.
        spin->setKeyboardTracking(false);
        spin->setToolTip(promptOf(id));
        // The slider issues the command; the spin box only moves it.
        connect(spin, &QSpinBox::valueChanged, s, [s](int v) { s->setValue(v); });
        spinBoxes_[id] = spin;
        l->addWidget(spin);
        // The pair takes the room the slider alone had: the spin box reaches
        // every position, so the slider can be shorter.
        if (c.width <= 0) s->setFixedWidth(std::max(kDefaultSliderWidth - spin->sizeHint().width(), 40));
        return w;
    }
    case ControlKind::ColourButton: {
        auto* b = new ColourButton(qs(c.label), c.colour, colourMapOf(c.colourList), parent);
        // The colour's command is issued only when the user chooses a colour.
        b->onChosen([this, id] { issue(id); });
        colourButtons_[id] = b;
        return b;
    }
    // Labels are not registered, so they cannot be looked up or disabled.
    case ControlKind::Label: return new QLabel(qs(c.label), parent);
    case ControlKind::EditBox: {
        // An edit box issues no command of its own; the frame reads it through editBox().
        auto* e = new QLineEdit(parent);
        fitEditToText(e, c.width, qs(c.widestText));
        editBoxes_[id] = e;
        return e;
    }
    case ControlKind::Group: {
        auto* w = new QWidget(parent);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        // Children are built through this same switch, so a group's slider lands in sliders_ just
        // like a top-level one.
        for (const RibbonControl& child : c.children) l->addWidget(buildControl(child, w));
        return w;
    }
    case ControlKind::Separator: break;
    }
    // Separators are handled by buildPanel. This empty widget is used only for a separator inside
    // a group.
    return new QWidget(parent);
}

void RibbonWidget::issue(int id) {
    // If no sink is set, the action is dropped.
    if (sink_) sink_(id);
}

QString RibbonWidget::sliderTip(int id) const {
    // A text from the callback is preferred. Without one, the tip is the raw value, and an unknown
    // id gives an empty tip.
    if (sliderText_)
        if (const std::optional<std::string> text = sliderText_(id)) return qs(*text);
    const QSlider* s = slider(id);
    return s ? QString::number(s->value()) : QString();
}

void RibbonWidget::sliderValueChanged(int id) {
    QSlider* s = slider(id);
    // The spin box is brought in step under a blocker. Otherwise its valueChanged would set the
    // slider again.
    if (QSpinBox* spin = spinBox(id); spin && s) {
        const QSignalBlocker quiet(spin);
        spin->setValue(s->value());
    }
    issue(id);
    if (!s) return;
    // The tip is taken after issue(), so a text callback sees the state the command has just left.
    const QString tip = sliderTip(id);
    s->setToolTip(tip);
    // While dragged, the value follows the handle.
    if (s->isSliderDown() && s->isVisible()) {
        QStyleOptionSlider option;
        option.initFrom(s);
        option.orientation = s->orientation();
        option.minimum = s->minimum();
        option.maximum = s->maximum();
        option.sliderPosition = s->sliderPosition();
        option.sliderValue = s->value();
        // The handle rectangle comes from the slider's own style, and the tip is shown 4 pixels
        // below the handle's bottom-left corner in screen coordinates.
        const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s);
        QToolTip::showText(s->mapToGlobal(handle.bottomLeft() + QPoint(0, 4)), tip, s);
    }
}

void RibbonWidget::refreshSliderTips() {
    // Re-reads every slider's tip, for example after the frame's text callback starts to give
    // different texts.
    for (const auto& [id, s] : sliders_) s->setToolTip(sliderTip(id));
}

template <typename Map>
static auto lookup(const Map& m, int id) -> typename Map::mapped_type {
    const auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

QAbstractButton* RibbonWidget::button(int id) const { return lookup(buttons_, id); }
QComboBox* RibbonWidget::combo(int id) const { return lookup(combos_, id); }
QSlider* RibbonWidget::slider(int id) const { return lookup(sliders_, id); }
ColourButton* RibbonWidget::colourButton(int id) const { return lookup(colourButtons_, id); }
QLineEdit* RibbonWidget::editBox(int id) const { return lookup(editBoxes_, id); }
QSpinBox* RibbonWidget::spinBox(int id) const { return lookup(spinBoxes_, id); }

void RibbonWidget::setSliderPosition(int id, int position) {
    if (QSlider* s = slider(id)) {
        // Blocking signals keeps a position pushed by the frame from issuing the command back to
        // the frame.
        const QSignalBlocker quiet(s);
        s->setValue(position);
    }
    if (QSpinBox* spin = spinBox(id)) {
        const QSignalBlocker quiet(spin);
        spin->setValue(position);
    }
}

void RibbonWidget::applyUpdate(int id, const CommandUpdate& update) {
    QAbstractButton* b = button(id);
    // Only buttons, check boxes and quick-access buttons take updates, and `keep` leaves them as
    // they are.
    if (!b || update.keep) return;
    // setChecked does not emit clicked, so reflecting a state here issues no command. Each value
    // is compared before it is set, which skips redundant repaints and relayouts.
    if (b->isCheckable() && b->isChecked() != update.checked) b->setChecked(update.checked);
    if (update.text && b->text() != qs(*update.text)) b->setText(qs(*update.text));
}

void RibbonWidget::setLookChecked(int lookId) {
    // The actions are set one by one. An id that matches no look leaves all of them unchecked.
    for (QAction* a : looks_->actions()) a->setChecked(a->data().toInt() == lookId);
}

// Each map entry is checked against the full route table, and the spin box shares its slider's id.
// Controls are only ever disabled here, never enabled again.
void RibbonWidget::disableUnroutedControls() {
    const auto routed = [](int id) {
        for (const CommandRoute& r : commandRoutes())
            if (r.id == id) return true;
        return false;
    };
    const auto apply = [&](const auto& controls) {
        for (const auto& [id, widget] : controls)
            if (!routed(id)) widget->setEnabled(false);
    };
    apply(buttons_);
    apply(combos_);
    apply(sliders_);
    apply(colourButtons_);
    apply(editBoxes_);
    apply(spinBoxes_);
}

}  // namespace vardel
