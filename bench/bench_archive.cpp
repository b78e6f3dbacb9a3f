// Reading game data through archives against reading the plain file and against zlib, on the
// same content in one run: about 24 MB of mixed game-like data (text, images, audio, already
// compressed assets, padding) stored as one plain file and as one member of an archive in each
// storage mode. Prints MB/s of content delivered (open, decode, read, close), the ratio to zlib
// inflate of the same content, the decoders alone in memory, and the packer's compression ratio
// next to zlib level 6.
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "benchutil.h"
#include "mvarchive.h"
#include "mvarcencode.h"
#include "mvarcwriter.h"

using Bytes = std::vector<uint8_t>;
using MorvaBench::BestSeconds;
using MorvaBench::Seconds;

namespace {

MorvaBench::XorShift32 Random(0x12345678u);

void AppendText(Bytes &b, size_t n) {
    static const char *words[] = {"\"position\": ", "\"sprite\": \"enemy_", "walk", "idle", "0.25, ", "1.0, ",
                                  "\"frames\": [", "], ", "{\n    ", "\n}", "\"name\": \"", "boss", "level_03"};
    const size_t end = b.size() + n;
    while (b.size() < end) {
        const char *w = words[Random() % 13];
        b.insert(b.end(), w, w + strlen(w));
        if (Random() % 4 == 0) {
            const std::string number = std::to_string(Random() % 2000);
            b.insert(b.end(), number.begin(), number.end());
        }
    }
    b.resize(end);
}

// RGBA tiles: gradients with a little noise and repeated tiles.
void AppendImage(Bytes &b, size_t n) {
    const size_t end = b.size() + n;
    while (b.size() < end) {
        const uint32_t base = Random();
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                b.push_back(static_cast<uint8_t>((base & 0xFF) + x * 2 + (Random() & 3)));
                b.push_back(static_cast<uint8_t>(((base >> 8) & 0xFF) + y * 2));
                b.push_back(static_cast<uint8_t>((base >> 16) & 0xFF));
                b.push_back(x < 4 || y < 4 ? 0 : 255);
            }
    }
    b.resize(end);
}

// 16-bit samples of a few mixed tones with noise.
void AppendAudio(Bytes &b, size_t n) {
    const size_t end = b.size() + n;
    int phase = 0;
    while (b.size() < end) {
        const int sample = static_cast<int>(8000.0 * sin(phase * 0.031) + 3000.0 * sin(phase * 0.17)) + static_cast<int>(Random() % 64) - 32;
        b.push_back(static_cast<uint8_t>(sample));
        b.push_back(static_cast<uint8_t>(sample >> 8));
        phase++;
    }
    b.resize(end);
}

void AppendNoise(Bytes &b, size_t n) {
    for (size_t i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(Random()));
}

// The content and where each of its assets (one kind of data each) starts.
Bytes MixedContent(size_t total, std::vector<size_t> *starts) {
    Bytes b;
    b.reserve(total);
    while (b.size() < total) {
        starts->push_back(b.size());
        const size_t n = 65536 + Random() % (1 << 20);
        switch (Random() % 10) {
        case 0: case 1: case 2: AppendText(b, n); break;
        case 3: case 4: case 5: AppendImage(b, n); break;
        case 6: case 7: AppendAudio(b, n); break;
        case 8: AppendNoise(b, n); break;
        default: b.insert(b.end(), n, 0); break;
        }
    }
    b.resize(total);
    return b;
}

