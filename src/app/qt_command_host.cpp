/*
 * Carries out the command layer's requests with Qt: message and question boxes, file and folder
 * dialogs, ribbon controls reached through the main frame, result windows, a number form and a
 * progress dialog. Paths cross between Qt and the rest of the program in the file system's
 * encoding. Every confirmed file or folder dialog records its folder for the next one to start in,
 * unless the loaded data gives a folder. Combo changes are made with signals blocked and slider
 * moves go through the ribbon, so a change made here does not run the control's command. Getters
 * return -1, 0, empty or a default state when the id names no control.
 */
#include "app/qt_command_host.h"

#include <algorithm>

#include <QComboBox>
#include <QOpenGLContext>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>

#include "app/app_settings.h"
#include "app/colour_button.h"
#include "app/commands/file_dialog_rules.h"
#include "app/fa_statistics_window.h"
#include "app/main_frame.h"
#include "app/profiles_window.h"
#include "app/ribbon_widget.h"
#include "app/vardel_view.h"
#include "render/gl_setup.h"
#include "workspace/workspace.h"

namespace vardel {

// Each filter becomes "text (pattern)" and the entries are joined by ";;", so {"Images", "*.png"}
// gives "Images (*.png)". An entry's position in this string is its filter's index, which the
// dialogs below rely on to report the chosen filter.
QString dialogFilterString(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) {
        const QString text = QString::fromStdString(f.text);
        const QString pattern = QString::fromStdString(f.pattern);
        if (text.endsWith(QStringLiteral("(") + pattern + QStringLiteral(")")))
            parts << text;
        else
            parts << text + QStringLiteral(" (") + pattern + QStringLiteral(")");
    }
    return parts.join(QStringLiteral(";;"));
}

void QtCommandHost::messageBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

// Save is the default button, so Return saves.
SaveChoice QtCommandHost::askSaveDiscardCancel(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    // Escape and the box's close button keep everything as it is.
    box.setEscapeButton(QMessageBox::Cancel);
    // Any other result, Cancel included, maps to Cancel.
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
    }
}

bool QtCommandHost::askYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and closing the box answer No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

std::optional<std::string> encoded(const QString& path) {
    // A cancelled dialog returns an empty string, which becomes no choice.
    if (path.isEmpty()) return std::nullopt;
    // The readers open files through the C library: hand them the path in
    // the file system's own encoding.
    return QFile::encodeName(path).toStdString();
}

// The next dialog starts where the confirmed one was.
void rememberFolderOf(const QString& path, bool isFolder = false) {
    if (path.isEmpty()) return;
    // For a chosen file its parent folder is kept; for a chosen folder, the folder itself.
    setLastDialogFolder(isFolder ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath());
}

// Records the folder, then encodes the path. An empty (cancelled) path does neither.
std::optional<std::string> chosen(const QString& path) {
    rememberFolderOf(path);
    return encoded(path);
}

}  // namespace

QString QtCommandHost::startFolder() const {
    // Both folders are handed to dialogStartFolder in the file system's encoding, and its answer
    // is decoded back into a QString for Qt.
    const std::string folder = dialogStartFolder(frame_.view().workspace().leftSourcePath,
                                                 QFile::encodeName(lastDialogFolder()).toStdString());
    return QFile::decodeName(folder.c_str());
}

std::optional<std::string> QtCommandHost::openFileDialog(const std::string& title,
                                                         const std::vector<FileFilter>& filters) {
    // An entry for all supported formats is added to the given filters before they reach the
    // dialog.
    return chosen(QFileDialog::getOpenFileName(nullptr, QString::fromStdString(title), startFolder(),
                                               dialogFilterString(withAllSupportedFilter(filters))));
}

std::optional<FileChoice> QtCommandHost::openFileDialogWithFilter(const std::string& title,
                                                                 const std::vector<FileFilter>& filters) {
    // The filters carry a choice (the order of a tensor image's components):
    // no filter is added before them.
    const QString all = dialogFilterString(filters);
    QString selected;
    const auto path = chosen(QFileDialog::getOpenFileName(nullptr, QString::fromStdString(title), startFolder(),
                                                          all, &selected));
    if (!path) return std::nullopt;
    // The chosen filter's index is found by splitting the same string the dialog was given. A
    // filter not found in the list falls back to index 0.
    const int index = static_cast<int>(all.split(QStringLiteral(";;")).indexOf(selected));
    return FileChoice{*path, index < 0 ? 0 : index};
}

std::vector<std::string> QtCommandHost::openFilesDialog(const std::string& title,
                                                       const std::vector<FileFilter>& filters) {
    std::vector<std::string> paths;
    const QStringList files = QFileDialog::getOpenFileNames(nullptr, QString::fromStdString(title), startFolder(),
                                                            dialogFilterString(withAllSupportedFilter(filters)));
    // The first file's folder is remembered. A cancelled dialog gives an empty list and changes
    // nothing.
    if (!files.isEmpty()) rememberFolderOf(files.front());
    for (const QString& file : files) paths.push_back(QFile::encodeName(file).toStdString());
    return paths;
}

