// Live2D start-up and end: binding stand-ins of the Core library (built by tests/CMakeLists.txt),
// the shader archive of each graphics interface, the model handles and the library start-up
// without any Core library.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing.h"
#include "windowtesting.h"

#include "mvframework.h"
#include "mvgraph.h"
#include "mvlive2dcubism4.h"
#include "mvmemory.h"
#include "windows/mvwin.h"
#include "mvarcencode.h"

using namespace Morva;
using MvArc::EncodeTextPackedImage;
using MvArc::LzEncode;

namespace {

// The value indexes StandinFolders and is also the number the library multiplies by 100 in its
// answers, so this order, the folder list and the build settings have to agree.
enum StandinKind { Standin_Plain = 1, Standin_Decorated = 2, Standin_Lacking = 3, Standin_NoVersion = 4 };
const wchar_t *const StandinFolders[] = {L"", L"plain", L"decorated", L"lacking", L"noversion"};
constexpr int DrawableMasksIndex = 29;   // csmGetDrawableMasks in the binding order

// Widens byte by byte, which is right for ASCII paths only.
std::wstring Widen(const char *text) { return std::wstring(text, text + strlen(text)); }

// Null when the library is not loaded. GetModuleHandleW adds no reference, so asking does not keep
// the library alive and the tests can use it to see whether it was freed.
void *StandinLoaded() { return GetModuleHandleW(L"Live2DCubismCore.dll"); }

// The folder of the stand-in of `kind`, with Windows separators.
std::wstring StandinFolder(int kind) {
    std::wstring folder = Widen(MORVA_CORE_STANDINS) + L"\\" + StandinFolders[kind];
    for (wchar_t &c : folder)
        if (c == L'/') c = L'\\';
    return folder;
}

// The stand-in of `kind` in a folder the program added to its library search (0: none) while
// this lives.
class StandinOnSearchPath {
public:
    explicit StandinOnSearchPath(int kind) : Cookie(kind != 0 ? AddDllDirectory(StandinFolder(kind).c_str()) : nullptr) {}
    ~StandinOnSearchPath() {
        if (Cookie != nullptr) RemoveDllDirectory(Cookie);
    }
    StandinOnSearchPath(const StandinOnSearchPath &) = delete;
    StandinOnSearchPath &operator=(const StandinOnSearchPath &) = delete;

private:
    DLL_DIRECTORY_COOKIE Cookie;
};

int StartWith(int kind, int backend) {
    const StandinOnSearchPath search(kind);
    GraphicsState.BackendKind = backend;
    return StartLive2D();
}

typedef uintptr_t (*StandinFunction)();
uintptr_t Call(void *address) { return reinterpret_cast<StandinFunction>(address)(); }

class Live2DStart : public ::testing::Test {
protected:
    void SetUp() override {
        SavedBackend = GraphicsState.BackendKind;
        Blocks = MemoryAllocCount();
    }
    void TearDown() override {
        EndLive2D();
        GraphicsState.BackendKind = SavedBackend;
        EXPECT_EQ(StandinLoaded(), nullptr) << "the end frees the Core library";
        EXPECT_FALSE(HandleTables[HandleType_Live2DModel].Registered);
        EXPECT_EQ(MemoryAllocCount(), Blocks) << "the end frees every block of the start";
    }
    int SavedBackend = 0;
    int Blocks = 0;
};

// Which names each stand-in answers to, and through which set they are bound.
TEST_F(Live2DStart, BindsTheCoreByPlainOrElseDecoratedNames) {
    struct Case {
        int Kind;
        bool Decorated;     // bound through the decorated set
        int Missing;        // the plain name the library lacks, -1 none
    };
    // One missing name must not turn the binding to the decorated set. The third library lacks a
    // name in the middle and the fourth the very first one, yet both are bound by plain names with
    // a single null address.
    const Case cases[] = {{Standin_Plain, false, -1},
                          {Standin_Decorated, true, -1},
                          {Standin_Lacking, false, DrawableMasksIndex},
                          {Standin_NoVersion, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        // Every round starts from nothing, because a start while Live2D is running would keep the
        // library of the round before.
        ASSERT_EQ(StartWith(c.Kind, Backend_D3D11), 0);
        EXPECT_EQ(Live2D.Started, 1);
        ASSERT_NE(Live2D.CoreLibrary, nullptr);
        EXPECT_EQ(Live2D.CoreLibrary, StandinLoaded());
        const CoreFunctionSet &bound = c.Decorated ? Live2D.Decorated : Live2D.Plain;
        const CoreFunctionSet &other = c.Decorated ? Live2D.Plain : Live2D.Decorated;
        for (int i = 0; i < CoreFunctionCount; i++) {
            // The set that was not chosen stays wholly null, so callers can tell the two apart by
            // their addresses.
            EXPECT_EQ(other.Address[i], nullptr) << i;
            if (i == c.Missing) {
                EXPECT_EQ(bound.Address[i], nullptr) << CoreFunctionPlainNames[i];
            } else {
                // Fatal on failure, because the address is called next.
                ASSERT_NE(bound.Address[i], nullptr) << CoreFunctionPlainNames[i];
                // Each stand-in function answers its kind and its place in the binding order.
                EXPECT_EQ(Call(bound.Address[i]), static_cast<uintptr_t>(c.Kind * 100 + i)) << CoreFunctionPlainNames[i];
            }
        }
        EndLive2D();
        EXPECT_EQ(Live2D.CoreLibrary, nullptr);
        EXPECT_EQ(StandinLoaded(), nullptr);
        // The addresses must be cleared along with the library, since they would point into
        // unloaded code.
        for (int i = 0; i < CoreFunctionCount; i++) {
            EXPECT_EQ(Live2D.Plain.Address[i], nullptr);
            EXPECT_EQ(Live2D.Decorated.Address[i], nullptr);
        }
    }
}

// These are the names of 32-bit stdcall exports: an underscore, the plain name, then @ and the
// bytes of the arguments. Two 4-byte arguments give @8, four give @16.
TEST(Live2DNames, DecoratedNamesCarryTheArgumentBytes) {
    EXPECT_STREQ(CoreFunctionPlainNames[0], "csmGetVersion");
    EXPECT_STREQ(CoreFunctionDecoratedNames[0], "_csmGetVersion@0");
    EXPECT_STREQ(CoreFunctionDecoratedNames[2], "_csmGetMocVersion@8");
    EXPECT_STREQ(CoreFunctionDecoratedNames[7], "_csmInitializeModelInPlace@12");
    EXPECT_STREQ(CoreFunctionDecoratedNames[9], "_csmReadCanvasInfo@16");
    // Ties the constant to the real list. If the order changed, the test of the lacking library
    // would look for the gap in the wrong place.
    EXPECT_STREQ(CoreFunctionPlainNames[DrawableMasksIndex], "csmGetDrawableMasks");
    EXPECT_STREQ(CoreFunctionDecoratedNames[35], "_csmResetDrawableDynamicFlags@4");
}

// The checks run before TearDown calls the end, so they show that the failed start itself took
// everything down again, the framework and its shared values included.
TEST_F(Live2DStart, WithoutTheCoreStartUpEndsAgain) {
    EXPECT_EQ(StartWith(0, Backend_D3D11), -1);
    EXPECT_EQ(Live2D.Started, 0);
    EXPECT_EQ(Live2D.CoreLibrary, nullptr);
    EXPECT_FALSE(Live2D.ShaderArchiveOpen);
    EXPECT_EQ(Framework.Ids, nullptr);
    EXPECT_EQ(JsonShared.ErrorValue, nullptr);
}

// The archive of the active interface opens and holds the shaders of framework/shaders/.
TEST_F(Live2DStart, OpensTheShaderArchiveOfTheActiveInterface) {
    struct Case {
        int Backend;
        const wchar_t *Folder;
        std::vector<const char *> Members;
    };
    const Case cases[] = {{Backend_D3D11, L"d3d11", {"model.hlsl", "mask.hlsl"}}, {Backend_D3D9, L"d3d9", {"model.hlsl"}}};
    for (const Case &c : cases) {
        ASSERT_EQ(StartWith(Standin_Plain, c.Backend), 0);
        ASSERT_TRUE(Live2D.ShaderArchiveOpen);
        // The archive reads from the decoded image itself, not from a copy, so the image has to
        // stay alive as long as the archive is open.
        EXPECT_EQ(GetArchiveImage(&Live2D.ShaderArchive), Live2D.ShaderImage);
        for (const char *member : c.Members) {
            uint64_t offset = 0, size = 0;
            ASSERT_EQ(LocateMemoryArchiveMember(&Live2D.ShaderArchive, member, &offset, &size), 0) << member;
            const std::wstring path = Widen(MORVA_LIVE2D_SHADERS) + L"/" + c.Folder + L"/" + Widen(member);
            const std::vector<unsigned char> source = MorvaTest::ReadFileBytes(path.c_str());
            // Without this, an empty source would match a member of size 0.
            ASSERT_FALSE(source.empty()) << member;
            // The offset counts from the start of the image. The comparison is byte for byte, so
            // even a changed line ending in a shader source calls for embedding again.
            EXPECT_EQ(std::vector<unsigned char>(Live2D.ShaderImage + offset, Live2D.ShaderImage + offset + size), source)
                << "the built-in archive matches framework/shaders (run framework/shaders/embed.sh)";
        }
        EndLive2D();
        EXPECT_FALSE(Live2D.ShaderArchiveOpen);
        EXPECT_EQ(Live2D.ShaderImage, nullptr);
    }
}

// The Core library is available here, so the failure comes from the interface alone, and the
// library must still be let go.
TEST_F(Live2DStart, WithoutAGraphicsInterfaceStartUpEndsAgain) {
    EXPECT_EQ(StartWith(Standin_Plain, Backend_Software), -1);
    EXPECT_EQ(Live2D.Started, 0);
    EXPECT_EQ(Live2D.CoreLibrary, nullptr);
}

TEST_F(Live2DStart, StartsOnlyOnce) {
    ASSERT_EQ(StartWith(Standin_Plain, Backend_D3D11), 0);
    void *core = Live2D.CoreLibrary;
    const int blocks = MemoryAllocCount();
    EXPECT_EQ(StartWith(Standin_Decorated, Backend_D3D9), 0);
    EXPECT_EQ(Live2D.CoreLibrary, core);
    EXPECT_EQ(MemoryAllocCount(), blocks);
}

// Counts its destruction through a pointer to the test's counter, which shows whether deleting a
// handle also deletes the model it holds. The counter has to outlive the object.
class TestModel : public M_CubismUserModel {
public:
    explicit TestModel(int *destroyed) : Destroyed(destroyed) {}
    ~TestModel() override { (*Destroyed)++; }
    int *Destroyed;
};

class TestRenderer : public M_CubismRenderer {
public:
    explicit TestRenderer(int *destroyed) : Destroyed(destroyed) {}
    ~TestRenderer() override { (*Destroyed)++; }
    int *Destroyed;
};

// The end deletes the model handles with their models, the identifiers, the render states and
// the renderer.
TEST_F(Live2DStart, EndReleasesModelsAndFrameworkState) {
    ASSERT_EQ(StartWith(Standin_Plain, Backend_D3D11), 0);
    const HandleTable &table = HandleTables[HandleType_Live2DModel];
    EXPECT_EQ(table.MaxCount, 32768);
    EXPECT_STREQ(table.DisplayName, L"Live2DModel");
    const int handle = CreateHandle(HandleType_Live2DModel, 0, -1);
    ASSERT_GE(handle, 0);
    Live2DModelRecord *model = reinterpret_cast<Live2DModelRecord *>(GetHandleRecord(handle));
    // A new record starts unmoved and at full size. A scale left at zero would make the model
    // vanish.
    EXPECT_EQ(model->OffsetX, 0);
    EXPECT_EQ(model->OffsetY, 0);
    EXPECT_EQ(model->ScaleX, 1.0f);
    EXPECT_EQ(model->ScaleY, 1.0f);
    EXPECT_EQ(model->Flags, 0);
    int destroyed = 0;
    // The record takes ownership. M_NEW is needed so that the block comes from the memory manager,
    // which frees it and counts it.
    model->ModelObject = M_NEW(TestModel, &destroyed);
    ASSERT_NE(model->ModelObject, nullptr);
    // A second model deleted on its own.
    const int second = CreateHandle(HandleType_Live2DModel, 0, -1);
    reinterpret_cast<Live2DModelRecord *>(GetHandleRecord(second))->ModelObject = M_NEW(TestModel, &destroyed);
    // Deleting one handle destroys its own model only, so the counter stands at 1 here and reaches
    // 2 when the end deletes the other.
    EXPECT_EQ(DeleteHandle(second), 0);
    EXPECT_EQ(destroyed, 1);

    ASSERT_NE(FrameworkGetId("ParamAngleX"), nullptr);
    // The same name gives the same pointer each time, so identifiers can be compared by address.
    // Four calls with two different names leave two entries.
    EXPECT_EQ(FrameworkGetId("ParamAngleX"), FrameworkGetId("ParamAngleX"));
    ASSERT_NE(FrameworkGetId("PartArmL"), nullptr);
    EXPECT_EQ(Framework.Ids->GetSize(), 2);
    int rendererDestroyed = 0;
    // Set by hand to stand for state that drawing would have created. The framework owns both
    // objects from here on.
    Framework.Renderer = M_NEW(TestRenderer, &rendererDestroyed);
    Framework.RenderStates = M_NEW(M_csmVector<M_CubismRenderState_Morva>);
    ASSERT_TRUE(Framework.RenderStates->PushBack(M_CubismRenderState_Morva{}));

    // Called here and not left to TearDown, because the destructors write to counters that are
    // gone once this function returns.
    EndLive2D();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(rendererDestroyed, 1);
    // The number still exists but no longer resolves to a record.
    EXPECT_EQ(GetHandleRecord(handle), nullptr);
    EXPECT_EQ(Framework.Ids, nullptr);
    EXPECT_EQ(Framework.Renderer, nullptr);
    EXPECT_EQ(Framework.RenderStates, nullptr);
    EXPECT_EQ(JsonShared.TrueValue, nullptr);
    EXPECT_EQ(Live2D.Started, 0);
}

// A damaged built-in image fails cleanly at each stage: the text, the LZ stream, the archive.
TEST_F(Live2DStart, DamagedShaderImagesFailWithoutLeaks) {
    const std::string archiveText(Live2DShaderArchiveD3D11);
    const std::vector<uint8_t> notAnArchive(300, 0x41);
    const std::vector<uint8_t> lzOfJunk = LzEncode(notAnArchive.data(), notAnArchive.size());
    const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string cases[] = {
        "",                                                        // too short for a length
        std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09"),      // foreign characters
        archiveText.substr(0, archiveText.size() / 2),            // cut short
        EncodeTextPackedImage(junk.data(), junk.size()),           // not an LZ stream
        EncodeTextPackedImage(lzOfJunk.data(), lzOfJunk.size()),   // not an archive
    };
    for (const std::string &text : cases) {
        EXPECT_EQ(OpenLive2DShaderArchive(text.c_str()), -1) << text.size();
        EXPECT_FALSE(Live2D.ShaderArchiveOpen);
        EXPECT_EQ(Live2D.ShaderImage, nullptr);
        EXPECT_EQ(MemoryAllocCount(), Blocks);
    }
    EXPECT_EQ(OpenLive2DShaderArchive(archiveText.c_str()), 0);
    CloseLive2DShaderArchive();
    // The stored text is read, never changed.
    EXPECT_EQ(archiveText, Live2DShaderArchiveD3D11);
}

// The library's own start-up with no Core library on the search path: it succeeds, Live2D ends
// again without a line in the log, and the model handle type is gone.
TEST(Live2DLibrary, StartsWithoutTheCoreLibrary) {
    ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode());
    EXPECT_FALSE(HandleTables[HandleType_Live2DModel].Registered);
    EXPECT_EQ(Live2D.Started, 0);
    EXPECT_EQ(Live2D.CoreLibrary, nullptr);
    MorvaTest::EndLibraryAndReset();
    const std::wstring log = MorvaTest::ReadLog();
    EXPECT_EQ(log.find(L"Live2D"), std::wstring::npos);
    EXPECT_NE(log.find(L"Morvaの初期化処理終了"), std::wstring::npos);
}

// A start-up that found no Core library does not keep the next one from finding it, which logs
// where it came from.
TEST(Live2DLibrary, TheNextStartUpTriesTheCoreAgain) {
    ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode());
    EXPECT_EQ(Live2D.Started, 0);
    MorvaTest::EndLibraryAndReset();
    {
        const StandinOnSearchPath search(Standin_Plain);
        ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode());
    }
    EXPECT_EQ(Live2D.Started, 1);
    EXPECT_NE(Live2D.CoreLibrary, nullptr);
    MorvaTest::EndLibraryAndReset();
    EXPECT_EQ(StandinLoaded(), nullptr);
    const std::wstring line = L"Live2D Cubism Core ライブラリ " + StandinFolder(Standin_Plain) + L"\\Live2DCubismCore.dll を読み込みました";
    EXPECT_NE(MorvaTest::ReadLog().find(line), std::wstring::npos) << "no line: " << std::string(line.begin(), line.end());
}