bool WriteFileBytes(const wchar_t *path, const Bytes &data) {
    FILE *f = _wfopen(path, L"wb");
    if (f == nullptr) return false;
    const bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

// Open, read everything in 1 MiB pieces and close through the installed table; the best of a few runs.
double TimeRead(const wchar_t *path, const Bytes &expected) {
    double best = 1e9;
    Bytes buffer(expected.size());
    for (int run = 0; run < 4; run++) {
        const double start = Seconds();
        const Morva::FileHandleValue f = Morva::FileOps.OpenFile(path, 0, 0, 0);
        if (f == 0) return -1;
        size_t done = 0;
        for (;;) {
            const size_t got = Morva::FileOps.ReadFileData(buffer.data() + done, 1, std::min<size_t>(1 << 20, buffer.size() - done), f);
            if (got == 0) break;
            done += got;
        }
        Morva::FileOps.CloseFile(f);
        const double t = Seconds() - start;
        if (done != expected.size() || buffer != expected) return -1;
        best = std::min(best, t);
    }
    return best;
}

// How a game reads one file: open, take its size, allocate fresh memory, read it whole, close.
uint8_t *GameRead(const wchar_t *path, size_t *size) {
    const Morva::FileHandleValue f = Morva::FileOps.OpenFile(path, 0, 0, 0);
    if (f == 0) return nullptr;
    Morva::FileOps.SeekFile(f, 0, 2);
    *size = static_cast<size_t>(Morva::FileOps.TellFile(f));
    Morva::FileOps.SeekFile(f, 0, 0);
    uint8_t *data = static_cast<uint8_t *>(malloc(*size + 1));
    const size_t got = Morva::FileOps.ReadFileData(data, 1, *size, f);
    Morva::FileOps.CloseFile(f);
    if (got != *size) {
        free(data);
        return nullptr;
    }
    return data;
}

// The same for a zlib-packed file (its content size first, 4 bytes): read, then inflate into fresh memory.
uint8_t *GameReadZlib(const wchar_t *path, size_t *size) {
    size_t packedSize;
    uint8_t *packed = GameRead(path, &packedSize);
    if (packed == nullptr || packedSize < 4) return nullptr;
    uLongf n = packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<uLongf>(packed[3]) << 24;
    uint8_t *data = static_cast<uint8_t *>(malloc(n + 1));
    const int result = uncompress(data, &n, packed + 4, static_cast<uLong>(packedSize - 4));
    free(packed);
    if (result != Z_OK) {
        free(data);
        return nullptr;
    }
    *size = n;
    return data;
}

} // namespace

