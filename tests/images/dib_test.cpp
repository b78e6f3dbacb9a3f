// Loading through the installed file-system table (plain files and archive folders), and the
// exchange with GDI bitmaps.
#include <windows.h>

#include <filesystem>

#include "imagetest.h"
#include "mvarccharset.h"
#include "mvarchive.h"
#include "mvarcwriter.h"

using namespace Morva;
using namespace ImageTest;

namespace {

// A minimal file-system table over Win32 files, installed for the duration of a test.
FileHandleValue TestOpen(const wchar_t *path, int, int, int) {
    // Opens an existing file for reading and lets other readers share it. OPEN_EXISTING makes a
    // missing file an error instead of creating one, which the missing-file tests depend on.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so it has to be turned
    // into 0, the failure value of this table.
    return file == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<FileHandleValue>(file);
}
int TestClose(FileHandleValue file) { return CloseHandle(reinterpret_cast<HANDLE>(file)) ? 0 : -1; }
// A move by zero from the current position changes nothing and hands back where the file stands.
int64_t TestTell(FileHandleValue file) {
    LARGE_INTEGER zero = {}, at;
    SetFilePointerEx(reinterpret_cast<HANDLE>(file), zero, &at, FILE_CURRENT);
    return at.QuadPart;
}
// Turns the three origins (0 start, 1 current, otherwise end) into an absolute position and holds
// it within 0 and the file size. In a 100-byte file, offset -150 from the end gives -50 and
// becomes 0; offset 20 from the end gives 120 and becomes 100. Without the limits Win32 would
// refuse the first and accept the second.
int TestSeek(FileHandleValue file, int64_t offset, int origin) {
    LARGE_INTEGER size, target;
    GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size);
    target.QuadPart = origin == 0 ? offset : origin == 1 ? TestTell(file) + offset : size.QuadPart + offset;
    if (target.QuadPart < 0) target.QuadPart = 0;
    if (target.QuadPart > size.QuadPart) target.QuadPart = size.QuadPart;
    return SetFilePointerEx(reinterpret_cast<HANDLE>(file), target, nullptr, FILE_BEGIN) ? 0 : -1;
}
// Counts whole elements, as fread does. With 10 bytes left, size 4 and count 5, ReadFile delivers
// 10 bytes and the result is 2. The test for size 0 comes first because the last line divides by
// it.
size_t TestRead(void *buffer, size_t size, size_t count, FileHandleValue file) {
    DWORD got = 0;
    if (size == 0 || !ReadFile(reinterpret_cast<HANDLE>(file), buffer, DWORD(size * count), &got, nullptr)) return 0;
    return got / size;
}
// The answer is always 0, so the end of a file shows in the short count from TestRead and not
// here.
int TestEof(FileHandleValue) { return 0; }
// The handles are not opened for overlapped reading, so ReadFile has finished by the time TestRead
// returns and nothing is ever pending.
int TestIdle(FileHandleValue) { return 1; }

// Keeps a copy of the global table and puts it back when the scope ends. A failed ASSERT returns
// from the test early, and the destructor still runs then, so later tests do not inherit these
// functions. It must be declared before the first load.
struct InstalledTestFiles {
    FileSystemOps Saved;
    // The copy is made in the initialiser list, before the body overwrites the entries; entries
    // not named here keep their installed values.
    InstalledTestFiles() : Saved(FileOps) {
        FileOps.OpenFile = TestOpen;
        FileOps.CloseFile = TestClose;
        FileOps.TellFile = TestTell;
        FileOps.SeekFile = TestSeek;
        FileOps.ReadFileData = TestRead;
        FileOps.EofFile = TestEof;
        FileOps.IdleFile = TestIdle;
    }
    ~InstalledTestFiles() { FileOps = Saved; }
};

// The colour table must follow the 40-byte header directly, since GDI looks for it there. 256
// entries are enough for palettes of up to 8 bits.
struct Dib {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
};

