#pragma once
// One QApplication for a test program (offscreen platform).
#include <QApplication>

namespace qv::pages::test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "qvpages_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return new QApplication(argc, argv);
    }();
    return *a;
}

}  // namespace qv::pages::test
