// Helpers of the Direct3D 11 back-end tests: a library with the back end set up, test graphs
// made of texture pieces, quads written straight into the batch, and pixels read back.
#ifndef MORVA_D3D11TESTING_H
#define MORVA_D3D11TESTING_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/mvgraphicsd3d11state.h"

namespace MorvaTest {

// A suite whose tests share one library run with the back end set up (screen 320 x 240).
class D3D11Suite : public ::testing::Test {
  public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

  protected:
    void SetUp() override;   // skips the test when the back end could not start
    void TearDown() override;
};

// Starts the library in window mode with a screen of the given size and sets the back end up.
bool StartBackend(int width = 320, int height = 240);
void EndBackend();

// A graph's pixels as the back end sees them: an orig with its pieces and their records.
struct TestOrig {
    Morva::GraphOrig Orig;
    std::vector<Morva::OrigTexture> Pieces;
    std::vector<Morva::D3D11TextureRecord> Records;
    ~TestOrig();
};
// An orig of the format index cut into pieces of pieceWidth x pieceHeight (0: one piece), its
// textures not made yet (render targets from index 33 on, with the sample count asked for).
TestOrig *NewOrig(int width, int height, int formatIndex, int mipLevels = 1, int pieceWidth = 0, int pieceHeight = 0,
                  int samples = 0);
// The same with its textures made; null when that failed.
TestOrig *MakeOrig(int width, int height, int formatIndex, int mipLevels = 1, int pieceWidth = 0, int pieceHeight = 0,
                   int samples = 0);
void FreeOrig(TestOrig *orig);
// Uploads the image into every piece (each takes its own part).
int Upload(TestOrig *orig, const Morva::BaseImage &image, int useTransColor = 0, uint32_t transColor = 0);

// An ARGB8 image whose pixel (x, y) is pixel(x, y) as 0xAARRGGBB.
Morva::BaseImage MakeImage(int width, int height, uint32_t (*pixel)(int x, int y));

// Writes one textured quad (two triangles) with texture coordinates 0..1 and the colour, naming
// the bound texture's slot as the library's quads do.
void DrawQuad(float x, float y, float width, float height, uint32_t argb = 0xFFFFFFFF);
// The same without a texture (vertex type 0).
void DrawBox(float x, float y, float width, float height, uint32_t argb);

// Pixels of render target 0 as 0xAARRGGBB (after a flush); empty when reading failed.
std::vector<uint32_t> ReadTarget(int x, int y, int width, int height);
uint32_t ReadPixel(int x, int y);

// A draw state for State_Apply: blend mode and nothing else set.
Morva::BackendDrawState DrawState(int blendMode = 0);

// True when every channel of a and b differs by at most tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance);
std::string Hex(uint32_t value);

} // namespace MorvaTest

#endif
