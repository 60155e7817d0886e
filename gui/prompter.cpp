/*
 * Routes every user prompt (messages, yes/no questions, open and save file dialogs) through one
 * replaceable Prompter. prompter() hands out whatever setPrompter installed, or else a
 * WidgetPrompter that shows real Qt dialogs. Each parentless overload forwards to its
 * parent-taking form with a null parent. ScriptedPrompter shows nothing: it records each call and
 * answers from queues filled beforehand, so dialogs can be driven without a screen.
 */
#include "gui/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

namespace qv::gui {

namespace {
// Not owned here; setPrompter(nullptr) brings back the widget fallback.
Prompter* installed = nullptr;

// window() lifts a child widget to its top-level window; with no parent the active window is used,
// which may itself be null.
QWidget* parentWindow(QWidget* asked) { return asked ? asked->window() : QApplication::activeWindow(); }

// A message without a caption takes the caption of the window it opens over.
QString captionOr(const QString& caption, QWidget* parent) {
    if (!caption.isEmpty()) return caption;
    // Empty caption: the parent window's title, or the application name when there is no window.
    return parent ? parent->windowTitle() : QApplication::applicationName();
}
}  // namespace

Prompter& prompter() {
    // Built on the first call and kept for the program's life.
    static WidgetPrompter fallback;
    return installed ? *installed : fallback;
}

void setPrompter(Prompter* p) { installed = p; }

void WidgetPrompter::message(QWidget* parent, const QString& text, const QString& caption, Icon icon) {
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
        case Icon::Information: i = QMessageBox::Information; break;
        case Icon::Warning: i = QMessageBox::Warning; break;
        case Icon::Error: i = QMessageBox::Critical; break;
        case Icon::Question: i = QMessageBox::Question; break;
        case Icon::None: break;
    }
    QWidget* over = parentWindow(parent);
    // A modal box with only an Ok button; exec() returns once it is closed.
    QMessageBox box(i, captionOr(caption, over), text, QMessageBox::Ok, over);
    box.exec();
}

bool WidgetPrompter::question(QWidget* parent, const QString& text, const QString& caption) {
    QWidget* over = parentWindow(parent);
    // Any outcome other than Yes, such as pressing No, gives false.
    return QMessageBox::question(over, captionOr(caption, over), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString WidgetPrompter::openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parentWindow(parent), caption, dir, filter);
}

QString WidgetPrompter::saveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                                 const QString& filter) {
    // The overwrite question is the caller's: several commands ask their own.
    return QFileDialog::getSaveFileName(parentWindow(parent), caption, proposedPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

// Without a parent: the active window's turn.
void WidgetPrompter::message(const QString& text, const QString& caption, Icon icon) {
    message(nullptr, text, caption, icon);
}
bool WidgetPrompter::question(const QString& text, const QString& caption) { return question(nullptr, text, caption); }
QString WidgetPrompter::openFile(const QString& caption, const QString& dir, const QString& filter) {
    return openFile(nullptr, caption, dir, filter);
}
QString WidgetPrompter::saveFile(const QString& caption, const QString& proposedPath, const QString& filter) {
    return saveFile(nullptr, caption, proposedPath, filter);
}

// Forwarding lets the recorded entry carry a null parent, the same as a widget call without one.
void ScriptedPrompter::message(const QString& text, const QString& caption, Icon icon) {
    message(nullptr, text, caption, icon);
}
bool ScriptedPrompter::question(const QString& text, const QString& caption) { return question(nullptr, text, caption); }
QString ScriptedPrompter::openFile(const QString& caption, const QString& dir, const QString& filter) {
    return openFile(nullptr, caption, dir, filter);
}
QString ScriptedPrompter::saveFile(const QString& caption, const QString& proposedPath, const QString& filter) {
    return saveFile(nullptr, caption, proposedPath, filter);
}

void ScriptedPrompter::message(QWidget* parent, const QString& text, const QString& caption, Icon icon) {
    // The parent pointer is stored only for later comparison.
    messages.push_back({text, caption, icon, parent});
}

bool ScriptedPrompter::question(QWidget* parent, const QString& text, const QString& caption) {
    // Questions are logged with the messages, so saw() finds their text too.
    messages.push_back({text, caption, Icon::Question, parent});
    // With no scripted answer left, a question counts as answered No.
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedPrompter::openFile(QWidget* parent, const QString&, const QString& dir, const QString&) {
    // The dir and parent are recorded even when no path is queued.
    openDirs << dir;
    fileDialogParents.push_back(parent);
    // An empty string is what a cancelled Qt file dialog returns.
    if (openPaths.empty()) return QString();
    QString p = openPaths.front();
    openPaths.pop_front();
    return p;
}

QString ScriptedPrompter::saveFile(QWidget* parent, const QString&, const QString& proposedPath, const QString&) {
    fileDialogParents.push_back(parent);
    proposedSavePaths << proposedPath;
    if (savePaths.empty()) return QString();
    QString p = savePaths.front();
    savePaths.pop_front();
    return p;
}

bool ScriptedPrompter::saw(const QString& text) const {
    // Exact text match over every recorded message and question, in order.
    for (const auto& m : messages)
        if (m.text == text) return true;
    return false;
}

}  // namespace qv::gui