// A folder chooser that keeps the filter list, so that the format of the
// files to be written is chosen in the same dialog.
std::optional<FileChoice> QtCommandHost::chooseFolderWithFilter(const std::string& title,
                                                                const std::vector<FileFilter>& filters) {
    QFileDialog dialog(nullptr, QString::fromStdString(title), startFolder());
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog is used rather than the platform's, so the filter list is shown next to the
    // folder choice.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList all = dialogFilterString(filters).split(QStringLiteral(";;"));
    dialog.setNameFilters(all);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Format:"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // As with the open dialog, an unmatched filter falls back to index 0.
    const int index = static_cast<int>(all.indexOf(dialog.selectedNameFilter()));
    // true because the selection is itself the folder to remember.
    rememberFolderOf(dialog.selectedFiles().front(), true);
    return FileChoice{QFile::encodeName(dialog.selectedFiles().front()).toStdString(), index < 0 ? 0 : index};
}

namespace {

// A name typed without an extension gets that of the chosen filter. The
// dialog adds it itself, before it asks whether to replace an existing
// file, so the question is about the file really written; the filter is
// read when the name is confirmed, however it was chosen.
class SaveDialog final : public QFileDialog {
public:
    // names_ holds the dialog's filter strings in the same order as filters_, so one index finds
    // both.
    SaveDialog(const QString& title, const QString& folder, const std::vector<FileFilter>& filters)
        : QFileDialog(nullptr, title, folder), filters_(filters), names_(dialogFilterString(filters).split(QStringLiteral(";;"))) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setNameFilters(names_);
        // Sets the suffix for the filter selected at the start, before the user changes anything.
        followFilter(selectedNameFilter());
        // A native dialog reports the filter as it changes.
        connect(this, &QFileDialog::filterSelected, this, [this](const QString& f) { followFilter(f); });
    }

    void accept() override {
        followFilter(selectedNameFilter());
        QFileDialog::accept();
    }

private:
    void followFilter(const QString& name) {
        // A name that is not found, or an index past filters_, clears the suffix so nothing is
        // appended.
        const auto index = names_.indexOf(name);
        setDefaultSuffix(index >= 0 && index < static_cast<qsizetype>(filters_.size())
                             ? QString::fromStdString(filterExtension(filters_[static_cast<size_t>(index)]))
                             : QString());
    }

    std::vector<FileFilter> filters_;
    QStringList names_;
};

}  // namespace

std::optional<std::string> QtCommandHost::saveFileDialog(const std::string& title,
                                                         const std::vector<FileFilter>& filters) {
    SaveDialog dialog(QString::fromStdString(title), startFolder(), filters);
    // Cancel, or an accept with no selection, gives no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return chosen(dialog.selectedFiles().front());
}

void QtCommandHost::setStatusPane(int paneId, const std::string& text) {
    frame_.setStatusPane(paneId, QString::fromStdString(text));
}

int QtCommandHost::comboIndex(int id) {
    QComboBox* c = frame_.ribbon().combo(id);
    // -1 when the ribbon has no combo with this id.
    return c ? c->currentIndex() : -1;
}

SliderState QtCommandHost::slider(int id) {
    QSlider* s = frame_.ribbon().slider(id);
    // A default SliderState when there is no such slider.
    if (!s) return {};
    return SliderState{s->value(), s->minimum(), s->maximum()};
}

uint32_t QtCommandHost::colourButton(int id) {
    ColourButton* b = frame_.ribbon().colourButton(id);
    // 0 when the id names no colour button.
    return b ? b->colour() : 0;
}

void QtCommandHost::setEditText(int id, const std::string& text) {
    if (QLineEdit* e = frame_.ribbon().editBox(id)) e->setText(QString::fromStdString(text));
}

std::string QtCommandHost::editText(int id) {
    QLineEdit* e = frame_.ribbon().editBox(id);
    return e ? e->text().toStdString() : std::string();
}

void QtCommandHost::addComboItem(int id, const std::string& text, bool select) {
    QComboBox* c = frame_.ribbon().combo(id);
    if (!c) return;
    // Signals are blocked so that filling the combo does not report a selection change and run its
    // command.
    const QSignalBlocker quiet(c);
    c->addItem(QString::fromStdString(text));
    // The new item is the last one, at count() - 1.
    if (select) c->setCurrentIndex(c->count() - 1);
}

void QtCommandHost::showProfiles(const TractProfiles& profiles) { showProfilesWindow(profiles, &frame_); }

void QtCommandHost::showFaStatistics(const cv::Mat& chart, const ClassStatisticsTable& table) {
    showFaStatisticsWindow(chart, table, &frame_);
}

