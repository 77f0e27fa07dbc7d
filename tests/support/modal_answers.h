#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <deque>

namespace vardel::test {

// Answers, in order, the modal windows that come up while it lives: a
// message box with the next button, a file dialog with the next path (an
// empty one cancels it) after choosing the answer's filter when it names
// one. Records the text and caption of every box and, of every file dialog,
// the folder it started in and its filters.
class ModalAnswers {
public:
    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString path;
        int filter = -1;  // -1: the filter the dialog chose itself
    };

    explicit ModalAnswers(std::deque<Answer> answers) : answers_(std::move(answers)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start(20);
    }
    static Answer box(QMessageBox::StandardButton b) { return {b, {}, -1}; }
    static Answer file(const QString& path, int filter = -1) { return {QMessageBox::NoButton, path, filter}; }

    bool done() const { return answers_.empty(); }

    QStringList texts, captions;
    QStringList dialogFolders;
    std::vector<QStringList> dialogFilters;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("answered").toBool() || answers_.empty()) return;
        modal->setProperty("answered", true);
        const Answer next = answers_.front();
        answers_.pop_front();
        if (auto* message = qobject_cast<QMessageBox*>(modal)) {
            texts << message->text();
            captions << message->windowTitle();
            if (QAbstractButton* b = message->button(next.button)) b->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialogFolders << dialog->directory().absolutePath();
            dialogFilters.push_back(dialog->nameFilters());
            if (next.filter >= 0) dialog->selectNameFilter(dialog->nameFilters().value(next.filter));
            if (next.path.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(next.path);
                static_cast<QDialog*>(dialog)->accept();  // public there
            }
        }
    }

    std::deque<Answer> answers_;
    QTimer poll_;
};

}  // namespace vardel::test
