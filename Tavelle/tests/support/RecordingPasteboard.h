/*
 * Holds the last copy in two optional strings and counts every clear, so a test can check both
 * what was written and whether the contents changed.
 */
#pragma once

#include "Tavelle/commands/Pasteboard.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavelle::tavelletest {

/// A clipboard in memory whose writes can be refused; `foreignCopy` stands for another program
/// writing text.
class RecordingPasteboard : public Pasteboard {
public:
    bool refusesWrites = false;
    std::int64_t changeCount() const override { return m_changes; }
    void clearContents() override {
        ++m_changes;
        m_record.reset();
        m_text.reset();
    }
    bool writeCells(const std::string &record, const std::string &text) override {
        // Clearing comes before the refusal check, so a refused write still loses the old contents
        // and moves the count, from 7 to 8 on a new object.
        clearContents();
        if (refusesWrites)
            return false;
        m_record = record;
        m_text = text;
        return true;
    }
    std::optional<std::string> cellsRecord() const override { return m_record; }
    std::optional<std::string> plainText() const override { return m_text; }
    void foreignCopy(const std::string &text) {
        // Leaves text without a record, and ignores `refusesWrites`.
        clearContents();
        m_text = text;
    }

private:
    std::int64_t m_changes = 7;
    std::optional<std::string> m_record;
    std::optional<std::string> m_text;
};

} // namespace tavelle::tavelletest
