#pragma once

// The fuzz targets one replay program holds (see corvane_module_fuzzers): each module's
// generated replay file defines the table, ended by an entry with no name.
#include <cstddef>
#include <cstdint>

struct CorvaneFuzzTarget {
    const char *name;
    int (*run)(const std::uint8_t *data, std::size_t size);
};

extern const CorvaneFuzzTarget corvaneFuzzTargets[];
