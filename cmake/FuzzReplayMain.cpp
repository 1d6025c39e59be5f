// Runs a libFuzzer target over every file of its committed seed corpus, so that the targets are
// exercised as plain tests (and under the sanitizers) without clang's fuzzer runtime. Arguments:
// the target's name (its file name without "Fuzz.cpp"), then the files or folders to replay.
#include "cmake/FuzzReplayTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv) {
    const CorvaneFuzzTarget *target = corvaneFuzzTargets;
    while (target->name && (argc < 2 || std::strcmp(target->name, argv[1]) != 0))
        ++target;
    if (argc < 2 || !target->name) {
        std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER... (%s)\n", argv[0],
                     argc < 2 ? "no target given" : "no such target");
        return 2;
    }
    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(root)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(root);
        }
        for (const auto &file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            target->run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count == 0 ? 1 : 0;
}
