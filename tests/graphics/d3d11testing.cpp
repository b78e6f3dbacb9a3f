/*
 * Runs the Direct3D 11 back end inside a windowed library and gives tests the pieces to drive it
 * directly: textures built without the graph code, quads and boxes written straight into the
 * batch, and pixels read back from the target. A test usually makes an orig, uploads an image into
 * it, selects one of its pieces with State_SetTexture and then draws. That order matters, because
 * each textured quad records the slot that is current while it is written. The suite fixture puts
 * the device state back before each test, so tests do not depend on one another.
 */
#include "d3d11testing.h"

#include "testing.h"
#include "windowtesting.h"

#include "mvscreen.h"

#include <stdio.h>

using namespace Morva;

namespace MorvaTest {

namespace {
// Shared by every suite derived from D3D11Suite, so it is cleared when a suite ends and set afresh
// by the next.
bool SuiteStarted;
}

// The size has to be in ScreenSettings before the library starts. False means that either the
// library or the back end failed.
bool StartBackend(int width, int height) {
    ScreenSettings.Width = width;
    ScreenSettings.Height = height;
    if (!StartLibraryInWindowMode()) return false;
    return BackendD3D11_Setup() == 0;
}

// The suites call this even after a failed start, so it has to cope with a start that stopped
// halfway.
void EndBackend() {
    BackendD3D11_Terminate();
    EndLibraryAndReset();
    ScreenSettings.Width = ScreenSettings.Height = 0;
}

void D3D11Suite::SetUpTestSuite() { SuiteStarted = StartBackend(); }
void D3D11Suite::TearDownTestSuite() {
    EndBackend();
    SuiteStarted = false;
}

void D3D11Suite::SetUp() {
    if (!SuiteStarted) GTEST_SKIP() << "the Direct3D 11 back end did not start";
    // Every test starts from the screen, cleared, with the default state and counting from 0.
    BackendD3D11_SetRenderTarget(0, nullptr);
    BackendD3D11_LimitTextureSlots(TextureSlotCount);
    BackendD3D11_ClearTarget(0x000000);
    State_SetTexture(nullptr);
    State_SetBlendTexture(nullptr, 0, 0);
    State_SetBlendTextureParam(0, 0, 0);
    const BackendDrawState state = DrawState(0);
    State_Apply(DrawFlag2D, &state);
    Batch_Flush(0, 0);
    // Comes last, so that draws caused by the flush above are not counted against the test.
    BackendD3D11_ResetDrawCallCount();
}

void D3D11Suite::TearDown() {
    // TearDown runs even when SetUp skipped the test, hence the check before touching the back
    // end.
    if (SuiteStarted) Batch_Flush(-1, 0);
}

TestOrig::~TestOrig() {
    if (!Pieces.empty()) BackendD3D11_ReleaseOrigTextures(&Orig);
}

// Fills in the records only; MakeOrig creates the textures. A piece size of 0 or less means one
// piece over the whole width or height. Otherwise edge pieces keep the full texture size but use
// less of it: width 100 in pieces of 64 gives pieces at 0 and 64, using 64 and 36.
TestOrig *NewOrig(int width, int height, int formatIndex, int mipLevels, int pieceWidth, int pieceHeight, int samples) {
    TestOrig *test = new TestOrig;
    GraphOrig &orig = test->Orig;
    memset(&orig, 0, sizeof(orig));
    orig.RefCount = 1;
    orig.FormatIndex = formatIndex;
    orig.FormatDesc.IsTexture = 1;
    orig.FormatDesc.MipLevels = mipLevels;
    orig.FormatDesc.DrawValid = formatIndex >= 33;
    orig.FormatDesc.MultiSampleCount = samples;
    orig.Width = width;
    orig.Height = height;
    orig.MipLevels = mipLevels;
    if (pieceWidth <= 0) pieceWidth = width;
    if (pieceHeight <= 0) pieceHeight = height;
    for (int y = 0; y < height; y += pieceHeight) {
        for (int x = 0; x < width; x += pieceWidth) {
            OrigTexture piece = {};
            piece.X = x;
            piece.Y = y;
            piece.TexWidth = pieceWidth;
            piece.TexHeight = pieceHeight;
            piece.UsedWidth = x + pieceWidth > width ? width - x : pieceWidth;
            piece.UsedHeight = y + pieceHeight > height ? height - y : pieceHeight;
            test->Pieces.push_back(piece);
        }
    }
    // Pointers into both vectors are handed out from here on, so neither may grow afterwards.
    test->Records.resize(test->Pieces.size());
    for (size_t i = 0; i < test->Pieces.size(); i++) test->Pieces[i].BackendTexture = &test->Records[i];
    orig.TextureNum = static_cast<int>(test->Pieces.size());
    orig.Pieces = test->Pieces.data();
    return test;
}

TestOrig *MakeOrig(int width, int height, int formatIndex, int mipLevels, int pieceWidth, int pieceHeight, int samples) {
    TestOrig *test = NewOrig(width, height, formatIndex, mipLevels, pieceWidth, pieceHeight, samples);
    if (BackendD3D11_CreateOrigTextures(&test->Orig, 0) != 0) {
        // With no pieces left, the destructor skips releasing textures whose creation failed.
        test->Pieces.clear();
        delete test;
        return nullptr;
    }
    test->Orig.TexturesLive = 1;   // as the graph code marks an orig whose textures it made
    return test;
}

void FreeOrig(TestOrig *orig) { delete orig; }

// Each piece takes the part of the image at its own position, so the image must cover the whole
// orig. The first failure ends the upload, leaving earlier pieces filled.
int Upload(TestOrig *orig, const BaseImage &image, int useTransColor, uint32_t transColor) {
    for (OrigTexture &piece : orig->Pieces) {
        if (BackendD3D11_TransferImage(&orig->Orig, &piece, 0, 0, &image, nullptr, piece.X, piece.Y, piece.UsedWidth,
                                       piece.UsedHeight, useTransColor, transColor, 0) != 0)
            return -1;
    }
    return 0;
}

// The pixel function returns 0xAARRGGBB. The caller releases the image.
BaseImage MakeImage(int width, int height, uint32_t (*pixel)(int x, int y)) {
    BaseImage image = {};
    CreateARGB8BaseImage(width, height, &image);
    for (int y = 0; y < height; y++) {
        // Rows are stepped by Pitch in bytes, which need not equal width * 4.
        uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image.Pixels) + y * image.Pitch);
        for (int x = 0; x < width; x++) row[x] = pixel(x, y);
    }
    return image;
}

