/*
 * Builds the top-level window around a ribbon, the fiber view, a hidden class list dock and a
 * status bar. It also funnels every way of acting on the data into the view's Workspace: ribbon
 * ids, keyboard shortcuts, class list rows, the recent list, command-line files and recovered
 * work. Each of these raises `running_` through a `Running` guard while it executes, so
 * recent-file and class-list requests that arrive from nested event loops are dropped. Afterwards
 * `afterCommand` refreshes the ribbon state and the class list. A 250 ms timer repeats the ribbon
 * refresh to catch changes made by pointer gestures.
 */
#include "app/main_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMenu>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/about_dialog.h"
#include "app/app_settings.h"
#include "app/class_list_dock.h"
#include "app/command_table.h"
#include "app/commands/class_list_commands.h"
#include "app/commands/colour_buttons.h"
#include "app/commands/fiber_files_commands.h"
#include "app/commands/new_data_set.h"
#include "app/commands/opened_files_watch.h"
#include "app/commands/recovery_commands.h"
#include "app/commands/save_enabling.h"
#include "app/commands/selection_commands.h"
#include "app/commands/slider_values.h"
#include "app/commands/undo_commands.h"
#include "app/commands/unsaved_work_guard.h"
#include "app/commands/view_commands.h"
#include "app/mouse_handoffs.h"
#include "app/open_by_extension.h"
#include "app/png_image_file.h"
#include "app/qt_command_host.h"
#include "app/ribbon_description.h"
#include "app/ribbon_widget.h"
#include "app/vardel_view.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

// Update handlers only read state, so asking them often is harmless; the
// timer catches state that pointer gestures change.
constexpr int kUpdateIntervalMs = 250;

// Counts a command as running for as long as it lives.
class Running {
public:
    // Raises the referenced counter on entry and lowers it on exit, so nested guards stack and the
    // count is the number of guards alive.
    explicit Running(int& count) : count_(count) { ++count_; }
    ~Running() { --count_; }
    Running(const Running&) = delete;
    // Copying is deleted so that no second object can lower the same count twice.
    Running& operator=(const Running&) = delete;

private:
    // Refers to the frame's `running_`, so a guard must not outlive the frame.
    int& count_;
};

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    // Created first because the mouse handoffs and the slider-text callback below capture `*host_`
    // by reference.
    host_ = std::make_unique<QtCommandHost>(*this);

    ribbon_ = new RibbonWidget(this);
    // Ribbon clicks use the same path as shortcuts, which gives them look switching, shell
    // handling and the Shift rule.
    ribbon_->setCommandSink([this](int id) { runCommand(id); });
    setMenuWidget(ribbon_);

    view_ = new CVardelView(this);
    // The pick callback reads `view_` when a gesture happens, not when the handoffs are made.
    view_->mouseHandoffs() = makeMouseHandoffs(
        *host_, [this](const Workspace& ws, int x, int y) { return view_->pickFibers(ws, x, y); });
    setCentralWidget(view_);
    ribbon_->setSliderText(
        [this](int id) { return sliderValueText(id, view_->workspace(), *host_); });

    classList_ = new ClassListDock(this);
    addDockWidget(Qt::RightDockWidgetArea, classList_);
    // The dock starts hidden; its toggle joins the View menu only if the ribbon provides one.
    classList_->hide();
    if (QMenu* viewMenu = ribbon_->viewMenu()) viewMenu->addAction(classList_->toggleViewAction());
    // Row callbacks go through `runListAction`, which drops them while a command runs; Show All
    // instead goes through `runCommand` like its ribbon control.
    classList_->onClassActivated = [this](int id) {
        runListAction([id](Workspace& ws, CommandHost& host) { selectClassFromList(ws, host, id); });
    };
    classList_->onClassShown = [this](int id, bool shown) {
        runListAction([id, shown](Workspace& ws, CommandHost& host) { showClassFromList(ws, host, id, shown); });
    };
    classList_->onClassSolo = [this](int id) {
        runListAction([id](Workspace& ws, CommandHost& host) { showOnlyClassFromList(ws, host, id); });
    };
    classList_->onShowAll = [this] { runCommand(1109); };
    classList_->onClassRenamed = [this](int id, const std::string& name) {
        runListAction([id, name](Workspace& ws, CommandHost& host) { renameClassFromList(ws, host, id, name); });
    };

    for (const StatusPane& pane : ribbonDescription().statusPanes) {
        auto* label = new QLabel(QString::fromStdString(pane.text), this);
        statusBar()->addWidget(label, 1);
        // Keyed by pane id so that `setStatusPane` and `statusPane` can find the label.
        panes_[pane.id] = label;
    }

    ribbon_->disableUnroutedControls();
    // The document holds no data: there is nothing to save or print.
    for (int id : {57603, 57608})
        if (QAbstractButton* b = ribbon_->button(id)) b->setEnabled(false);

    // Undo and redo of the hand-made classes, selection and boxes.
    const std::pair<const char*, int> kUndoKeys[] = {{"Ctrl+Z", kUndoCommand}, {"Ctrl+Shift+Z", kRedoCommand}};
    for (const auto& [keys, id] : kUndoKeys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        // `id = id` copies the value into the lambda, because `kUndoKeys` is a local array that is
        // gone once the constructor returns.
        connect(shortcut, &QShortcut::activated, this, [this, id = id] { runCommand(id); });
    }

    // The standard views of the 3D camera.
    for (const CommandKey& key : viewCommandKeys()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.keys)), this);
        connect(shortcut, &QShortcut::activated, this, [this, id = key.id] { runCommand(id); });
    }
    // Fills both recent menus from the settings before the window is shown.
    refreshRecentFiles();

    connect(ribbon_->tabs(), &QTabWidget::currentChanged, this, [this](int index) { onCategoryChanged(index); });

    applyLook(applicationLook());
    setWindowTitle(frameTitleSetting());
    resize(1280, 960);

    updateTimer_ = new QTimer(this);
    connect(updateTimer_, &QTimer::timeout, this, [this] { refreshCommandUpdates(); });
    updateTimer_->start(kUpdateIntervalMs);
    // The first refresh runs at once so that the controls are right before the timer's first tick.
    refreshCommandUpdates();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::setStatusPane(int paneId, const QString& text) {
    const auto it = panes_.find(paneId);
    // An unknown pane id is ignored, and `statusPane` returns an empty string for one.
    if (it != panes_.end()) it->second->setText(text);
}

