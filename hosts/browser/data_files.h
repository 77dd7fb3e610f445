// The data files (the graphics driver and the stroked fonts) inside the program, where the
// program's current directory would hold them: the page has no file system to load them into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace browser {

struct DataFile {
    const char* name;
    const std::uint8_t* bytes;
    std::size_t size;
};

// Made at build time (embed_files.cmake); none in the build without the data files.
extern const DataFile kDataFiles[];
extern const std::size_t kDataFileCount;

}  // namespace browser
