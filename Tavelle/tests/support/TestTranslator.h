#pragma once

#include <QCoreApplication>
#include <QTranslator>

#include <map>
#include <string>
#include <utility>

/// What the application's tests share: the one application object, which translators need, and
/// a translator whose table a test fills in.
namespace tavelle::tavelletest {

/// Makes the test program's one QCoreApplication on first call, on the main thread.
inline void ensureCoreApplication() {
    static QCoreApplication *application = [] {
        static int argc = 1;
        static char name[] = "TavelleTests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: translators and timers may still refer to it while statics go.
        return new QCoreApplication(argc, argv);
    }();
    (void)application;
}

/// Translates the keys of its table in any context; installed for its lifetime.
class TestTranslator : public QTranslator {
public:
    explicit TestTranslator(std::map<std::string, std::string> table)
        : m_table(std::move(table)) {
        ensureCoreApplication();
        QCoreApplication::installTranslator(this);
    }
    ~TestTranslator() override { QCoreApplication::removeTranslator(this); }

    QString translate(const char *, const char *sourceText, const char *, int) const override {
        const auto found = m_table.find(sourceText);
        return found == m_table.end() ? QString() : QString::fromStdString(found->second);
    }
    bool isEmpty() const override { return false; }

private:
    std::map<std::string, std::string> m_table;
};

} // namespace tavelle::tavelletest
