#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev::testsupport {

// The three folders below are defined in a source file that the build generates for each test
// executable, so that no other test file depends on where the checkout lies.

/// The project's source tree.
std::filesystem::path sourceDir();

/// Path of a fixture under the module's tests/testdata folder.
std::filesystem::path testdataPath(const std::string &relative);

/// Path of the shared corpus of real files made by other software.
std::filesystem::path corpusPath();

/// Whole file as bytes; empty if it cannot be read.
inline std::string readFileBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Lines of a tab-separated fixture split into fields; lines starting with "#" are skipped.
inline std::vector<std::vector<std::string>> readTable(const std::filesystem::path &path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream fieldStream(line);
        while (std::getline(fieldStream, field, '\t'))
            fields.push_back(field);
        rows.push_back(std::move(fields));
    }
    return rows;
}

/// A table text with its escapes ("\\", "\t", "\n", "\r") decoded.
inline std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

} // namespace zedaridev::testsupport
