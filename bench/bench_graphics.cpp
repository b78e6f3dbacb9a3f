// bench_graphics: 10,000 sprites of 16 x 16 a frame drawn with GraphDrawAt (one texture, and four
// textures taking turns sprite by sprite) and presented, against
//   (a) the cheapest path the device has: one vertex buffer filled once and one Draw a frame, and
//   (b) SDL2's renderer on its Direct3D 11 back end drawing the same sprites (when bench/sdl2.sh
//       has built SDL2 from Debian's source package; see bench/CMakeLists.txt).
// Prints sprites per second, wall and CPU time per frame, and the ratios.
#include "benchutil.h"

#include <stdio.h>

#include <vector>

#include "mvscreen.h"
#include "windows/mvgraphicsd3d11state.h"

#ifdef MORVA_BENCH_SDL2
#define SDL_MAIN_HANDLED
#include <SDL.h>
#endif

using namespace MorvaBench;

namespace {

constexpr int Width = 640, Height = 480, Sprites = 10000, Side = 16, Frames = 10, Warmup = 2;

struct Result {
    double Wall;   // seconds per frame
    double Cpu;    // process CPU seconds per frame (every thread, the device's own included)
    double SpritesPerSecond() const { return Sprites / Wall; }
};

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto value = [](const FILETIME &t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7; };
    return value(kernel) + value(user);
}

// Runs frame() Warmup + Frames times, finish() after the timed frames; the time per frame.
template <typename Frame, typename Finish> Result Measure(Frame frame, Finish finish) {
    for (int i = 0; i < Warmup; i++) frame(i);
    finish();
    const double cpu = ProcessCpuSeconds(), start = Seconds();
    for (int i = 0; i < Frames; i++) frame(i);
    finish();
    return Result{(Seconds() - start) / Frames, (ProcessCpuSeconds() - cpu) / Frames};
}

struct Position {
    int X, Y;
};

std::vector<Position> SpritePositions() {
    XorShift32 random(12345);
    std::vector<Position> positions(Sprites);
    for (Position &p : positions) {
        p.X = static_cast<int>(random() % (Width - Side));
        p.Y = static_cast<int>(random() % (Height - Side));
    }
    return positions;
}

uint32_t SpritePixel(int sprite, int x, int y) {
    const uint32_t colours[4] = {0xFFE04040u, 0xFF40E040u, 0xFF4040E0u, 0xFFE0E040u};
    const int dx = x - 8, dy = y - 8;
    return dx * dx + dy * dy < 56 ? colours[sprite] : 0x00000000u;
}

void Print(const char *name, const Result &r) {
    printf("  %-44s %9.0f sprites/s  %7.2f ms/frame  CPU %7.2f ms/frame\n", name, r.SpritesPerSecond(), r.Wall * 1e3,
           r.Cpu * 1e3);
}

// Waits until the device has finished everything queued (a one-pixel read-back).
void FinishDevice() {
    Morva::BaseImage pixel = {};
    if (Morva::BackendD3D11_ReadTarget(0, 0, 1, 1, &pixel) == 0) Morva::ReleaseBaseImage(&pixel);
}

struct MorvaResults {
    Result OneTexture, FourTextures, OneDraw;
    bool Ok;
};

