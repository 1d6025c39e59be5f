#include "Tavelle/app/Alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Alerts, RecorderReceivesTheSentenceInsteadOfADialog) {
    std::vector<std::string> shown;
    tavelle::setAlertRecorder([&](const std::string &sentence) { shown.push_back(sentence); });
    tavelle::showAlert(nullptr, "The file could not be read.");
    tavelle::setAlertRecorder({});
    EXPECT_EQ(shown, std::vector<std::string>{"The file could not be read."});
}

} // namespace