QString CMainFrame::statusPane(int paneId) const {
    const auto it = panes_.find(paneId);
    return it == panes_.end() ? QString() : it->second->text();
}

void CMainFrame::runCommand(int id) {
    // Look commands are stored and applied without touching the Workspace, so they skip the guard
    // and `afterCommand`.
    if (id >= kFirstLookCommand && id <= kLastLookCommand) {
        setApplicationLook(id);
        applyLook(id);
        return;
    }
    switch (id) {
    // Shell commands also return early, without a guard and without `afterCommand`.
    case kAboutCommand: showAboutBox(this); return;
    case kCloseCommand:
    case kExitCommand: close(); return;
    case kSaveViewImageCommand: saveViewImageDialog(); return;
    default: break;
    }
    // Shift on an Open of fibers adds them to the loaded set.
    constexpr int kOpenDti = 1001, kOpenAny = 57601;
    // The modifier is read when the command runs, so a held Shift turns either Open into an append
    // of fibers.
    if ((id == kOpenDti || id == kOpenAny) && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        id = kAppendFibersCommand;
    // Declared outside the guard's scope so its list of opened files can still be read after the
    // counter drops.
    OpenedFilesWatch watch(*host_);
    {
        const Running running(running_);
        if (id == kNewCommand)
            onNewDataSet(view_->workspace(), *host_);
        else
            issueCommand(id, view_->workspace(), watch);
    }
    // Only commands that open a document add to the recent list.
    if (opensDocument(id)) rememberOpenedFiles(watch.openedFiles());
    // Picking starts with Lock: the hint of Single and Brush follows it.
    constexpr int kLock = 1101;
    // The hint goes to the info pane only when it is non-empty, leaving the pane as it was
    // otherwise.
    if (id == kLock)
        if (const std::string hint = selectionModeHint(view_->workspace()); !hint.empty())
            host_->setStatusPane(kStatusPaneInfo, hint);
    afterCommand();
}

void CMainFrame::rememberOpenedFiles(const std::vector<std::string>& paths) {
    // An empty list returns without rebuilding the menus.
    if (paths.empty()) return;
    for (const std::string& p : paths) addRecentFile(QFile::decodeName(p.c_str()));
    refreshRecentFiles();
}

void CMainFrame::refreshRecentFiles() {
    const QStringList files = recentFiles();
    for (QMenu* menu : {ribbon_->recentMenu(), ribbon_->quickRecentMenu()}) {
        if (!menu) continue;
        menu->clear();
        for (int k = 0; k < files.size(); ++k) {
            // Numbered as the framework numbers its list; the tip holds the path.
            const QString number = k + 1 < 10 ? QStringLiteral("&") + QString::number(k + 1) : QStringLiteral("1&0");
            QAction* a = menu->addAction(number + QLatin1Char(' ') + QFileInfo(files[k]).fileName());
            a->setToolTip(files[k]);
            a->setData(files[k]);
            // The path is copied into the lambda because `files` is local to this call.
            connect(a, &QAction::triggered, this, [this, path = files[k]] { openRecentFile(path); });
        }
        menu->setToolTipsVisible(true);
        // Set after the rebuild, so an empty list leaves both menus cleared and disabled.
        menu->setEnabled(!files.isEmpty());
    }
}

void CMainFrame::openRecentFile(const QString& path) {
    // Dropped while a command runs, since the menu stays usable inside nested event loops.
    if (running_ > 0) return;
    if (!QFileInfo::exists(path)) {
        removeRecentFile(path);
        refreshRecentFiles();
        host_->messageBox("The file " + path.toStdString() + " no longer exists; it was taken off the recent list.",
                          "Warning!");
        return;
    }
    // Opened by its ending as a command-line file is, so a success is put on the recent list
    // again.
    openFilesFromCommandLine({path});
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    bool close = false;
    {
        const Running running(running_);
        // Asking about unsaved classes happens under the guard, because its dialogs let other
        // events in.
        close = settleUnsavedWork(view_->workspace(), *host_);
    }
    // Runs even when closing is cancelled, since a save may have changed the state.
    afterCommand();
    if (close)
        event->accept();
    else
        event->ignore();
}

void CMainFrame::afterCommand() {
    refreshCommandUpdates();
    classList_->refresh(view_->workspace().leftSet);
}

void CMainFrame::openFilesFromCommandLine(const QStringList& paths) {
    std::vector<std::string> files;
    for (const QString& p : paths) files.push_back(QFile::encodeName(p).toStdString());
    std::vector<std::string> unread;
    OpenedFilesWatch watch(*host_);
    {
        const Running running(running_);
        unread = openFilesByCommand(files, view_->workspace(), watch);
    }
    // Error boxes are shown only after the guard is released.
    for (const std::string& file : unread) host_->messageBox("No command opens the file " + file, "Error!");
    // When the watch reports a refusal, nothing is remembered; otherwise every path not in
    // `unread` is. For example, a.trk, b.xyz and c.trk remember a.trk and c.trk.
    if (!watch.refused()) {
        std::vector<std::string> opened;
        for (const std::string& f : files)
            if (std::find(unread.begin(), unread.end(), f) == unread.end()) opened.push_back(f);
        rememberOpenedFiles(opened);
    }
    view_->update();
    afterCommand();
}

void CMainFrame::runListAction(const std::function<void(Workspace&, CommandHost&)>& action) {
    // One action is one undo step; a request that arrives during another command is dropped, not
    // queued.
    if (running_ > 0) return;
    {
        const Running running(running_);
        action(view_->workspace(), *host_);
    }
    view_->update();
    afterCommand();
}

void CMainFrame::openFromCommandLine(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    bool opened = false;
    OpenedFilesWatch watch(*host_);
    {
        const Running running(running_);
        opened = openFileByCommand(file, view_->workspace(), watch);
    }
    if (!opened) host_->messageBox("No command opens the file " + path.toStdString(), "Error!");
    // Remembered only when some command reads the file and the watch reports no refusal.
    if (opened && !watch.refused()) rememberOpenedFiles({file});
    view_->update();
    afterCommand();
}

bool CMainFrame::offerRecoveredWork(const RecoveryRecord& record) {
    bool restored = false;
    {
        const Running running(running_);
        // Qualified to reach the free function, which this member's name would otherwise hide.
        restored = vardel::offerRecoveredWork(record, view_->workspace(), *host_);
    }
    view_->update();
    afterCommand();
    return restored;
}

void CMainFrame::refreshCommandUpdates() {
    const Workspace& ws = view_->workspace();
    // Only reads the Workspace, which lets the timer call it at any time. After the routed update
    // handlers, it sets New, the save buttons that have a route, the colour buttons and the slider
    // tips.
    for (const UpdateRoute& u : updateRoutes()) ribbon_->applyUpdate(u.id, u.handler(ws));
    if (QAbstractButton* b = ribbon_->button(kNewCommand)) b->setEnabled(newDataSetEnabled(ws));
    for (int id : saveCommandIds())
        if (QAbstractButton* b = ribbon_->button(id); b && findRoute(id)) b->setEnabled(saveCommandEnabled(id, ws));
    showColourButtons(ws, *host_);
    ribbon_->refreshSliderTips();
}

void CMainFrame::onCategoryChanged(int index) {
    // The atlas tab shows the left and the right data set side by side.
    view_->workspace().fourViewLayout = index == kAtlasCategoryIndex ? 1 : 0;
    // Relayout comes before the repaint so that the viewports have their new sizes first.
    view_->relayout();
    view_->update();
    refreshCommandUpdates();
}

namespace {

// Disabled controls show their text faded toward the window colour, so a
// command that cannot run looks it in every look.
QColor faded(const QColor& text, const QColor& window) {
    constexpr float kKeep = 0.4f;  // share of the enabled text colour
    // For example, black text on a window red of 0xdb (about 0.859) gives 0.4 × 0 + 0.6 × 0.859 ≈
    // 0.515.
    return QColor::fromRgbF(kKeep * text.redF() + (1 - kKeep) * window.redF(),
                            kKeep * text.greenF() + (1 - kKeep) * window.greenF(),
                            kKeep * text.blueF() + (1 - kKeep) * window.blueF());
}

}  // namespace

void CMainFrame::applyLook(int look) {
    // Fusion is set for every look; if it cannot be created, the current style stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    ribbon_->setLookChecked(look);
    // Looks 210-214 (stored by other versions; not in the "Style" menu) keep
    // the style's own palette.
    if (look < kFirstLookCommand) {
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    // The Office themes become four palettes of the Fusion style.
    QColor window, base, text, highlight;
    // Every look from `kFirstLookCommand` up other than 216 to 218 falls to the default palette.
    switch (look) {
    case 216:  // black
        window = QColor(0x3c, 0x3c, 0x3c); base = QColor(0x2a, 0x2a, 0x2a);
        text = QColor(0xf0, 0xf0, 0xf0); highlight = QColor(0xe8, 0x9a, 0x2c);
        break;
    case 217:  // silver
        window = QColor(0xe6, 0xe8, 0xeb); base = Qt::white; text = Qt::black; highlight = QColor(0x8c, 0x9b, 0xb0);
        break;
    case 218:  // aqua
        window = QColor(0xd8, 0xe6, 0xee); base = Qt::white; text = Qt::black; highlight = QColor(0x4a, 0x9b, 0xb8);
        break;
    default:  // blue
        window = QColor(0xdb, 0xe6, 0xf4); base = Qt::white; text = Qt::black; highlight = QColor(0x3d, 0x7b, 0xcc);
        break;
    }
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setColor above set all three groups; the disabled one gets its own.
    const QColor dim = faded(text, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, dim);
    // A disabled field takes the window colour, so it merges into its background.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, faded(highlight, window));
    QApplication::setPalette(p);
}

// Captures the GL framebuffer of the view as it currently stands; the result reports any write
// failure.
Outcome CMainFrame::saveViewImage(const QString& path) { return writePngImage(view_->grabFramebuffer(), path); }

void CMainFrame::saveViewImageDialog() {
    QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save View as PNG"), QString(),
                                                QStringLiteral("PNG Images (*.png)"));
    if (path.isEmpty()) return;
    // The test ignores case, so "scan.PNG" is kept as it is and "scan" becomes "scan.png".
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    // A failed write is reported in a box; success is silent.
    if (const Outcome saved = saveViewImage(path); !saved.ok()) host_->messageBox(saved.message, "Error!");
}

}  // namespace vardel