// A negative height means that the top row is stored first, a positive one that the bottom row is.
// The colour count stays 0, which for palette depths means the full table of 2 to the power of the
// bit count.
Dib MakeHeader(int w, int h, int bits, DWORD compression) {
    Dib dib = {};
    dib.Header.biSize = sizeof(BITMAPINFOHEADER);
    dib.Header.biWidth = w;
    dib.Header.biHeight = h;
    dib.Header.biPlanes = 1;
    dib.Header.biBitCount = WORD(bits);
    dib.Header.biCompression = compression;
    return dib;
}

} // namespace

TEST(ImageFiles, LoadThroughTheInstalledFileSystem) {
    InstalledTestFiles files;
    for (const char *name : {"rgba8.png", "progressive.jpg", "rle4.bmp", "rle32.tga", "dxt5.dds", "raw16.bgra"}) {
        SCOPED_TRACE(name);
        BaseImage fromFile, fromMemory;
        ASSERT_EQ(LoadBaseImageFile(FixturePath(name).c_str(), &fromFile), 0);
        const std::vector<unsigned char> bytes = Fixture(name);
        ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &fromMemory), 0);
        // Width and data size are fatal checks because the memcmp below reads the same number of
        // bytes from both images.
        ASSERT_EQ(fromFile.Width, fromMemory.Width);
        ASSERT_EQ(GetBaseImageDataSize(&fromFile), GetBaseImageDataSize(&fromMemory));
        EXPECT_EQ(memcmp(fromFile.Pixels, fromMemory.Pixels, size_t(GetBaseImageDataSize(&fromFile))), 0);
        ReleaseBaseImage(&fromFile);
        ReleaseBaseImage(&fromMemory);
    }
    BaseImage missing;
    EXPECT_EQ(LoadBaseImageFile(FixturePath("no-such-file.png").c_str(), &missing), -1);
    // A null path gives the same -1 as a missing file.
    EXPECT_EQ(LoadBaseImageFile(nullptr, &missing), -1);

    // The alpha image of a file is the file with "_a" before its extension.
    ImageLoadContext context;
    // The alpha loads below take this captured context as their first argument.
    CaptureImageLoadContext(&context);
    BaseImage image, alpha;
    const std::wstring withAlpha = FixturePath("grey2.png");   // grey2_a.png does not exist
    // The result 1 means that the picture was loaded but no alpha image was found; 0, as for the
    // pair below, means both were loaded. The last argument turns on mirroring.
    EXPECT_EQ(LoadBaseImageWithAlpha(&context, withAlpha.c_str(), nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0), 1);
    // The alpha image holds no pixels here, so the picture alone is released.
    EXPECT_EQ(alpha.Pixels, nullptr);
    ReleaseBaseImage(&image);
    // pair.bmp with pair_a.bmp (a PNG: decoders go by content) beside it, both mirrored alike.
    ASSERT_TRUE(CopyFileW(FixturePath("rgb24.bmp").c_str(), L"pair.bmp", FALSE));
    // FALSE lets the copy overwrite files left by an earlier run that stopped at an ASSERT before
    // the deletes.
    ASSERT_TRUE(CopyFileW(FixturePath("grey8.png").c_str(), L"pair_a.bmp", FALSE));
    EXPECT_EQ(LoadBaseImageWithAlpha(&context, L"pair.bmp", nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 1), 0);
    ASSERT_NE(alpha.Pixels, nullptr);
    BaseImage plainAlpha;
    const std::vector<unsigned char> grey = Fixture("grey8.png");
    ASSERT_EQ(LoadBaseImageMemory(grey.data(), grey.size(), &plainAlpha), 0);
    // After mirroring, column 0 holds what was the last column, so it is compared with column
    // Width - 1 of the unmirrored picture.
    EXPECT_EQ(PixelOf(alpha, 0, 0).R, PixelOf(plainAlpha, plainAlpha.Width - 1, 0).R);
    ReleaseBaseImage(&plainAlpha);
    ReleaseBaseImage(&image);
    ReleaseBaseImage(&alpha);
    DeleteFileW(L"pair.bmp");
    DeleteFileW(L"pair_a.bmp");
}

