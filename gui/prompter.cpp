#include "gui/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace qv::gui {

namespace {
Prompter* installed = nullptr;

QWidget* parentWindow() { return QApplication::activeWindow(); }
}  // namespace

Prompter& prompter() {
    static WidgetPrompter fallback;
    return installed ? *installed : fallback;
}

void setPrompter(Prompter* p) { installed = p; }

void WidgetPrompter::message(const QString& text, const QString& caption, Icon icon) {
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
        case Icon::Information: i = QMessageBox::Information; break;
        case Icon::Warning: i = QMessageBox::Warning; break;
        case Icon::Error: i = QMessageBox::Critical; break;
        case Icon::Question: i = QMessageBox::Question; break;
        case Icon::None: break;
    }
    QMessageBox box(i, caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, parentWindow());
    box.exec();
}

bool WidgetPrompter::question(const QString& text, const QString& caption) {
    return QMessageBox::question(parentWindow(),
                                 caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                                 text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString WidgetPrompter::openFile(const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString WidgetPrompter::saveFile(const QString& caption, const QString& proposedPath, const QString& filter) {
    // The overwrite question is the caller's: several commands ask their own.
    return QFileDialog::getSaveFileName(parentWindow(), caption, proposedPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

void ScriptedPrompter::message(const QString& text, const QString& caption, Icon icon) {
    messages.push_back({text, caption, icon});
}

bool ScriptedPrompter::question(const QString& text, const QString& caption) {
    messages.push_back({text, caption, Icon::Question});
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedPrompter::openFile(const QString&, const QString&, const QString&) {
    if (openPaths.empty()) return QString();
    QString p = openPaths.front();
    openPaths.pop_front();
    return p;
}

QString ScriptedPrompter::saveFile(const QString&, const QString& proposedPath, const QString&) {
    proposedSavePaths << proposedPath;
    if (savePaths.empty()) return QString();
    QString p = savePaths.front();
    savePaths.pop_front();
    return p;
}

bool ScriptedPrompter::saw(const QString& text) const {
    for (const auto& m : messages)
        if (m.text == text) return true;
    return false;
}

}  // namespace qv::gui
