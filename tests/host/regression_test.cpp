// Replays the fuzzers' seeds and every saved fault input through the fuzz bodies, natively with
// the sanitizers: each file under tests/fuzz/archive/{corpus,regressions}/<target>/ runs through <target>.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_bodies.h"
#include "mvarcreader.h"

namespace fs = std::filesystem;

namespace {

int Replay(const char *target, void (*body)(const uint8_t *, size_t)) {
    int count = 0;
    for (const char *kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(MORVA_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto &entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            body(data.data(), data.size());
            count++;
        }
    }
    return count;
}

} // namespace

TEST(FuzzInputs, ReplayThroughTheDecoders) {
    EXPECT_GT(Replay("lz", MorvaFuzz::Lz), 0);
    EXPECT_GT(Replay("huffman", MorvaFuzz::Huffman), 0);
    EXPECT_GT(Replay("archive", MorvaFuzz::Archive), 0);
    EXPECT_GT(Replay("textpack", MorvaFuzz::TextPack), 0);
    EXPECT_GT(Replay("names", MorvaFuzz::Names), 0);
    EXPECT_GT(Replay("table", MorvaFuzz::Table), 0);
}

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
