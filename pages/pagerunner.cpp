/*
 * Runs one tuning page outside the main window from command-line options. parseArgs fills Options;
 * run then swaps in a prompter that writes dialogs to err and counts errors, routes link-layer
 * notices to it, builds the page from the chip's page table, and, in order: lists pages, checks
 * the cfg file, shows or pictures the whole window, opens the camera, fills the page from the cfg,
 * prints controls, saves, pictures the page and applies it to the camera. The run fails when an
 * error or warning is reported after the camera opens. Exit status is 0, 1 or 2.
 */
#include "pages/pagerunner.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QTextStream>
#include <QTreeWidget>

#include "gui/prompter.h"
#include "link/chipname.h"
#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"
#include "link/socketinf.h"
#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"
#include "pages/radiogroup.h"

namespace qv::pages::runner {

const char* const kUsage =
    "usage: qvpage qv5310|qv5320 --list [--connected]\n"
    "       qvpage qv5310|qv5320 --page NAME [--connected] [--cfg FILE] [--objects] [--save OUT.cfg]\n"
    "                            [--apply HOST:PORT] [--shot OUT.png] [--window-shot OUT.png] [--show]\n";

namespace {

// Parsing is left to chipFromText; an unknown name gives nullopt, and parseArgs reports that.
std::optional<Chip> chipNamed(const QString& s) {
    return chipFromText(s.toStdString());
}

std::vector<PageSlot> pageTable(Chip chip) {
    return chip == Chip::QV5320 ? TFormQv5320Control::pageTable() : TFormQv5310Control::pageTable();
}

// Any chip other than QV5320 gets the QV5310 device.
std::unique_ptr<TMyInputDev> makeDevice(Chip chip) {
    if (chip == Chip::QV5320) return std::make_unique<TMyIspDevQV5320>();
    return std::make_unique<TMyIspDevQV5310>();
}

// Message boxes of a page without a screen: written to err and answered with
// their default button (Yes; file dialogs are cancelled). Errors and
// warnings are counted: they are what makes a run fail.
class StreamPrompter : public gui::Prompter {
public:
    explicit StreamPrompter(QTextStream& err) : err_(err) {}
    // An empty caption is printed as "Message"; text is trimmed so each message takes one line of
    // err.
    void message(const QString& text, const QString& caption, gui::Icon icon) override {
        err_ << (caption.isEmpty() ? QStringLiteral("Message") : caption) << ": " << text.trimmed() << '\n';
        // Only Error and Warning count; applyAll compares this counter before and after the page
        // runs to decide the exit status.
        if (icon == gui::Icon::Error || icon == gui::Icon::Warning) ++failures;
        err_.flush();
    }
    bool question(const QString& text, const QString& caption) override {
        err_ << caption << ": " << text.trimmed() << " [Yes]\n";
        err_.flush();
        // Always answers yes, so a page's confirmation never stops a run.
        return true;
    }
    QString openFile(const QString& caption, const QString&, const QString&) override { return cancelled(caption); }
    QString saveFile(const QString& caption, const QString&, const QString&) override { return cancelled(caption); }
    int failures = 0;

private:
    QString cancelled(const QString& caption) {
        err_ << caption << ": no file chosen\n";
        err_.flush();
        // An empty path is what callers such as DumpCfg treat as a cancelled dialog.
        return {};
    }
    QTextStream& err_;
};

// The link layer's messages reach the same prompter while a run lasts.
class NotifierToPrompter {
public:
    explicit NotifierToPrompter(gui::Prompter& p) {
        // The lambda holds a reference to p, so p must outlive this object; in run the prompter is
        // declared first and is therefore destroyed after it. Link notices always count as errors.
        SetNotifier([&p](const std::string& text, const std::string& caption) {
            p.message(QString::fromStdString(text), QString::fromStdString(caption), gui::Icon::Error);
        });
    }
    // Clears the notifier so nothing calls into a prompter that is gone.
    ~NotifierToPrompter() { SetNotifier({}); }
};

QString quoted(QString text) {
    // Backslashes are escaped first so the backslashes added by the later escapes are not doubled.
    // Example: a"b becomes "a\"b".
    text.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n").replace('\t', "\\t").replace('\r', "\\r");
    return '"' + text + '"';
}

QString valueOf(const QWidget* w) {
    // The casts are tried in this order and the first match decides; a checkable button gives 0/1,
    // any other button its quoted text. Widgets of no listed class give an empty string.
    if (auto* r = qobject_cast<const RadioGroup*>(w)) return QString::number(r->itemIndex());
    if (auto* c = qobject_cast<const QComboBox*>(w)) return QString::number(c->currentIndex());
    if (auto* s = qobject_cast<const QAbstractSlider*>(w)) return QString::number(s->value());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isCheckable() ? QString::number(b->isChecked() ? 1 : 0) : quoted(b->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return quoted(e->text());
    if (auto* l = qobject_cast<const QLabel*>(w)) return quoted(l->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return quoted(g->title());
    return {};
}

bool parseHostPort(const QString& text, std::string& host, std::uint16_t& port) {
    // The last colon splits the text. "cam:8000" gives host "cam" and port 8000; ":8000" (colon at
    // 0) and text without a colon are refused, as are ports 0 and above 65535.
    const int colon = text.lastIndexOf(':');
    if (colon <= 0) return false;
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p == 0 || p > 65535) return false;
    host = text.left(colon).toStdString();
    port = static_cast<std::uint16_t>(p);
    return true;
}

// Opens the camera as "Connect" does: both connections, then the device
// kinds in order until one accepts the camera's chip id. The device of the
// requested chip is returned; a camera of the other chip is refused.
std::unique_ptr<TMyInputDev> openCamera(const Options& o, LinkSession& session, QTextStream& err) {
    std::string host, error;
    std::uint16_t port = 0;
    // The result is ignored because parseArgs has already accepted o.apply.
    parseHostPort(o.apply, host, port);
    if (!session.connect(host, port, &error)) {
        err << "ISP device connect fail! " << o.apply << ": " << QString::fromStdString(error) << '\n';
        return nullptr;
    }
    // The first device kind whose Open succeeds decides; a failed Open goes on to the next kind.
    for (Chip kind : {Chip::QV5310, Chip::QV5320}) {
        auto dev = makeDevice(kind);
        dev->attach(session);
        if (!dev->Open(o.cfg.toStdString())) continue;
        if (kind == o.chip) return dev;
        err << "The camera at " << o.apply << " is a " << QString::fromStdString(dev->DisplayName())
            << "; these pages are for the " << QString::fromStdString(makeDevice(o.chip)->DisplayName()) << ".\n";
        return nullptr;
    }
    err << "Input device init fail!\n";
    return nullptr;
}

// The chip's tuning window shown on the page.
std::unique_ptr<TuningWindow> openWindow(const Options& o) {
    std::unique_ptr<TuningWindow> w;
    if (o.chip == Chip::QV5320)
        w = std::make_unique<TFormQv5320Control>();
    else
        w = std::make_unique<TFormQv5310Control>();
    // The probe answers with the --connected flag as copied here, not with a live connection.
    w->setConnectedProbe([c = o.connected] { return c; });
    w->ShowTuningWindow(o.cfg.toStdString());
    // The slot comes from the same page list the window shows; a missing name gives -1, and
    // QTreeWidget gives nullptr for that, so no page is selected.
    const int slot = pageNames(o.chip, o.connected).indexOf(o.page);
    if (auto* item = w->tree()->topLevelItem(slot)) w->tree()->setCurrentItem(item);
    return w;
}

int showWindow(const Options& o) {
    // w is held until exec returns, so the window lives as long as the event loop.
    const auto w = openWindow(o);
    return QApplication::exec();
}

int windowShot(const Options& o, QTextStream& err) {
    const auto w = openWindow(o);
    // Lets the new window handle its pending events before it is grabbed.
    QCoreApplication::processEvents();
    if (w->grab().save(o.windowShot)) return 0;
    err << "Cannot write \"" << o.windowShot << "\".\n";
    return 1;
}

bool copyIfNew(const QString& from, const QString& to, QTextStream& err) {
    // Without --cfg nothing is copied, and an existing target is kept; in both cases writeCfgFile
    // then writes the target itself.
    if (from.isEmpty() || QFileInfo::exists(to)) return true;
    if (QFile::copy(from, to)) return true;
    err << "Cannot write \"" << to << "\".\n";
    return false;
}

bool takeShot(TMyIspPropertyPage& page, const QString& path, QTextStream& err) {
    // Laid out as shown, without showing it (a hidden page renders too).
    if (page.layout()) page.layout()->activate();
    if (page.grab().save(path)) return true;
    err << "Cannot write \"" << path << "\".\n";
    return false;
}

// After ApplyAll: any error the page or the link reported since the camera
// was opened, or a camera that went away, fails the run.
int applyAll(const Options& o, TMyIspPropertyPage& page, LinkSession& session, bool reported, QTextStream& err) {
    page.ApplyAll();
    // The link state is read before disconnect, which would otherwise make it look down.
    const bool up = session.connected.load() && IsChannelActive(&session.commandConnection);
    session.disconnect();
    if (!up) err << "The camera at " << o.apply << " closed the connection.\n";
    // Exit 0 only when the camera stayed connected and nothing was reported after the page opened.
    return up && !reported ? 0 : 1;
}

}  // namespace

std::optional<Options> parseArgs(const QStringList& args, QString& error) {
    Options o;
    // args.value(0) gives an empty string for an empty list, so a missing chip goes through the
    // same check as an unknown one.
    const auto chip = chipNamed(args.value(0));
    if (!chip) {
        error = args.isEmpty() ? QStringLiteral("no chip given") : QStringLiteral("unknown chip: ") + args[0];
        return std::nullopt;
    }
    o.chip = *chip;
    const std::pair<const char*, QString*> valued[] = {
        {"--page", &o.page}, {"--cfg", &o.cfg}, {"--save", &o.save}, {"--apply", &o.apply}, {"--shot", &o.shot},
        {"--window-shot", &o.windowShot}};
    const std::pair<const char*, bool*> flags[] = {
        {"--list", &o.list}, {"--connected", &o.connected}, {"--objects", &o.objects}, {"--show", &o.show}};
    // A repeated flag just sets it again; a repeated valued option keeps its last value. The word
    // after a valued option is taken as its value even if it starts with "--".
    for (int i = 1; i < args.size(); ++i) {
        bool known = false;
        for (auto [name, flag] : flags) {
            if (args[i] == QLatin1String(name)) *flag = known = true;
        }
        for (auto [name, value] : valued) {
            if (args[i] != QLatin1String(name)) continue;
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            *value = args[++i];
            known = true;
        }
        if (!known) {
            error = QStringLiteral("unknown argument: ") + args[i];
            return std::nullopt;
        }
    }
    std::string host;
    std::uint16_t port = 0;
    if (!o.apply.isEmpty() && !parseHostPort(o.apply, host, port)) {
        error = QStringLiteral("bad --apply: %1 (expected HOST:PORT)").arg(o.apply);
        return std::nullopt;
    }
    // Exactly one of --list and --page is required: both given is true == true and neither is
    // false == false, and both are refused.
    if (o.list == !o.page.isEmpty()) {
        error = QStringLiteral("give either --list or --page NAME");
        return std::nullopt;
    }
    return o;
}

QStringList pageNames(Chip chip, bool connected) {
    QStringList names;
    for (const PageSlot& slot : pageTable(chip)) {
        if (slot.onlyWhenConnected && !connected) continue;
        // Each slot's page is built with no parent only to read its name, then destroyed.
        std::unique_ptr<TMyIspPropertyPage> p(slot.create(nullptr));
        names << p->pageName;
    }
    return names;
}

std::unique_ptr<TMyIspPropertyPage> createPage(Chip chip, const QString& name, bool connected) {
    for (const PageSlot& slot : pageTable(chip)) {
        if (slot.onlyWhenConnected && !connected) continue;
        std::unique_ptr<TMyIspPropertyPage> p(slot.create(nullptr));
        if (p->pageName != name) continue;
        // The same hidden tab sheet the window hides is hidden here, so listings and shots match
        // the window.
        if (!slot.hiddenTab.isEmpty()) p->hideTab(slot.hiddenTab);
        return p;
    }
    return nullptr;
}

QStringList describeControls(const QWidget& page) {
    QStringList lines;
    for (const QWidget* w : page.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Children without a name are skipped as well as Qt's internal ones.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;  // Qt's own parts
        QString state = valueOf(w);
        // The space goes only after a non-empty value, so a widget without one starts its state
        // with "visible" or "hidden".
        if (!state.isEmpty()) state += ' ';
        state += w->isVisibleTo(&page) ? QStringLiteral("visible") : QStringLiteral("hidden");
        state += w->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled");
        lines << name + '\t' + QString::fromLatin1(w->metaObject()->className()) + '\t' + state;
    }
    return lines;
}

int run(const Options& o, QTextStream& out, QTextStream& err) {
    StreamPrompter prompts(err);
    gui::PrompterGuard guard(&prompts);
    NotifierToPrompter notifier(prompts);
    // --apply implies connected, so pages made only for a connected window are available with it.
    const bool connected = o.connected || !o.apply.isEmpty();
    if (o.list) {
        for (const QString& n : pageNames(o.chip, connected)) out << n << '\n';
        return 0;
    }
    std::unique_ptr<TMyIspPropertyPage> page = createPage(o.chip, o.page, connected);
    if (!page) {
        // The page is built a second time as if connected, only to tell a missing --connected
        // apart from an unknown name; both exit 2.
        if (!connected && createPage(o.chip, o.page, true)) {
            err << "the page \"" << o.page << "\" is made only while the main window is connected: add --connected"
                << " (or --apply HOST:PORT)\n";
            return 2;
        }
        err << "unknown page \"" << o.page << "\"; the pages are: " << pageNames(o.chip, connected).join(", ")
            << '\n';
        return 2;
    }
    if (!o.cfg.isEmpty()) {
        if (!QFileInfo(o.cfg).isFile()) {
            err << "Cannot read \"" << o.cfg << "\".\n";
            return 1;
        }
        // The device refuses a file of the other chip with the tool's message.
        if (!makeDevice(o.chip)->ShowTuningWindow(o.cfg.toStdString())) return 1;
    }
    // --show and --window-shot return here, before any camera is opened; the window builds its own
    // pages, so the page made above goes unused in those paths.
    if (o.show) return showWindow(o);
    if (!o.windowShot.isEmpty()) return windowShot(o, err);
    // With --apply the page opens on the camera, as in a connected window.
    LinkSession session;
    std::unique_ptr<TMyInputDev> dev;
    // Without --apply, dev stays null and the page sends nothing to a device.
    if (!o.apply.isEmpty() && !(dev = openCamera(o, session, err))) return 1;
    page->device = dev.get();
    // Counted before PageOpen, so only messages from filling, saving, picturing and applying can
    // fail the apply step.
    const int failuresBefore = prompts.failures;
    // DumpCfg proposes its file in the directory of this cfg.
    setDialogCfgPath(o.cfg);
    page->PageOpen(o.cfg);
    if (o.objects) {
        for (const QString& line : describeControls(*page)) out << line << '\n';
    }
    // The cfg is copied first, and writeCfgFile then writes the page's keys into the copy.
    if (!o.save.isEmpty() && !(copyIfNew(o.cfg, o.save, err) && page->writeCfgFile(o.save))) return 1;
    if (!o.shot.isEmpty() && !takeShot(*page, o.shot, err)) return 1;
    if (dev) return applyAll(o, *page, session, prompts.failures != failuresBefore, err);
    return 0;
}

}  // namespace qv::pages::runner
