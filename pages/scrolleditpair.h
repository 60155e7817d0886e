#pragma once
// A scroll bar and its edit box, the idiom behind every numeric setting with a
// slider on the tuning pages.
//
//  - any change of the bar's position (also from code) shows the number in the
//    edit box; nothing is sent;
//  - the end of a scroll (thumb released, an arrow/page/key step done) commits;
//  - Enter in the edit box converts the text, moves the bar (which clamps it to
//    the bar's range and rewrites the edit box) and commits; a text that is not
//    an integer is reported and nothing moves or commits. A read-only edit box
//    ignores Enter.
//
// `committed(value)` is the page's hook: it stores the value in its model and
// sends it if the page's sendEnabled is set. The pair itself never sends.
#include <QObject>

class QLineEdit;
class QScrollBar;

namespace qv::pages {

class ScrollEditPair : public QObject {
    Q_OBJECT
public:
    // Pairs existing controls; both stay owned by their parent widget.
    ScrollEditPair(QScrollBar* bar, QLineEdit* edit, QObject* parent = nullptr);

    QScrollBar* bar() const { return bar_; }
    QLineEdit* edit() const { return edit_; }
    int value() const;
    // Moves the bar (clamped); mirrors into the edit box; never commits.
    void setValue(int v);
    // The enabled state of both controls together.
    void setEnabled(bool on);
    // The edit box shows position x factor (a bar of steps of -4 codes shows
    // codes); Enter divides the text by it, truncating. 1 by default.
    void setShownFactor(int factor);

    // What the user's Enter does; public so keyboard-less callers can reuse it.
    void commitEditText();

signals:
    void committed(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mirror(int v);
    void onAction(int action);

    QScrollBar* bar_;
    QLineEdit* edit_;
    int factor_ = 1;
};

}  // namespace qv::pages