std::optional<std::vector<double>> QtCommandHost::askNumbers(const std::string& title,
                                                             const std::vector<NumberField>& fields) {
    // The spin boxes and the button box are children of the dialog, so they are destroyed with it
    // when it leaves scope.
    QDialog dialog(&frame_);
    dialog.setWindowTitle(QString::fromStdString(title));
    auto* form = new QFormLayout(&dialog);
    std::vector<QDoubleSpinBox*> boxes;
    for (const NumberField& f : fields) {
        auto* box = new QDoubleSpinBox(&dialog);
        // Three decimals. Because the range is set first, the spin box clamps the given value into
        // [minimum, maximum].
        box->setDecimals(3);
        box->setRange(f.minimum, f.maximum);
        box->setValue(f.value);
        box->setMinimumWidth(120);
        form->addRow(QString::fromStdString(f.label), box);
        boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<double> values;
    // Values come back in the order of the fields; Cancel returns nothing.
    for (const QDoubleSpinBox* box : boxes) values.push_back(box->value());
    return values;
}

int QtCommandHost::comboCount(int id) {
    QComboBox* c = frame_.ribbon().combo(id);
    return c ? c->count() : 0;
}

void QtCommandHost::removeComboItem(int id, int index) {
    QComboBox* c = frame_.ribbon().combo(id);
    // An index outside 0..count-1 is ignored.
    if (!c || index < 0 || index >= c->count()) return;
    const QSignalBlocker quiet(c);
    c->removeItem(index);
}

void QtCommandHost::selectComboItem(int id, int index) {
    QComboBox* c = frame_.ribbon().combo(id);
    if (!c) return;
    const QSignalBlocker quiet(c);
    // An out-of-range index, negative ones included, leaves no item selected.
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

void QtCommandHost::setSliderPosition(int id, int position) {
    // Moving it here must not run its command again.
    frame_.ribbon().setSliderPosition(id, position);
}

void QtCommandHost::setColourButton(int id, uint32_t packed) {
    if (ColourButton* b = frame_.ribbon().colourButton(id)) b->setColour(packed);
}

// Schedules a repaint of the view rather than painting at once.
void QtCommandHost::redraw() { frame_.view().update(); }

namespace {

// The dialog is made at the first step of the work, not before: a command
// that refuses first (a missing prerequisite) must not put a "0%" dialog
// over its message, where Return would press Cancel.
class DialogProgress final : public Progress {
public:
    // Only the title is stored here; the dialog itself is made at the first update.
    explicit DialogProgress(const QString& title) : title_(title) {}
    bool update(double fraction) override {
        if (!dialog_) {
            // A Cancel button and a range of 0..kSteps.
            dialog_ = std::make_unique<QProgressDialog>(title_, QStringLiteral("Cancel"), 0, kSteps);
            dialog_->setWindowTitle(title_);
            // Application modal so that no other window takes input while the work runs on this
            // thread.
            dialog_->setWindowModality(Qt::ApplicationModal);
            // Qt shows the dialog only when the work looks set to last beyond 300 ms, so short
            // tasks show none.
            dialog_->setMinimumDuration(300);
            // Reaching the maximum neither hides nor resets the dialog. It goes away when this
            // Progress object is destroyed.
            dialog_->setAutoClose(false);
            dialog_->setValue(0);
            sinceEvents_.start();
        }
        // Long work runs on this thread: let the dialog paint and take the
        // cancel click, a few times a second. Doing it at every step would
        // repaint the window behind between steps and make the work (and the
        // time it reports) many times slower.
        if (sinceEvents_.elapsed() < kEventIntervalMs) return !dialog_->wasCanceled();
        // The fraction is clamped to [0, 1] and scaled, so 0.4567 becomes step 456 of 1000.
        const int step = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kSteps);
        if (step != dialog_->value()) dialog_->setValue(step);
        // Lets the dialog paint and delivers a pending Cancel click, which wasCanceled then
        // reports.
        QCoreApplication::processEvents();
        // Timing restarts after the events so that the interval counts work time only.
        sinceEvents_.start();
        return !dialog_->wasCanceled();
    }

private:
    static constexpr int kSteps = 1000;
    // At most about 20 event rounds a second.
    static constexpr qint64 kEventIntervalMs = 50;
    QString title_;
    QElapsedTimer sinceEvents_;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

std::unique_ptr<Progress> QtCommandHost::startProgress(const std::string& title) {
    // The dialog is not created here; the first update does that.
    return std::make_unique<DialogProgress>(QString::fromStdString(title));
}

void QtCommandHost::showImageWindow(const std::string& title, const cv::Mat& image) {
    vardel::showImageWindow(title, image);
}

void QtCommandHost::initIllumination(FiberSet& set) {
    CVardelView& view = frame_.view();
    // Without a GL context there is nothing to initialise against, so the set is left as it is.
    if (!view.context()) return;  // no drawing context yet
    // Makes the view's context current only if it is not already, and releases it afterwards only
    // in that case. A caller that already holds the context keeps it.
    const bool wasCurrent = QOpenGLContext::currentContext() == view.context();
    if (!wasCurrent) view.makeCurrent();
    vardel::initIllumination(set);
    if (!wasCurrent) view.doneCurrent();
}

}  // namespace vardel