MorvaResults RunMorva(const std::vector<Position> &positions) {
    using namespace Morva;
    MorvaResults results = {};
    ChangeWindowMode(1);
    ScreenSetMode(Width, Height, 32, 0);
    ScreenSetWaitVSync(0);
    if (InitializeLibrary() != 0 || GetGraphicsBackend() != 2) {
        printf("the library did not start on Direct3D 11\n");
        return results;
    }
    ScreenSetTarget(ScreenBackHandle);
    int graphs[4];
    for (int s = 0; s < 4; s++) {
        BaseImage image = {};
        CreateARGB8BaseImage(Side, Side, &image);
        for (int y = 0; y < Side; y++)
            for (int x = 0; x < Side; x++) {
                const uint32_t p = SpritePixel(s, x, y);
                SetBaseImagePixel(&image, x, y, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, p >> 24);
            }
        graphs[s] = GraphFromBaseImage(&image);
        ReleaseBaseImage(&image);
    }
    const auto drawFrame = [&](int textures) {
        BackendD3D11_ClearTarget(0);
        for (int i = 0; i < Sprites; i++) GraphDrawAt(positions[i].X, positions[i].Y, graphs[i % textures], 1);
        ScreenPresent();
    };
    results.OneTexture = Measure([&](int) { drawFrame(1); }, FinishDevice);
    printf("  draws per frame: one texture %d", GetLastFrameDrawCallCount());
    results.FourTextures = Measure([&](int) { drawFrame(4); }, FinishDevice);
    printf(", four textures %d\n", GetLastFrameDrawCallCount());

    // The limit: the same quads in one immutable vertex buffer and one Draw a frame, with the
    // state the graphs are drawn with.
    GraphOrig *orig = GraphRecordOf(graphs[0])->Orig;
    const TextureDrawInfo &info = GraphRecordOf(graphs[0])->DrawInfo[0];
    std::vector<Vertex2DTex> vertices;
    vertices.reserve(Sprites * 6);
    const uint32_t color = D3D11VertexColor(255, 255, 255, 255);
    for (const Position &p : positions) {
        const float x0 = static_cast<float>(p.X), y0 = static_cast<float>(p.Y), x1 = x0 + Side, y1 = y0 + Side;
        const float u0 = info.Vertex[0].u, v0 = info.Vertex[0].v, u1 = info.Vertex[3].u, v1 = info.Vertex[3].v;
        const Vertex2DTex corners[4] = {{x0, y0, 0.2f, 1, color, u0, v0}, {x1, y0, 0.2f, 1, color, u1, v0},
                                        {x0, y1, 0.2f, 1, color, u0, v1}, {x1, y1, 0.2f, 1, color, u1, v1}};
        for (int k : {0, 1, 2, 3, 2, 1}) vertices.push_back(corners[k]);
    }
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = static_cast<UINT>(vertices.size() * sizeof(Vertex2DTex));
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    const D3D11_SUBRESOURCE_DATA data = {vertices.data(), 0, 0};
    ID3D11Buffer *buffer = nullptr;
    if (SUCCEEDED(D3D11_CreateBuffer(&desc, &data, &buffer, 0))) {
        results.OneDraw = Measure(
            [&](int) {
                BackendD3D11_ClearTarget(0);
                // One sprite through the batch binds the pipeline exactly as GraphDrawAt uses it.
                GraphDrawAt(positions[0].X, positions[0].Y, graphs[0], 1);
                Batch_Flush(-1, 0);
                const UINT stride = sizeof(Vertex2DTex), offset = 0;
                D3D11.Context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
                D3D11.Context->Draw(static_cast<UINT>(vertices.size()), 0);
                State_ForceReapply();
                ScreenPresent();
            },
            FinishDevice);
        ReleaseCounted(buffer);
    }
    (void)orig;
    for (int graph : graphs) GraphDelete(graph);
    EndLibrary();
    results.Ok = true;
    return results;
}

#ifdef MORVA_BENCH_SDL2
bool RunSdl(const std::vector<Position> &positions, Result *one, Result *four) {
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window *window = SDL_CreateWindow("SDL2", 0, 0, Width, Height, 0);
    SDL_Renderer *renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info = {};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || strcmp(info.name, "direct3d11") != 0) {
        printf("SDL2 gave no Direct3D 11 renderer\n");
        SDL_Quit();
        return false;
    }
    SDL_Texture *textures[4];
    for (int s = 0; s < 4; s++) {
        textures[s] = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, Side, Side);
        SDL_SetTextureBlendMode(textures[s], SDL_BLENDMODE_BLEND);
        std::vector<uint32_t> pixels(Side * Side);
        for (int y = 0; y < Side; y++)
            for (int x = 0; x < Side; x++) pixels[y * Side + x] = SpritePixel(s, x, y);
        SDL_UpdateTexture(textures[s], nullptr, pixels.data(), Side * 4);
    }
    const auto pump = [] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    };
    const auto drawFrame = [&](int count) {
        pump();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (int i = 0; i < Sprites; i++) {
            const SDL_Rect rect = {positions[i].X, positions[i].Y, Side, Side};
            SDL_RenderCopy(renderer, textures[i % count], nullptr, &rect);
        }
        SDL_RenderPresent(renderer);
    };
    const auto finish = [&] {
        uint32_t pixel;
        const SDL_Rect rect = {0, 0, 1, 1};
        SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    };
    *one = Measure([&](int) { drawFrame(1); }, finish);
    *four = Measure([&](int) { drawFrame(4); }, finish);
    for (SDL_Texture *texture : textures) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return true;
}
#endif

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::vector<Position> positions = SpritePositions();
    printf("bench_graphics: %d sprites of %dx%d a frame, %dx%d screen, %d frames, no vsync\n", Sprites, Side, Side, Width,
           Height, Frames);
    const MorvaResults morva = RunMorva(positions);
    if (!morva.Ok) return 1;
    Print("GraphDrawAt, one texture", morva.OneTexture);
    Print("GraphDrawAt, four textures taking turns", morva.FourTextures);
    Print("one vertex buffer, one Draw (the limit)", morva.OneDraw);
    printf("  ratio to the limit: one texture %.2f (goal >= 0.5)\n",
           morva.OneTexture.SpritesPerSecond() / morva.OneDraw.SpritesPerSecond());
#ifdef MORVA_BENCH_SDL2
    Result sdlOne = {}, sdlFour = {};
    if (RunSdl(positions, &sdlOne, &sdlFour)) {
        Print("SDL2 Direct3D 11 renderer, one texture", sdlOne);
        Print("SDL2 Direct3D 11 renderer, four textures", sdlFour);
        printf("  ratio to SDL2: one texture %.2f, four textures %.2f (goal >= 2)\n",
               morva.OneTexture.SpritesPerSecond() / sdlOne.SpritesPerSecond(),
               morva.FourTextures.SpritesPerSecond() / sdlFour.SpritesPerSecond());
    }
#else
    printf("  SDL2 not built: run bench/sdl2.sh, then build bench_graphics again\n");
#endif
    return 0;
}