int main() {
    const size_t total = 24u << 20;
    const double mb = static_cast<double>(total) / 1e6;
    std::vector<size_t> starts;
    const Bytes content = MixedContent(total, &starts);
    printf("content: %.1f MB of mixed game-like data\n", mb);

    // zlib: level 6 and inflate.
    uLongf zSize = compressBound(static_cast<uLong>(total));
    Bytes z(zSize);
    const double zPack = BestSeconds(1, [&] { zSize = compressBound(static_cast<uLong>(total)); compress2(z.data(), &zSize, content.data(), static_cast<uLong>(total), 6); });
    Bytes out(total);
    const double inflate = BestSeconds(4, [&] { uLongf n = static_cast<uLongf>(total); uncompress(out.data(), &n, z.data(), zSize); });
    if (out != content) return printf("zlib round trip failed\n"), 1;
    const double inflateMBs = mb / inflate;

    // The decoders alone, in memory.
    const Bytes lz = MvArc::LzEncode(content.data(), content.size());
    const double lzOnly = BestSeconds(4, [&] { Morva::LzDecode(lz.data(), lz.size(), out.data(), out.size()); });
    if (out != content) return printf("LZ round trip failed\n"), 1;
    Bytes huff;
    MvArc::HuffmanEncode(content.data(), content.size(), &huff);
    const double huffOnly = BestSeconds(4, [&] { Morva::HuffmanDecode(huff.data(), huff.size(), out.data(), out.size()); });
    if (out != content) return printf("Huffman round trip failed\n"), 1;
    printf("\nin memory                MB/s   x inflate\n");
    printf("  zlib inflate         %8.0f   %6.2f\n", inflateMBs, 1.0);
    printf("  LzDecode             %8.0f   %6.2f\n", mb / lzOnly, (mb / lzOnly) / inflateMBs);
    printf("  HuffmanDecode        %8.0f   %6.2f\n", mb / huffOnly, (mb / huffOnly) / inflateMBs);

    // The plain file and one archive per storage mode, read through the archive-aware table.
    CreateDirectoryW(L"bench_archive", nullptr);
    SetCurrentDirectoryW(L"bench_archive");
    if (!WriteFileBytes(L"content.bin", content)) return printf("cannot write content.bin\n"), 1;
    struct Mode {
        const char *Name;
        const wchar_t *Folder;
        bool Lz;
        int HuffmanKB;
    };
    const Mode modes[] = {{"plain member", L"PLAIN", false, 0},         {"LZ", L"LZ", true, 0},
                          {"Huffman whole", L"HUFF", false, 255},      {"Huffman head+tail 16K", L"ENDS", false, 16},
                          {"Huffman over LZ", L"LZHUFF", true, 255}};
    printf("\nthrough FileOps (scrambled, key \"mva\")      MB/s   x inflate   stored/content\n");
    const double plainFile = TimeRead(L"content.bin", content);
    printf("  %-36s %8.0f   %6.2f\n", "plain file", mb / plainFile, (mb / plainFile) / inflateMBs);
    Morva::SetArchiveKeyString("mva");
    for (const Mode &mode : modes) {
        MvArc::PackNode root;
        root.IsDirectory = true;
        MvArc::PackNode member;
        member.Name = {'c', 'o', 'n', 't', 'e', 'n', 't', '.', 'b', 'i', 'n'};
        member.HasContent = true;
        member.Content = content;
        root.Children.push_back(member);
        MvArc::PackOptions options;
        options.Key = "mva";
        options.Lz = mode.Lz;
        options.HuffmanKB = mode.HuffmanKB;
        options.Always = true;
        const std::wstring archive = std::wstring(mode.Folder) + L".MVA";
        FILE *file = _wfopen(archive.c_str(), L"w+b");
        if (file == nullptr) return printf("cannot write %ls\n", archive.c_str()), 1;
        MvArc::FileSink sink(file);
        const double packStart = Seconds();
        const MvArc::PackResult packed = MvArc::WriteArchive(root, options, sink);
        const double packTime = Seconds() - packStart;
        fclose(file);
        if (!packed.Ok) return printf("packing failed: %s\n", packed.Error.c_str()), 1;
        const std::wstring path = std::wstring(mode.Folder) + L"\\content.bin";
        const double t = TimeRead(path.c_str(), content);
        if (t < 0) return printf("reading %s failed\n", mode.Name), 1;
        printf("  %-36s %8.0f   %6.2f      %.3f   (packed at %.1f MB/s)\n", mode.Name, mb / t, (mb / t) / inflateMBs,
               static_cast<double>(packed.Members[0].StoredSize) / static_cast<double>(total), mb / packTime);
    }
    printf("\ncompression of the content as one member: zlib level 6 %.3f (at %.1f MB/s); LZ alone %.3f\n",
           static_cast<double>(zSize) / total, mb / zPack, static_cast<double>(lz.size()) / total);

    // As a game keeps it: one file per asset, packed with the defaults (LZ, then Huffman, each
    // only where it makes the file smaller), against zlib level 6 of each file.
    MvArc::PackNode folder;
    folder.IsDirectory = true;
    uint64_t zlibTotal = 0;
    for (size_t i = 0; i < starts.size(); i++) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : total;
        MvArc::PackNode asset;
        const std::string name = "asset" + std::to_string(i) + ".bin";
        asset.Name.assign(name.begin(), name.end());
        asset.HasContent = true;
        asset.Content.assign(content.begin() + static_cast<std::ptrdiff_t>(starts[i]), content.begin() + static_cast<std::ptrdiff_t>(end));
        uLongf n = compressBound(static_cast<uLong>(asset.Content.size()));
        Bytes zAsset(n);
        compress2(zAsset.data(), &n, asset.Content.data(), static_cast<uLong>(asset.Content.size()), 6);
        zlibTotal += n;
        folder.Children.push_back(std::move(asset));
    }
    MvArc::PackOptions defaults;
    defaults.Key = "mva";
    MvArc::MemorySink sink;
    const MvArc::PackResult assets = MvArc::WriteArchive(folder, defaults, sink);
    if (!assets.Ok) return printf("packing the assets failed: %s\n", assets.Error.c_str()), 1;
    printf("compression as %zu asset files: mvarc defaults %.3f (whole archive), zlib level 6 per file %.3f\n",
           starts.size(), static_cast<double>(assets.ArchiveBytes) / total, static_cast<double>(zlibTotal) / total);

    // Like for like, as a game reads its assets: each asset as a zlib-packed file (level 6) read
    // and inflated into fresh memory, against the same asset as an archive member read into fresh
    // memory. Rounds alternate between the ways so that load from elsewhere hits them alike.
    CreateDirectoryW(L"z", nullptr);
    std::vector<std::wstring> zPaths;
    for (size_t i = 0; i < folder.Children.size(); i++) {
        const Bytes &asset = folder.Children[i].Content;
        uLongf n = compressBound(static_cast<uLong>(asset.size()));
        Bytes file(n + 4);
        compress2(file.data() + 4, &n, asset.data(), static_cast<uLong>(asset.size()), 6);
        file.resize(n + 4);
        for (int b = 0; b < 4; b++) file[b] = static_cast<uint8_t>(asset.size() >> (8 * b));
        zPaths.push_back(L"z\\asset" + std::to_wstring(i) + L".z");
        if (!WriteFileBytes(zPaths.back().c_str(), file)) return printf("cannot write %ls\n", zPaths.back().c_str()), 1;
    }
    struct Way {
        const char *Name;
        const wchar_t *Folder;   // null: the zlib files
        bool Lz;
        int HuffmanKB;
        double Best;
    };
    Way ways[] = {{"zlib file, inflated", nullptr, false, 0, 1e30}, {"LZ members", L"GLZ", true, 0, 1e30},
                  {"Huffman members", L"GHUFF", false, 255, 1e30},   {"Huffman over LZ members", L"GLZHUFF", true, 255, 1e30},
                  {"plain members", L"GPLAIN", false, 0, 1e30},      {"mvarc defaults", L"GDEF", true, 255, 1e30}};
    for (Way &way : ways) {
        if (way.Folder == nullptr) continue;
        MvArc::PackOptions options;
        options.Key = "mva";
        options.Lz = way.Lz;
        options.HuffmanKB = way.HuffmanKB;
        options.Always = std::string(way.Name) != "mvarc defaults";
        const std::wstring archive = std::wstring(way.Folder) + L".MVA";
        FILE *file = _wfopen(archive.c_str(), L"w+b");
        if (file == nullptr) return printf("cannot write %ls\n", archive.c_str()), 1;
        MvArc::FileSink fileSink(file);
        const bool ok = MvArc::WriteArchive(folder, options, fileSink).Ok;
        fclose(file);
        if (!ok) return printf("packing %s failed\n", way.Name), 1;
    }
    auto assetPath = [&](const Way &way, size_t i) {
        return way.Folder == nullptr ? zPaths[i] : std::wstring(way.Folder) + L"\\asset" + std::to_wstring(i) + L".bin";
    };
    // Every way delivers every asset byte for byte before it is timed.
    for (const Way &way : ways) {
        for (size_t i = 0; i < folder.Children.size(); i++) {
            size_t size = 0;
            const std::wstring path = assetPath(way, i);
            uint8_t *data = way.Folder == nullptr ? GameReadZlib(path.c_str(), &size) : GameRead(path.c_str(), &size);
            const Bytes &asset = folder.Children[i].Content;
            const bool same = data != nullptr && size == asset.size() && memcmp(data, asset.data(), size) == 0;
            free(data);
            if (!same) return printf("%s: asset %zu does not read back\n", way.Name, i), 1;
        }
    }
    for (int round = 0; round < 7; round++) {
        for (Way &way : ways) {
            const double start = Seconds();
            for (size_t i = 0; i < folder.Children.size(); i++) {
                size_t size = 0;
                const std::wstring path = assetPath(way, i);
                free(way.Folder == nullptr ? GameReadZlib(path.c_str(), &size) : GameRead(path.c_str(), &size));
            }
            way.Best = std::min(way.Best, Seconds() - start);
        }
    }
    printf("\nas a game reads %zu assets (open, allocate, read, close; best of 7)   MB/s   x zlib file\n", folder.Children.size());
    for (const Way &way : ways)
        printf("  %-44s %8.0f   %6.2f\n", way.Name, mb / way.Best, ways[0].Best / way.Best);
    Morva::ReleaseUnusedArchives();
    return 0;
}
