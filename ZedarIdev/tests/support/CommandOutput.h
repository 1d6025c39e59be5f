#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include <sys/wait.h>

namespace zedaridev::testsupport {

/// What a shell command printed on standard output and its exit status (-1 when it could not
/// run or did not exit), for tests that hand a file to a script or to another program.
inline std::pair<int, std::string> commandOutput(const std::string &command) {
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, count);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

} // namespace zedaridev::testsupport