// Writes an archive holding each (path inside, bytes) pair, keyed like the test driver's archives.
void WriteArchive(const std::wstring &path, const std::vector<std::pair<std::wstring, std::vector<unsigned char>>> &files) {
    // The tree is built in memory first, then packed and written out in one go.
    MvArc::PackNode root;
    root.IsDirectory = true;
    for (const auto &file : files) {
        // The walk for each file starts again at the root, so the files may come in any order.
        MvArc::PackNode *node = &root;
        std::wstring rest = file.first;
        // One pass takes one part of the path. For "img/obj/object.png" the passes handle "img"
        // and "obj" as directories and then "object.png", where no slash is found and the loop
        // ends.
        for (;;) {
            const size_t slash = rest.find(L'/');
            MvArc::PackNode child;
            // Without a slash the position is npos, and substr then takes the whole rest.
            // ASSERT_TRUE returns from the function on failure, which is possible because the
            // function returns void.
            ASSERT_TRUE(MvArc::EncodeArchiveName(std::filesystem::path(rest.substr(0, slash)), 65001, &child.Name));
            child.IsDirectory = slash != std::wstring::npos;
            child.Attributes = child.IsDirectory ? 0x10 : 0x20;
            MvArc::PackNode *found = nullptr;
            // A name already present is reused, so that two files of one folder end up under a
            // single directory node.
            for (MvArc::PackNode &existing : node->Children)
                if (existing.Name == child.Name) found = &existing;
            if (found == nullptr) {
                node->Children.push_back(child);
                // The pointer is taken after push_back, since adding a child can move its
                // siblings. The parent stays where it is, because its own list of siblings is not
                // changed here.
                found = &node->Children.back();
            }
            node = found;
            if (slash == std::wstring::npos) break;
            rest = rest.substr(slash + 1);
        }
        // After the loop the node is the last part of the path, the file itself. If a path is
        // given twice, the later bytes replace the earlier ones.
        node->HasContent = true;
        node->Content.assign(file.second.begin(), file.second.end());
    }
    MvArc::PackOptions options;
    // This must be the same string that the archive test passes to SetArchiveKeyString.
    options.Key = "mva";
    MvArc::MemorySink sink;
    ASSERT_TRUE(MvArc::WriteArchive(root, options, sink).Ok);
    // Creates the missing parent folders and accepts existing ones. Mode "wb" then empties an
    // existing file, so each call replaces the previous archive.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(sink.Bytes.data(), 1, sink.Bytes.size(), f);
    fclose(f);
}

