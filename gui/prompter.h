#pragma once
// Every modal interaction of the tool (message box, question, file dialogs)
// goes through the one Prompter the application installs. The GUI uses
// WidgetPrompter; tests install a ScriptedPrompter that records messages and
// answers dialogs from a script, so no test ever blocks on a modal window.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace qv::gui {

enum class Icon { None, Information, Warning, Error, Question };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A modal message with an OK button.
    virtual void message(const QString& text, const QString& caption = QString(),
                         Icon icon = Icon::Information) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const QString& text, const QString& caption = QString()) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString openFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFile(const QString& caption, const QString& proposedPath,
                             const QString& filter) = 0;

    // The same, naming the window that asks (parent): the dialog opens over
    // it, even with an always-on-top window elsewhere on the desktop. The
    // calls above use the active window. A prompter that places no windows
    // need not override these.
    virtual void message(QWidget* parent, const QString& text, const QString& caption, Icon icon) {
        (void)parent;
        message(text, caption, icon);
    }
    virtual bool question(QWidget* parent, const QString& text, const QString& caption) {
        (void)parent;
        return question(text, caption);
    }
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        (void)parent;
        return openFile(caption, dir, filter);
    }
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                             const QString& filter) {
        (void)parent;
        return saveFile(caption, proposedPath, filter);
    }
};

// The installed prompter (a WidgetPrompter until something else is set).
Prompter& prompter();
// Installs p (not owned); nullptr restores the default WidgetPrompter.
void setPrompter(Prompter* p);

class WidgetPrompter : public Prompter {
public:
    void message(const QString& text, const QString& caption, Icon icon) override;
    bool question(const QString& text, const QString& caption) override;
    QString openFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& proposedPath, const QString& filter) override;
    void message(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    bool question(QWidget* parent, const QString& text, const QString& caption) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                     const QString& filter) override;
};

// For tests: records every message and question, answers from queues.
// An unscripted question answers No; an unscripted file dialog is cancelled.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        QWidget* parent = nullptr;  // the window that asked
    };
    std::vector<Shown> messages;    // messages and questions, in order
    std::deque<bool> answers;        // for question()
    std::deque<QString> openPaths;   // for openFile()
    std::deque<QString> savePaths;   // for saveFile()
    QStringList proposedSavePaths;   // what saveFile() was offered
    QStringList openDirs;            // where openFile() started
    std::vector<QWidget*> fileDialogParents;  // the window each file dialog opened over

    void message(const QString& text, const QString& caption, Icon icon) override;
    bool question(const QString& text, const QString& caption) override;
    QString openFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& proposedPath, const QString& filter) override;
    void message(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    bool question(QWidget* parent, const QString& text, const QString& caption) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                     const QString& filter) override;

    bool saw(const QString& text) const;  // some message or question had exactly this text
    QString lastText() const { return messages.empty() ? QString() : messages.back().text; }
};

// Installs a prompter for the lifetime of the guard (tests).
class PrompterGuard {
public:
    explicit PrompterGuard(Prompter* p) { setPrompter(p); }
    ~PrompterGuard() { setPrompter(nullptr); }
    PrompterGuard(const PrompterGuard&) = delete;
    PrompterGuard& operator=(const PrompterGuard&) = delete;
};

}  // namespace qv::gui
