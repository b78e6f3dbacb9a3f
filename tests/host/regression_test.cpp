// The archive fuzz targets' fault inputs beyond their replay (tests/native/CMakeLists.txt replays
// every kept input through its target): what reading them may allocate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "mvarcreader.h"

namespace fs = std::filesystem;

// Archives whose headers declare sizes their streams do not hold (a table block or a member of
// almost 4 GiB) once made readers allocate and zero that much before failing. Read with no limit
// on decoded sizes, no buffer may outgrow what the input can hold.
TEST(FuzzInputs, DeclaredSizesAreCheckedBeforeAnythingIsAllocated) {
    const fs::path dir = fs::path(MORVA_FUZZ_DIR) / "regressions" / "archive";
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MvArc::ArchiveReader reader;
        std::string error;
        if (reader.OpenMemory(data.data(), data.size(), "", &error)) {
            for (const MvArc::ArchiveItem &item : reader.Items()) {
                std::vector<uint8_t> content;
                if (!item.IsDirectory) reader.ReadMember(item, &content, &error);
            }
        }
        EXPECT_LE(reader.LargestBuffer(), 8 * static_cast<uint64_t>(data.size())) << entry.path();
    }
}
