#pragma once

#include "ZedarIdev/tests/support/TestData.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

/// Running the scripts that read a package with other programs (scripts/interop-read-back.py,
/// scripts/print-sheet-list.py, scripts/interop-style-read-back.py) and reading their lines.
namespace excelengine::testsupport {

/// What a script printed and its exit status (-1 when it could not run or was killed).
struct PeerOutput {
    int status = -1;
    std::string output;
};

/// Runs `/usr/bin/python3 scripts/<scriptAndArguments> 'file'` from the source tree.
inline PeerOutput runPeerScript(const std::string &scriptAndArguments,
                                const std::filesystem::path &file) {
    const std::string command = "/usr/bin/python3 "
                                + (zedaridev::testsupport::sourceDir() / "scripts").string() + "/"
                                + scriptAndArguments + " '" + file.string() + "'";
    PeerOutput result;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/// One cell as interop-read-back.py prints it: its kind (n, s, b, e, or ? where the reader
/// gives only text) and its value.
struct ReadCell {
    char kind = '?';
    std::string value;
};

/// "sheet TAB cell" -> what the reader saw there, from the helper's lines.
inline std::map<std::string, ReadCell> parsedLines(const std::string &output) {
    std::map<std::string, ReadCell> cells;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const auto tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        if (fields.size() != 4 || fields[2].size() != 1)
            continue;
        cells[zedaridev::testsupport::unescaped(fields[0]) + "\t" + fields[1]] = {
            fields[2][0], zedaridev::testsupport::unescaped(fields[3])};
    }
    return cells;
}

} // namespace excelengine::testsupport
