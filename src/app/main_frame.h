#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/outcome.h"

class QCloseEvent;
class QLabel;
class QTimer;

namespace vardel {

struct RecoveryRecord;
struct Workspace;
class CommandHost;
class CVardelView;
class ClassListDock;
class QtCommandHost;
class RibbonWidget;

// The top-level window: the ribbon, the view as its client and a status bar
// with panes 120 and 121. Ribbon commands go through the routing table to
// the view's Workspace; the frame itself handles only the shell's commands
// and the switch between the two layouts when the ribbon tab changes.
class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    RibbonWidget& ribbon() { return *ribbon_; }
    CVardelView& view() { return *view_; }
    QtCommandHost& host() { return *host_; }
    ClassListDock& classList() { return *classList_; }

    void setStatusPane(int paneId, const QString& text);
    QString statusPane(int paneId) const;

    // Runs one command as if its control had issued it.
    void runCommand(int id);
    // Opens a file given on the command line through its open command.
    void openFromCommandLine(const QString& path);
    // Opens the files of the command line in order; fiber files that follow
    // one another are opened together, a class per file (openFilesByCommand).
    void openFilesFromCommandLine(const QStringList& paths);
    // Offers the classes a crashed session left (see offerRecoveredWork in
    // app/commands/recovery_commands.h) and shows the outcome; returns
    // whether they were restored.
    bool offerRecoveredWork(const RecoveryRecord& record);
    // Check marks, the 1251 label and the slider tips from the Workspace.
    void refreshCommandUpdates();
    // Writes what the view shows to a PNG file, put in place whole.
    Outcome saveViewImage(const QString& path);
    // Whether a command or an opened file is being run (its progress or
    // dialogs let other events in meanwhile).
    bool runningCommand() const { return running_ > 0; }

protected:
    // Closing the window (its close button, "Close", "Exit") asks first
    // whether unsaved classes are to be saved; Cancel keeps the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void onCategoryChanged(int index);
    void applyLook(int look);
    void saveViewImageDialog();
    // What a command or an opened file may have changed beyond the view.
    void afterCommand();
    // Puts files the user opened on the recent list.
    void rememberOpenedFiles(const std::vector<std::string>& paths);
    // "Recent Documents" and the quick-access Open's list from the settings.
    void refreshRecentFiles();
    // Opens a file of the recent list; one that is gone is taken off it.
    void openRecentFile(const QString& path);
    // Runs a class list row's action (one undo step) as a command.
    void runListAction(const std::function<void(Workspace&, CommandHost&)>& action);

    RibbonWidget* ribbon_ = nullptr;
    CVardelView* view_ = nullptr;
    ClassListDock* classList_ = nullptr;
    std::unique_ptr<QtCommandHost> host_;
    std::map<int, QLabel*> panes_;
    QTimer* updateTimer_ = nullptr;
    int running_ = 0;
};

}  // namespace vardel
