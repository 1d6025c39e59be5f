#pragma once

#include "Tavelle/state/Observation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavelle::tavelletest {

/// Records every notice a reader gets, as "will" and "did" lines with what `describe` said at
/// that moment, and reads again after each change so that later changes are heard too.
class NoticeLog {
public:
    /// `read` reads the fields to watch; `describe` says what they hold (read without a scope).
    NoticeLog(std::function<void()> read, std::function<std::string()> describe = nullptr)
        : m_read(std::move(read))
        , m_describe(std::move(describe)) {
        arm();
    }
    ~NoticeLog() {
        if (m_observation)
            m_observation->cancel();
    }

    const std::vector<std::string> &lines() const noexcept { return m_lines; }
    std::size_t changeCount() const noexcept {
        std::size_t count = 0;
        for (const auto &line : m_lines)
            count += line.starts_with("did");
        return count;
    }

private:
    void arm() {
        m_observation = Observation::make([this] { m_lines.push_back(line("will")); },
                                          [this] {
                                              m_lines.push_back(line("did"));
                                              arm();
                                          });
        const ObservationScope scope(m_observation);
        m_read();
    }
    std::string line(const char *kind) const {
        return m_describe ? std::string(kind) + " " + m_describe() : std::string(kind);
    }

    std::function<void()> m_read;
    std::function<std::string()> m_describe;
    std::shared_ptr<Observation> m_observation;
    std::vector<std::string> m_lines;
};

} // namespace tavelle::tavelletest
