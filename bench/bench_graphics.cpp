// bench_graphics: 10,000 sprites of 16 x 16 a frame drawn with GraphDrawAt (one texture, and four
// textures taking turns sprite by sprite) and presented, against
//   (a) the cheapest path the device has: one vertex buffer filled once and one Draw a frame (and,
//       for textures that change at every sprite, the same buffer with one Draw per sprite), and
//   (b) SDL2's renderer on its Direct3D 11 back end drawing the same sprites (when bench/sdl2.sh
//       has built SDL2 from Debian's source package; see bench/CMakeLists.txt).
// Every way is set up first and then measured in rounds, a few frames of each way per round, so
// that a change of the machine's load meets them all alike; each frame ends when the device has
// finished it. Prints the median of the frames: sprites per second, wall and CPU time per frame,
// and the ratios.
// The library's Windows header first: it brings winsock2.h before windows.h.
#include "windows/mvgraphicsd3d11state.h"

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "benchutil.h"
#include "mvscreen.h"

#ifdef MORVA_BENCH_SDL2
#define SDL_MAIN_HANDLED
#include <SDL.h>
#endif

using namespace MorvaBench;

namespace {

constexpr int Width = 640, Height = 480, Sprites = 10000, Side = 16;
constexpr int Warmup = 2, Rounds = 6, FramesPerRound = 2;

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto value = [](const FILETIME &t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7; };
    return value(kernel) + value(user);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One way of drawing the sprites: frame() draws and presents one frame, finish() waits until the
// device has done it.
struct Way {
    const char *Name;
    std::function<void()> Frame, Finish;
    std::vector<double> Wall, Cpu;   // seconds per frame; process CPU (every thread, the device's too)
    double SpritesPerSecond() const { return Sprites / Median(Wall); }
};

void MeasureAll(std::vector<Way> &ways) {
    for (Way &way : ways) {
        for (int i = 0; i < Warmup; i++) way.Frame();
        way.Finish();
    }
    for (int round = 0; round < Rounds; round++)
        for (Way &way : ways)
            for (int i = 0; i < FramesPerRound; i++) {
                const double cpu = ProcessCpuSeconds(), start = Seconds();
                way.Frame();
                way.Finish();
                way.Wall.push_back(Seconds() - start);
                way.Cpu.push_back(ProcessCpuSeconds() - cpu);
            }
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

void Print(const Way &way) {
    printf("  %-46s %9.0f sprites/s  %7.2f ms/frame  CPU %7.2f ms/frame\n", way.Name, way.SpritesPerSecond(),
           Median(way.Wall) * 1e3, Median(way.Cpu) * 1e3);
}

// Waits until the device has finished everything queued (a one-pixel read-back).
void FinishDevice() {
    Morva::BaseImage pixel = {};
    if (Morva::BackendD3D11_ReadTarget(0, 0, 1, 1, &pixel) == 0) Morva::ReleaseBaseImage(&pixel);
}

// The library's ways: GraphDrawAt with one and with four textures, and the two limits.
class MorvaWays {
public:
    bool Start(const std::vector<Position> &positions) {
        using namespace Morva;
        Positions = &positions;
        ChangeWindowMode(1);
        SetAlwaysRunFlag(1);   // SDL2's window takes the focus
        ScreenSetMode(Width, Height, 32, 0);
        ScreenSetWaitVSync(0);
        if (InitializeLibrary() != 0 || GetGraphicsBackend() != 2) {
            printf("the library did not start on Direct3D 11\n");
            return false;
        }
        ScreenSetTarget(ScreenBackHandle);
        for (int s = 0; s < 4; s++) {
            BaseImage image = {};
            CreateARGB8BaseImage(Side, Side, &image);
            for (int y = 0; y < Side; y++)
                for (int x = 0; x < Side; x++) {
                    const uint32_t p = SpritePixel(s, x, y);
                    SetBaseImagePixel(&image, x, y, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, p >> 24);
                }
            Graphs[s] = GraphFromBaseImage(&image);
            ReleaseBaseImage(&image);
            Views[s] = BackendD3D11_TextureRecordOf(&GraphRecordOf(Graphs[s])->Orig->Pieces[0])->ShaderResourceView;
        }
        // The limits draw the same quads from one immutable vertex buffer, with the state the
        // graphs are drawn with.
        const TextureDrawInfo &info = GraphRecordOf(Graphs[0])->DrawInfo[0];
        std::vector<Vertex2DTex> vertices;
        vertices.reserve(Sprites * 6);
        const uint32_t color = PackVertexColor(255, 255, 255, 255);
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
        if (FAILED(BackendD3D11_CreateBuffer(&desc, &data, &Buffer, 0))) {
            printf("no vertex buffer for the limits\n");
            return false;
        }
        return true;
    }

    void End() {
        Morva::ReleaseCounted(Buffer);
        for (int graph : Graphs) Morva::GraphDelete(graph);
        Morva::EndLibrary();
    }

    void DrawSprites(int textures) {
        Morva::BackendD3D11_ClearTarget(0);
        const double start = Seconds();
        for (int i = 0; i < Sprites; i++)
            Morva::GraphDrawAt((*Positions)[i].X, (*Positions)[i].Y, Graphs[i % textures], 1);
        CallSeconds[textures == 1 ? 0 : 1].push_back(Seconds() - start);
        Morva::ScreenPresent();
        DrawCalls[textures == 1 ? 0 : 1] = Morva::GetLastFrameDrawCallCount();
    }

    // oneDraw: all quads with one Draw; else one Draw per sprite, the textures taking turns.
    void DrawLimit(bool oneDraw) {
        using namespace Morva;
        BackendD3D11_ClearTarget(0);
        // One sprite through the batch binds the pipeline exactly as GraphDrawAt uses it.
        GraphDrawAt((*Positions)[0].X, (*Positions)[0].Y, Graphs[0], 1);
        Batch_Flush(-1, 0);
        const UINT stride = sizeof(Vertex2DTex), offset = 0;
        D3D11.Context->IASetVertexBuffers(0, 1, &Buffer, &stride, &offset);
        if (oneDraw) {
            D3D11.Context->Draw(Sprites * 6, 0);
        } else {
            for (int i = 0; i < Sprites; i++) {
                D3D11.Context->PSSetShaderResources(0, 1, &Views[i % 4]);
                D3D11.Context->Draw(6, static_cast<UINT>(i * 6));
            }
        }
        State_ForceReapply();
        ScreenPresent();
    }

    int DrawCalls[2] = {};
    std::vector<double> CallSeconds[2];   // the GraphDrawAt calls of a frame alone (no present)

private:
    const std::vector<Position> *Positions = nullptr;
    int Graphs[4] = {};
    ID3D11ShaderResourceView *Views[4] = {};
    ID3D11Buffer *Buffer = nullptr;
};

#ifdef MORVA_BENCH_SDL2
class SdlWays {
public:
    bool Start(const std::vector<Position> &positions) {
        Positions = &positions;
        SDL_SetMainReady();
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        Window = SDL_CreateWindow("SDL2", 0, 0, Width, Height, 0);
        Renderer = Window != nullptr ? SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_RendererInfo info = {};
        if (Renderer == nullptr || SDL_GetRendererInfo(Renderer, &info) != 0 || strcmp(info.name, "direct3d11") != 0) {
            printf("SDL2 gave no Direct3D 11 renderer (%s: %s)\n", Renderer != nullptr ? info.name : "none", SDL_GetError());
            End();
            return false;
        }
        for (int s = 0; s < 4; s++) {
            Textures[s] = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, Side, Side);
            SDL_SetTextureBlendMode(Textures[s], SDL_BLENDMODE_BLEND);
            std::vector<uint32_t> pixels(Side * Side);
            for (int y = 0; y < Side; y++)
                for (int x = 0; x < Side; x++) pixels[y * Side + x] = SpritePixel(s, x, y);
            SDL_UpdateTexture(Textures[s], nullptr, pixels.data(), Side * 4);
        }
        return true;
    }

    void End() {
        for (SDL_Texture *&texture : Textures)
            if (texture != nullptr) SDL_DestroyTexture(texture);
        if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
        if (Window != nullptr) SDL_DestroyWindow(Window);
        SDL_Quit();
    }

    void DrawSprites(int textures) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
        SDL_RenderClear(Renderer);
        for (int i = 0; i < Sprites; i++) {
            const SDL_Rect rect = {(*Positions)[i].X, (*Positions)[i].Y, Side, Side};
            SDL_RenderCopy(Renderer, Textures[i % textures], nullptr, &rect);
        }
        SDL_RenderPresent(Renderer);
    }

