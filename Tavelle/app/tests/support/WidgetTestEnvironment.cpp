#include <QApplication>
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// The one QApplication of the widget tests, made when the tests run (not when CTest lists them),
/// on the offscreen platform unless the caller chose another.
class WidgetTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
        QApplication::setApplicationName(QStringLiteral("OmbrelTests"));
        QApplication::setApplicationDisplayName(QStringLiteral("Ombrel"));
    }
    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_name[16] = "ombrel-tests";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

const testing::Environment *const widgetTestEnvironment =
    testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

} // namespace