// The plain counterpart of WriteArchive: the bytes go to disk unchanged, under folders made on
// demand.
void WritePlain(const std::wstring &path, const std::vector<unsigned char> &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// An image in an archive standing in for a folder loads exactly like the same plain file.
TEST(ImageFiles, ArchiveFoldersLoadLikePlainFiles) {
    const FileSystemOps saved = FileOps;
    // One table has to serve both sides of the comparison: the plain path leads through real
    // folders, while for the packed path the test writes an archive and no folder named data.
    FileOps = ArchiveFileSystemOps;
    SetArchiveKeyString("mva");
    for (const char *name : {"rgba8.png", "progressive.jpg", "rle8.bmp", "rle32.tga", "dxt1mips.dds", "raw16.bgra"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> bytes = Fixture(name);
        // The last four characters of the fixture name are appended to "object": "rgba8.png" has 9
        // characters, the part from position 5 is ".png", and the file becomes "object.png".
        const std::wstring file = std::wstring(L"object") + std::wstring(name, name + strlen(name)).substr(strlen(name) - 4);
        WritePlain(L"plain\\data\\img\\obj\\" + file, bytes);
        // DATA.MVA takes the place of the folder packed\data, so the inner path starts below that
        // folder, at img. It is written with forward slashes because WriteArchive splits there.
        WriteArchive(L"packed\\DATA.MVA", {{L"img/obj/" + file, bytes}});
        BaseImage plain, packed;
        ASSERT_EQ(LoadBaseImageFile((L"plain\\data\\img\\obj\\" + file).c_str(), &plain), 0);
        ASSERT_EQ(LoadBaseImageFile((L"packed\\data\\img\\obj\\" + file).c_str(), &packed), 0);
        ASSERT_EQ(GetBaseImageDataSize(&plain), GetBaseImageDataSize(&packed));
        EXPECT_EQ(memcmp(plain.Pixels, packed.Pixels, size_t(GetBaseImageDataSize(&plain))), 0);
        // The level count matters for dxt1mips.dds; equal bytes alone would not show that it was
        // carried over.
        EXPECT_EQ(plain.MipLevels, packed.MipLevels);
        ReleaseBaseImage(&plain);
        ReleaseBaseImage(&packed);
        // The next pass writes a different DATA.MVA to the same path, so the archive opened in
        // this pass must be let go first.
        ReleaseUnusedArchives();
    }
    FileOps = saved;
}

TEST(Dibs, DibsBecomeBaseImages) {
    // Top-down 24-bit: copied, with the row pitch rounded up to 4.
    Dib dib = MakeHeader(3, -2, 24, BI_RGB);
    // Three pixels of 3 bytes make 9, which rounds up to 12; the zeros are the padding, and two
    // rows give 24 bytes.
    const uint8_t bits24[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    BaseImage image;
    // The result 1 means success and -1 refusal.
    ASSERT_EQ(ConvertDibToBaseImage(&dib, bits24, &image), 1);
    EXPECT_EQ(image.Pitch, 12u);
    EXPECT_EQ(image.Format.BitsPerPixel, 24);
    EXPECT_EQ(memcmp(image.Pixels, bits24, 24), 0);
    ReleaseBaseImage(&image);

    // Top-down bit fields (5:6:5) take their masks from after the header.
    struct {
        BITMAPINFOHEADER Header;
        // The masks sit directly behind the 40 header bytes, where a BI_BITFIELDS bitmap with this
        // header keeps them.
        DWORD Masks[3];
    } fields = {MakeHeader(2, -1, 16, BI_BITFIELDS).Header, {0xF800, 0x7E0, 0x1F}};
    const uint16_t bits16[2] = {0xF800, 0x001F};
    ASSERT_EQ(ConvertDibToBaseImage(&fields, bits16, &image), 1);
    EXPECT_EQ(image.Format.RedMask, 0xF800u);
    EXPECT_EQ(image.Format.GreenBits, 6);
    // 0xF800 has all five red bits set, and 31 of 31 scales to 255.
    EXPECT_EQ(PixelOf(image, 0, 0).R, 255);
    EXPECT_EQ(PixelOf(image, 1, 0).B, 255);
    ReleaseBaseImage(&image);

    // Top-down 32-bit BI_RGB: the fourth byte is unused.
    dib = MakeHeader(2, -1, 32, BI_RGB);
    const uint32_t bits32[2] = {0x00112233, 0x00445566};
    ASSERT_EQ(ConvertDibToBaseImage(&dib, bits32, &image), 1);
    // With an alpha mask the zero in the top byte would read as fully transparent, so the image
    // must have none.
    EXPECT_EQ(image.Format.AlphaMask, 0u);
    EXPECT_EQ(PixelOf(image, 1, 0).G, 0x55);
    ReleaseBaseImage(&image);

    // A bottom-up 4-bit palette DIB is drawn by GDI into a 24-bit image.
    dib = MakeHeader(3, 2, 4, BI_RGB);
    // RGBQUAD stores blue, green, red: entry 1 has red 0x30, entry 2 has red 0x60 and blue 0x40.
    dib.Colors[1] = {0x10, 0x20, 0x30, 0};
    dib.Colors[2] = {0x40, 0x50, 0x60, 0};
    // The high half of a byte is the left pixel, and 12 bits are padded to 4 bytes. The bottom row
    // 0x12 0x10 holds the indices 1 2 1, the top row 0x21 0x20 holds 2 1 2.
    const uint8_t bits4[8] = {0x12, 0x10, 0, 0, 0x21, 0x20, 0, 0};   // bottom row first
    ASSERT_EQ(ConvertDibToBaseImage(&dib, bits4, &image), 1);
    EXPECT_EQ(image.Format.BitsPerPixel, 24);
    EXPECT_EQ(image.Pitch, 12u);
    // The two left corners have different indices, 2 above and 1 below, so a picture left upside
    // down would fail here.
    const Rgba topLeft = PixelOf(image, 0, 0), bottomLeft = PixelOf(image, 0, 1), topRight = PixelOf(image, 2, 0);
    EXPECT_EQ(topLeft.R, 0x60);
    EXPECT_EQ(topLeft.B, 0x40);
    EXPECT_EQ(bottomLeft.R, 0x30);
    EXPECT_EQ(topRight.R, 0x60);
    ReleaseBaseImage(&image);
}

// Version 4 and 5 headers hold their masks inside (where the masks of a 40-byte header follow
// it); nothing past a header is read. Core headers (12 bytes) are drawn by the system.
TEST(Dibs, LongerAndShorterHeadersBecomeBaseImages) {
    // Blue in the low byte and red in the third: not the default layout. What follows the header
    // is another layout, which must not be taken.
    struct {
        BITMAPV5HEADER Header;
        DWORD After[4];
    } v5 = {};
    v5.Header.bV5Size = sizeof(BITMAPV5HEADER);
    v5.Header.bV5Width = 2;
    v5.Header.bV5Height = -1;
    v5.Header.bV5Planes = 1;
    v5.Header.bV5BitCount = 32;
    v5.Header.bV5Compression = BI_BITFIELDS;
    v5.Header.bV5RedMask = 0xFF;
    v5.Header.bV5GreenMask = 0xFF00;
    v5.Header.bV5BlueMask = 0xFF0000;
    // These 5:6:5 masks stand where the masks of a 40-byte header would follow it; reading them
    // would give a red mask of 0xF800 instead of 0xFF.
    v5.After[0] = 0xF800, v5.After[1] = 0x7E0, v5.After[2] = 0x1F;
    // With red in the low byte, 0x00332211 is red 0x11, green 0x22 and blue 0x33.
    const uint32_t bits32[2] = {0x00332211, 0x00000044};
    BaseImage image;
    ASSERT_EQ(ConvertDibToBaseImage(&v5, bits32, &image), 1);
    EXPECT_EQ(image.Format.RedMask, 0xFFu);
    EXPECT_EQ(image.Format.BlueMask, 0xFF0000u);
    const Rgba first = PixelOf(image, 0, 0);
    EXPECT_EQ(first.R, 0x11);
    EXPECT_EQ(first.G, 0x22);
    EXPECT_EQ(first.B, 0x33);
    EXPECT_EQ(PixelOf(image, 1, 0).R, 0x44);
    ReleaseBaseImage(&image);

    // A version 4 header with 5:6:5 masks over 16-bit pixels.
    struct {
        BITMAPV4HEADER Header;
        DWORD After[4];
    } v4 = {};
    v4.Header.bV4Size = sizeof(BITMAPV4HEADER);
    v4.Header.bV4Width = 2;
    v4.Header.bV4Height = -1;
    v4.Header.bV4Planes = 1;
    v4.Header.bV4BitCount = 16;
    v4.Header.bV4V4Compression = BI_BITFIELDS;
    v4.Header.bV4RedMask = 0xF800;
    v4.Header.bV4GreenMask = 0x7E0;
    v4.Header.bV4BlueMask = 0x1F;
    // A 5:5:5 layout as the bait: if it were taken, green would have 5 bits and not 6.
    v4.After[0] = 0x7C00, v4.After[1] = 0x3E0, v4.After[2] = 0x1F;
    const uint16_t bits16[2] = {0xF800, 0x07E0};
    ASSERT_EQ(ConvertDibToBaseImage(&v4, bits16, &image), 1);
    EXPECT_EQ(image.Format.RedMask, 0xF800u);
    EXPECT_EQ(image.Format.GreenBits, 6);
    EXPECT_EQ(PixelOf(image, 0, 0).R, 255);
    EXPECT_EQ(PixelOf(image, 1, 0).G, 255);
    ReleaseBaseImage(&image);

    // A core header of a 24-bit bottom-up picture, 2 x 2: its sizes are 16-bit fields.
    struct {
        BITMAPCOREHEADER Header;
        uint8_t After[32];
    } core = {};
    core.Header.bcSize = sizeof(BITMAPCOREHEADER);
    core.Header.bcWidth = 2;
    core.Header.bcHeight = 2;
    core.Header.bcPlanes = 1;
    core.Header.bcBitCount = 24;
    // Nonzero filler, so that a converter which took the bytes after the 12-byte header for
    // further fields would meet large values and not harmless zeros.
    memset(core.After, 0x7F, sizeof(core.After));
    // Two pixels take 6 bytes, padded to 8. The second row is the top one, so pixel (0, 0) has
    // blue 7, and pixel (1, 1) is 4, 5, 6 with red 6.
    const uint8_t bits24[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};   // bottom row first
    ASSERT_EQ(ConvertDibToBaseImage(&core, bits24, &image), 1);
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(PixelOf(image, 0, 0).B, 7);
    EXPECT_EQ(PixelOf(image, 1, 1).R, 6);
    ReleaseBaseImage(&image);

    // Any other header size is refused.
    BITMAPINFOHEADER odd = MakeHeader(2, -1, 32, BI_RGB).Header;
    // The other fields stay valid, so the size alone, which is none of 12, 40, 108 and 124, causes
    // the refusal.
    odd.biSize = 20;
    EXPECT_EQ(ConvertDibToBaseImage(&odd, bits32, &image), -1);
}

TEST(ImageFiles, AFileThatCannotBeOpenedSaysSo) {
    InstalledTestFiles files;
    // The log is emptied first, so that the search below cannot find a message from an earlier
    // test.
    MorvaTest::StartFreshLog();
    BaseImage image;
    EXPECT_EQ(LoadBaseImageFile(L"Z:\\nowhere\\missing.png", &image), -1);
    // A failed load leaves no pixels behind, so there is nothing to release.
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(GetLastErrorCode(), ImageErrorOpen);
    EXPECT_NE(std::wstring(GetLastErrorMessage()).find(L"missing.png"), std::wstring::npos);
    EXPECT_NE(MorvaTest::ReadLog().find(L"missing.png"), std::wstring::npos);
    MorvaTest::StartFreshLog();
}

TEST(Dibs, BaseImagesBecomeDibs) {
    uint8_t info[DibInfoBytes];
    void *bits = nullptr;
    // An RGB8 image with a four-byte pitch serves as it is.
    BaseImage rgb = {};
    SetupRGB8Format(&rgb.Format);
    // Four pixels of 3 bytes make 12, already a multiple of four, so no new rows are needed.
    rgb.Width = 4, rgb.Height = 2, rgb.Pitch = 12;
    std::vector<uint8_t> pixels(24, 7);
    rgb.Pixels = pixels.data();
    // The result tells who owns the bits: 0 means they are the image's own pixels and must not be
    // freed separately, 1 means a new buffer that the caller frees with MV_FREE.
    ASSERT_EQ(ConvertBaseImageToDib(&rgb, info, &bits), 0);
    EXPECT_EQ(bits, rgb.Pixels);
    // The pointer looks into the info buffer, so after later conversions it shows their headers
    // too.
    const BITMAPINFOHEADER *h = reinterpret_cast<BITMAPINFOHEADER *>(info);
    EXPECT_EQ(h->biSize, 40u);
    // The image keeps its top row first, which a DIB expresses by a negative height.
    EXPECT_EQ(h->biHeight, -2);
    EXPECT_EQ(h->biBitCount, 24);

    // Other layouts are converted into new 24-bit rows.
    BaseImage argb;
    ASSERT_EQ(CreateARGB8BaseImage(3, 2, &argb), 0);
    for (int i = 0; i < 6; i++) static_cast<uint32_t *>(argb.Pixels)[i] = 0x80102030u + uint32_t(i);
    ASSERT_EQ(ConvertBaseImageToDib(&argb, info, &bits), 1);
    // Three pixels of 3 bytes pad to 12, so row 1 starts at byte 12. Its first pixel is number 3,
    // 0x80102033: blue 0x33 comes first, red 0x10 third, and the alpha is dropped.
    const uint8_t *row1 = static_cast<uint8_t *>(bits) + 12;
    EXPECT_EQ(row1[0], 0x33);
    EXPECT_EQ(row1[2], 0x10);
    MV_FREE(bits);
    ReleaseBaseImage(&argb);

    // 8-bit images keep their palette; rows are padded to four bytes.
    BaseImage grey = {};
    SetupGreyPalette8Format(&grey.Format);
    uint8_t indices[6] = {1, 2, 3, 4, 5, 6};
    grey.Width = 3, grey.Height = 2, grey.Pitch = 3, grey.Pixels = indices;
    ASSERT_EQ(ConvertBaseImageToDib(&grey, info, &bits), 1);
    EXPECT_EQ(h->biBitCount, 8);
    // The palette starts at byte 40 with 4 bytes an entry; in a grey palette entry 200 begins with
    // the value 200.
    EXPECT_EQ(info[40 + 4 * 200], 200);
    // The 3-byte rows become 4 bytes long, so the second row, which begins with index 4, starts at
    // byte 4.
    EXPECT_EQ(static_cast<uint8_t *>(bits)[4], 4);
    MV_FREE(bits);
}

TEST(Dibs, CreateDIBGraphFromAFile) {
    for (const char *name : {"rgb8.png", "pal8.png", "dxt1.dds"}) {
        SCOPED_TRACE(name);
        HBITMAP bitmap = static_cast<HBITMAP>(CreateDIBGraph(FixturePath(name).c_str()));
        ASSERT_NE(bitmap, nullptr);
        DIBSECTION section = {};
        // GetObjectW fills a whole DIBSECTION only for a bitmap made as a DIB section; for another
        // bitmap it returns a smaller size.
        ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), int(sizeof(section)));
        const std::vector<unsigned char> bytes = Fixture(name);
        BaseImage image;
        ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
        EXPECT_EQ(section.dsBm.bmWidth, image.Width);
        EXPECT_EQ(section.dsBm.bmHeight, image.Height);
        // The section holds the picture: compare its bottom-right pixel.
        const int x = image.Width - 1, y = image.Height - 1;
        // Counting y rows down from the first byte is right for a section that stores its top row
        // first.
        const uint8_t *p = static_cast<uint8_t *>(section.dsBm.bmBits) + size_t(y) * section.dsBm.bmWidthBytes;
        const Rgba want = PixelOf(image, x, y);
        if (section.dsBm.bmBitsPixel == 8) {
            RGBQUAD colour;
            HDC dc = CreateCompatibleDC(nullptr);
            // GetDIBColorTable reads the table of the bitmap selected into the device context, so
            // the bitmap has to be selected first.
            HGDIOBJ old = SelectObject(dc, bitmap);
            GetDIBColorTable(dc, p[x], 1, &colour);
            // The bitmap must be out of the device context before DeleteObject can free it.
            SelectObject(dc, old);
            DeleteDC(dc);
            EXPECT_EQ(colour.rgbRed, want.R);
            EXPECT_EQ(colour.rgbBlue, want.B);
        } else {
            // 24-bit rows hold blue, green, red, so red is the third byte of a pixel.
            EXPECT_EQ(p[3 * x + 2], want.R);
            EXPECT_EQ(p[3 * x + 0], want.B);
        }
        ReleaseBaseImage(&image);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(CreateDIBGraph(FixturePath("missing.bmp").c_str()), nullptr);
}

TEST(Dibs, BmpLayoutsOnlyTheSystemDraws) {
    // 2 bits per pixel is no layout of the decoders: it goes to the system's DIB drawing, which
    // refuses it as well. 24 bits with bit fields is refused at once. Both fail with a log line.
    std::vector<unsigned char> twoBits = Fixture("pal1.bmp"), fields = Fixture("rgb24.bmp");
    // Byte 28 is the low byte of the bit count: 14 bytes of file header plus offset 14 in the info
    // header.
    twoBits[28] = 2;
    // Byte 30 is the low byte of the compression field, and 3 is BI_BITFIELDS.
    fields[30] = 3;
    const struct {
        const std::vector<unsigned char> *Bytes;
        // The two messages differ, so the log shows which step refused the picture and not merely
        // that loading failed.
        const wchar_t *Logged;
    } cases[] = {{&twoBits, L"ＤＩＢの描画に失敗しました"}, {&fields, L"BMP 画像の読み込みに失敗しました"}};
    for (const auto &c : cases) {
        MorvaTest::StartFreshLog();
        BaseImage image;
        EXPECT_EQ(LoadBaseImageMemory(c.Bytes->data(), c.Bytes->size(), &image), -1);
        EXPECT_NE(MorvaTest::ReadLog().find(c.Logged), std::wstring::npos) << c.Logged;
    }
    MorvaTest::StartFreshLog();
}