// The Core comes from the program's own folder (or folders the program added), never from the
// current directory, where anyone may plant a library of that name. Both with the system's safe
// search flags and without them (no AddDllDirectory: the program's folder named in full).
class Live2DCoreSearch : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Os();
        SavedAddDllDirectory = OsApi.AddDllDirectory;
        if (!GetParam()) OsApi.AddDllDirectory = nullptr;
        GetCurrentDirectoryW(MAX_PATH, SavedDirectory);
    }
    void TearDown() override {
        SetCurrentDirectoryW(SavedDirectory);
        UnbindCoreLibrary();
        OsApi.AddDllDirectory = SavedAddDllDirectory;
    }
    decltype(OsApi.AddDllDirectory) SavedAddDllDirectory = nullptr;
    wchar_t SavedDirectory[MAX_PATH] = {};
};

TEST_P(Live2DCoreSearch, APlantInTheCurrentDirectoryIsNotLoaded) {
    ASSERT_TRUE(SetCurrentDirectoryW(StandinFolder(Standin_Plain).c_str()));
    EXPECT_EQ(BindCoreLibrary(), -1);
    EXPECT_EQ(Live2D.CoreLibrary, nullptr);
    EXPECT_EQ(StandinLoaded(), nullptr);
}

// A copy of this program with the plain stand-in beside it, run in a directory holding the
// decorated one: the copy binds the one in its own folder.
TEST_P(Live2DCoreSearch, OneInTheProgramsFolderIsLoaded) {
    if (MorvaTest::IsChild(GetParam() ? L"core-search" : L"core-search-by-path")) {
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring expected(program);
        expected = expected.substr(0, expected.find_last_of(L"\\/") + 1) + L"Live2DCubismCore.dll";
        EXPECT_EQ(BindCoreLibrary(), 0);
        wchar_t loaded[MAX_PATH] = {};
        if (Live2D.CoreLibrary != nullptr) GetModuleFileNameW(static_cast<HMODULE>(Live2D.CoreLibrary), loaded, MAX_PATH);
        EXPECT_EQ(_wcsicmp(loaded, expected.c_str()), 0);
        EXPECT_NE(Live2D.Plain.Address[0], nullptr) << "the plain stand-in, not the decorated one";
        ExitProcess(HasFailure() ? 1 : 0);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    CreateDirectoryW(L"core-app", nullptr);
    CreateDirectoryW(L"core-plant", nullptr);
    const std::wstring copy = L"core-app\\test_live2d.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((StandinFolder(Standin_Plain) + L"\\Live2DCubismCore.dll").c_str(),
                          L"core-app\\Live2DCubismCore.dll", FALSE));
    ASSERT_TRUE(CopyFileW((StandinFolder(Standin_Decorated) + L"\\Live2DCubismCore.dll").c_str(),
                          L"core-plant\\Live2DCubismCore.dll", FALSE));
    wchar_t full[MAX_PATH];
    GetFullPathNameW(copy.c_str(), MAX_PATH, full, nullptr);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    EXPECT_EQ(MorvaTest::RunProgramAsChild(full, filter.c_str(), GetParam() ? L"core-search" : L"core-search-by-path",
                                           L"core-plant", 60000),
              0ul);
}

INSTANTIATE_TEST_SUITE_P(SearchFlags, Live2DCoreSearch, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "SafeSearchFlags" : "FullPath";
                         });

} // namespace