namespace {
uint32_t VertexColorOf(uint32_t argb) {
    return PackVertexColor(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
}
} // namespace

void DrawQuad(float x, float y, float width, float height, uint32_t argb) {
    Vertex2DTex *v = static_cast<Vertex2DTex *>(Batch_Reserve(1, 6));
    // A failed ASSERT leaves only this function: the calling test is marked failed but carries on
    // without the quad.
    ASSERT_NE(v, nullptr);
    const uint32_t color = VertexColorOf(argb);
    // The slot travels in rhw as slot + 1: slot 0 gives 1.0, slot 3 gives 4.0.
    const float rhw = 1.0f + static_cast<float>(BackendD3D11_TextureSlot());
    const Vertex2DTex corners[4] = {{x, y, 0.2f, rhw, color, 0.0f, 0.0f},
                                    {x + width, y, 0.2f, rhw, color, 1.0f, 0.0f},
                                    {x, y + height, 0.2f, rhw, color, 0.0f, 1.0f},
                                    {x + width, y + height, 0.2f, rhw, color, 1.0f, 1.0f}};
    // Two triangles sharing the edge between corners 1 and 2, both wound the same way.
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; i++) v[i] = corners[order[i]];
}

void DrawBox(float x, float y, float width, float height, uint32_t argb) {
    Vertex2D *v = static_cast<Vertex2D *>(Batch_Reserve(0, 6));
    ASSERT_NE(v, nullptr);
    const uint32_t color = VertexColorOf(argb);
    const Vertex2D corners[4] = {{x, y, 0.2f, 1.0f, color},
                                 {x + width, y, 0.2f, 1.0f, color},
                                 {x, y + height, 0.2f, 1.0f, color},
                                 {x + width, y + height, 0.2f, 1.0f, color}};
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; i++) v[i] = corners[order[i]];
}

// Rows come back packed without pitch, so a pixel of the rectangle is at row * width + column. A
// failed read gives an empty vector, which callers must check before indexing.
std::vector<uint32_t> ReadTarget(int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    BaseImage image = {};
    if (BackendD3D11_ReadTarget(x, y, width, height, &image) != 0) return pixels;
    for (int row = 0; row < height; row++) {
        const uint32_t *line = reinterpret_cast<const uint32_t *>(static_cast<uint8_t *>(image.Pixels) + row * image.Pitch);
        pixels.insert(pixels.end(), line, line + width);
    }
    ReleaseBaseImage(&image);
    return pixels;
}

uint32_t ReadPixel(int x, int y) {
    const std::vector<uint32_t> pixel = ReadTarget(x, y, 1, 1);
    // A failed read shows up as this value, or as 0xADBEEF once a test masks off the alpha.
    return pixel.empty() ? 0xDEADBEEF : pixel[0];
}

BackendDrawState DrawState(int blendMode) {
    BackendDrawState state = {};
    state.BlendMode = blendMode;
    state.MaxAnisotropy = 1;
    state.AlphaTestMode = -1;
    return state;
}

// Compares channel by channel, alpha included: 0x5C1C00 and 0x5D1B00 are near with tolerance 1.
// Callers that don't care about alpha mask it off first.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(value));
    return text;
}

} // namespace MorvaTest