    void Finish() {
        uint32_t pixel;
        const SDL_Rect rect = {0, 0, 1, 1};
        SDL_RenderReadPixels(Renderer, &rect, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    }

private:
    const std::vector<Position> *Positions = nullptr;
    SDL_Window *Window = nullptr;
    SDL_Renderer *Renderer = nullptr;
    SDL_Texture *Textures[4] = {};
};
#endif

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::vector<Position> positions = SpritePositions();
    printf("bench_graphics: %d sprites of %dx%d a frame, %dx%d screen, no vsync; median of %d frames of each way, "
           "measured in %d rounds\n",
           Sprites, Side, Side, Width, Height, Rounds * FramesPerRound, Rounds);
    MorvaWays morva;
    if (!morva.Start(positions)) return 1;
    std::vector<Way> ways = {
        {"GraphDrawAt, one texture", [&] { morva.DrawSprites(1); }, FinishDevice, {}, {}},
        {"GraphDrawAt, four textures taking turns", [&] { morva.DrawSprites(4); }, FinishDevice, {}, {}},
        {"one vertex buffer, one Draw (the limit)", [&] { morva.DrawLimit(true); }, FinishDevice, {}, {}},
        {"one vertex buffer, a Draw per sprite, 4 textures", [&] { morva.DrawLimit(false); }, FinishDevice, {}, {}},
    };
#ifdef MORVA_BENCH_SDL2
    SdlWays sdl;
    const bool withSdl = sdl.Start(positions);
    if (withSdl) {
        ways.push_back({"SDL2 Direct3D 11 renderer, one texture", [&] { sdl.DrawSprites(1); }, [&] { sdl.Finish(); }, {}, {}});
        ways.push_back({"SDL2 Direct3D 11 renderer, four textures", [&] { sdl.DrawSprites(4); }, [&] { sdl.Finish(); }, {}, {}});
    }
#endif
    MeasureAll(ways);
    printf("  draws per frame: one texture %d, four textures %d\n", morva.DrawCalls[0], morva.DrawCalls[1]);
    for (const Way &way : ways) Print(way);
    // The path from GraphDrawAt into the batch, through the back-end table, without the device's work.
    printf("  GraphDrawAt calls alone (into the batch, no present): one texture %.1f ns a sprite, four textures %.1f ns\n",
           Median(morva.CallSeconds[0]) / Sprites * 1e9, Median(morva.CallSeconds[1]) / Sprites * 1e9);
    printf("  ratio to the limit: one texture %.2f (goal >= 0.5); four textures to a Draw per sprite %.2f\n",
           ways[0].SpritesPerSecond() / ways[2].SpritesPerSecond(), ways[1].SpritesPerSecond() / ways[3].SpritesPerSecond());
#ifdef MORVA_BENCH_SDL2
    if (withSdl) {
        printf("  ratio to SDL2: one texture %.2f, four textures %.2f (goal >= 2)\n",
               ways[0].SpritesPerSecond() / ways[4].SpritesPerSecond(), ways[1].SpritesPerSecond() / ways[5].SpritesPerSecond());
        sdl.End();
    }
#else
    printf("  SDL2 not built: run bench/sdl2.sh, then build bench_graphics again\n");
#endif
    morva.End();
    return 0;
}
