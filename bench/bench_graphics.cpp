// bench_graphics: 10,000 sprites of 16 x 16 a frame drawn with GraphDrawAt (one texture, and four
// textures taking turns sprite by sprite) and presented, against
//   (a) the cheapest path the device has: one vertex buffer filled once and one Draw a frame (and,
//       for textures that change at every sprite, the same buffer with one Draw per sprite), and
//   (b) SDL2's renderer on its Direct3D 11 back end drawing the same sprites (when bench/sdl2.sh
//       has built SDL2 from Debian's source package; see bench/CMakeLists.txt).
// A third part draws the same sprites each turned by its own angle: GraphDrawRotatedF against SDL2's
// SDL_RenderCopyExF on the same back end.
// Every way is set up first and then measured in rounds, a few frames of each way per round, so
// that a change of the machine's load meets them all alike; each frame ends when the device has
// finished it. Prints the median of the frames: sprites per second, wall and CPU time per frame,
// and the ratios.
// The library's Windows header first: it brings winsock2.h before windows.h.
#include "windows/mvgraphicsd3d11state.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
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

// ---- The cost of the calls alone ------------------------------------------------------------------
// Each way makes the calls of 10,000 sprites in chunks of SubmitChunk (the library's queue takes
// at most 8192 draws before it must go to the device). Before each chunk, untimed, the way makes
// ready (everything earlier drawn, the device idle); the calls are timed, and then, timed on its
// own, the sending of what they queued to the device (the device's own work is not in it: it
// runs on the device's threads). Time: the calling thread's CPU time and the wall time, added up
// over the chunks.
constexpr int SubmitChunk = 2000, SubmitRounds = 15;

struct SubmitWay {
    const char *Name;
    std::function<void(int first)> Before;
    std::function<void(int first, int count)> Calls;
    std::function<void()> Send;
    std::vector<double> Wall, Cpu, SendWall, SendCpu;   // seconds per 10,000 sprites
    double CpuPerSprite() const { return Median(Cpu) / Sprites; }
};

void MeasureSubmission(std::vector<SubmitWay> &ways) {
    for (int round = -1; round < SubmitRounds; round++)   // round -1 warms up
        for (SubmitWay &way : ways) {
            double wall = 0, cpu = 0, sendWall = 0, sendCpu = 0;
            for (int first = 0; first < Sprites; first += SubmitChunk) {
                way.Before(first);
                OutputDebugStringA("bench_graphics: timed calls begin");
                const double cpu0 = ThreadCpuSeconds(), start = Seconds();
                way.Calls(first, SubmitChunk);
                const double end = Seconds(), cpu1 = ThreadCpuSeconds();
                OutputDebugStringA("bench_graphics: timed calls end");
                way.Send();
                wall += end - start;
                cpu += cpu1 - cpu0;
                sendWall += Seconds() - end;
                sendCpu += ThreadCpuSeconds() - cpu1;
            }
            if (round < 0) continue;
            way.Wall.push_back(wall);
            way.Cpu.push_back(cpu);
            way.SendWall.push_back(sendWall);
            way.SendCpu.push_back(sendCpu);
        }
}

// How far the middle half of the values lies from their median: half the distance between the
// quartiles, in percent of the median.
double Spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double median = Median(values);
    const size_t n = values.size();
    return n < 4 || median <= 0 ? 0 : (values[n * 3 / 4] - values[n / 4]) / 2 / median * 100;
}

void PrintSubmission(const SubmitWay &way) {
    const double perSprite = 1e9 / Sprites;
    printf("  %-44s %6.1f ns/sprite CPU (+-%4.1f%%) %6.1f wall %6.2f M/s | sent %6.1f ns CPU %6.1f wall\n", way.Name,
           Median(way.Cpu) * perSprite, Spread(way.Cpu), Median(way.Wall) * perSprite, 1e-6 / way.CpuPerSprite(),
           Median(way.SendCpu) * perSprite, Median(way.SendWall) * perSprite);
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

// The angle of a rotated sprite, radians.
float SpriteAngle(int sprite) { return static_cast<float>(sprite % 360) * 0.61803f; }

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
        std::vector<Vertex2DTex> &vertices = Vertices;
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
        for (int i = 0; i < Sprites; i++)
            Morva::GraphDrawAt((*Positions)[i].X, (*Positions)[i].Y, Graphs[i % textures], 1);
        Morva::ScreenPresent();
        DrawCalls[textures == 1 ? 0 : 1] = Morva::GetLastFrameDrawCallCount();
    }

    // The sprites turned about their centres, each by its own angle.
    void DrawRotated(int textures) {
        Morva::BackendD3D11_ClearTarget(0);
        for (int i = 0; i < Sprites; i++)
            Morva::GraphDrawRotatedF(static_cast<float>((*Positions)[i].X + Side / 2), static_cast<float>((*Positions)[i].Y + Side / 2),
                                     1.0f, SpriteAngle(i), Graphs[i % textures], 0);
        Morva::ScreenPresent();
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

    // The calls alone. Before them (not timed): everything drawn, the device idle, the vertex
    // buffer started afresh and mapped by one sprite of the texture before the first one's.
    void BeforeCalls(int textures, int first) {
        Morva::BackendD3D11_BatchRestart();
        FinishDevice();
        Morva::GraphDrawAt((*Positions)[first].X, (*Positions)[first].Y, Graphs[(first + textures - 1) % textures], 1);
    }
    void Calls(int textures, int first, int count) {
        for (int i = first; i < first + count; i++)
            Morva::GraphDrawAt((*Positions)[i].X, (*Positions)[i].Y, Graphs[i % textures], 1);
    }
    void SendCalls() { Morva::Batch_Flush(-1, 0); }

    // The same vertex bytes written with memcpy into the mapped vertex buffer, sprite by sprite.
    void BeforeCopy() {
        Morva::BackendD3D11_BatchRestart();
        FinishDevice();
        D3D11_MAPPED_SUBRESOURCE mapped;
        Mapped = SUCCEEDED(Morva::D3D11.Context->Map(Morva::D3D11.VertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))
                     ? static_cast<uint8_t *>(mapped.pData)
                     : nullptr;
    }
    void Copy(int first, int count) {
        if (Mapped == nullptr) return;
        const size_t bytes = 6 * sizeof(Morva::Vertex2DTex);
        for (int i = 0; i < count; i++) memcpy(Mapped + i * bytes, &Vertices[static_cast<size_t>(first + i) * 6], bytes);
    }
    void SendCopy() {
        if (Mapped != nullptr) Morva::D3D11.Context->Unmap(Morva::D3D11.VertexBuffer, 0);
        Mapped = nullptr;
    }

    // The floor of sending draws whose texture changes: one bind and one Draw per sprite straight
    // to the device, from the pre-filled buffer with the batch's pipeline.
    void BeforeDirect() {
        using namespace Morva;
        BackendD3D11_BatchRestart();
        FinishDevice();
        GraphDrawAt((*Positions)[0].X, (*Positions)[0].Y, Graphs[3], 1);
        Batch_Flush(-1, 0);
        const UINT stride = sizeof(Vertex2DTex), offset = 0;
        D3D11.Context->IASetVertexBuffers(0, 1, &Buffer, &stride, &offset);
    }
    void SendDirect(int first, int count) {
        for (int i = first; i < first + count; i++) {
            Morva::D3D11.Context->PSSetShaderResources(0, 1, &Views[i % 4]);
            Morva::D3D11.Context->Draw(6, static_cast<UINT>(i * 6));
        }
        Morva::State_ForceReapply();
    }

    int DrawCalls[2] = {};

private:
    const std::vector<Position> *Positions = nullptr;
    std::vector<Morva::Vertex2DTex> Vertices;   // the sprites' quads as GraphDrawAt writes them
    uint8_t *Mapped = nullptr;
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

    // A frame starts with the window's events taken and the target cleared.
    void BeginFrame() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
        SDL_RenderClear(Renderer);
    }

    void DrawSprites(int textures) {
        BeginFrame();
        for (int i = 0; i < Sprites; i++) {
            const SDL_Rect rect = {(*Positions)[i].X, (*Positions)[i].Y, Side, Side};
            SDL_RenderCopy(Renderer, Textures[i % textures], nullptr, &rect);
        }
        SDL_RenderPresent(Renderer);
    }

    void DrawRotated(int textures) {
        BeginFrame();
        for (int i = 0; i < Sprites; i++) {
            const SDL_FRect rect = {static_cast<float>((*Positions)[i].X), static_cast<float>((*Positions)[i].Y), Side, Side};
            SDL_RenderCopyExF(Renderer, Textures[i % textures], nullptr, &rect, SpriteAngle(i) * (180.0 / 3.14159265358979),
                              nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(Renderer);
    }

    // The calls alone: SDL2 queues them until a flush. Before them (not timed): everything drawn
    // and one copy of the texture before the first one's queued.
    void BeforeCalls(int textures, int first) {
        Finish();
        const SDL_Rect rect = {(*Positions)[first].X, (*Positions)[first].Y, Side, Side};
        SDL_RenderCopy(Renderer, Textures[(first + textures - 1) % textures], nullptr, &rect);
    }
    void Calls(int textures, int first, int count) {
        for (int i = first; i < first + count; i++) {
            const SDL_Rect rect = {(*Positions)[i].X, (*Positions)[i].Y, Side, Side};
            SDL_RenderCopy(Renderer, Textures[i % textures], nullptr, &rect);
        }
    }
    void SendCalls() { SDL_RenderFlush(Renderer); }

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

// bench_graphics WAY FRAMES: only the way numbered WAY (in the order printed, from 0, the rotated
// sprites' ways after the first part's) for FRAMES
// frames, each between two debug-string markers, for a profiler or Wine's trace channels
// (WINEDEBUG=+d3d11,+debugstr shows the device calls of each frame).
int RunOneWay(std::vector<Way> &ways, int index, int frames) {
    if (index < 0 || index >= static_cast<int>(ways.size()) || frames <= 0) return 2;
    Way &way = ways[static_cast<size_t>(index)];
    printf("  %s: %d frames\n", way.Name, frames);
    way.Frame();
    way.Finish();
    // The CPU time by thread over all frames; Wine's server is another process (opened by the
    // server itself, /proc/self is the server).
    const std::vector<NamedCpu> before = CpuByThreadName();
    const double serverBefore = strtod(HostProcFile("/proc/self/schedstat").c_str(), nullptr) * 1e-9;
    for (int i = 0; i < frames; i++) {
        OutputDebugStringA("bench_graphics: frame begins");
        const double cpu = ProcessCpuSeconds(), start = Seconds();
        way.Frame();
        way.Finish();
        way.Wall.push_back(Seconds() - start);
        way.Cpu.push_back(ProcessCpuSeconds() - cpu);
        OutputDebugStringA("bench_graphics: frame ends");
    }
    const double serverAfter = strtod(HostProcFile("/proc/self/schedstat").c_str(), nullptr) * 1e-9;
    Print(way);
    for (const NamedCpu &thread : CpuByThreadName()) {
        double seconds = thread.Seconds;
        for (const NamedCpu &earlier : before)
            if (earlier.Name == thread.Name) seconds -= earlier.Seconds;
        if (seconds * 1e3 / frames >= 0.01) printf("    CPU of the threads named %-20s %8.2f ms/frame\n", thread.Name.c_str(), seconds * 1e3 / frames);
    }
    if (serverAfter > 0) printf("    CPU of Wine's server (another process)   %8.2f ms/frame\n", (serverAfter - serverBefore) * 1e3 / frames);
    return 0;
}

void PrintFrames(const std::vector<Way> &ways, const MorvaWays &morva) {
    printf("  draws per frame: one texture %d, four textures %d\n", morva.DrawCalls[0], morva.DrawCalls[1]);
    for (const Way &way : ways) Print(way);
    printf("  ratio to the limit: one texture %.2f (goal >= 0.5); four textures to a Draw per sprite %.2f\n",
           ways[0].SpritesPerSecond() / ways[2].SpritesPerSecond(), ways[1].SpritesPerSecond() / ways[3].SpritesPerSecond());
    if (ways.size() == 6)
        printf("  ratio to SDL2: one texture %.2f, four textures %.2f (goal >= 2)\n",
               ways[0].SpritesPerSecond() / ways[4].SpritesPerSecond(), ways[1].SpritesPerSecond() / ways[5].SpritesPerSecond());
    else
        printf("  SDL2 not built: run bench/sdl2.sh, then build bench_graphics again\n");
}

void PrintRotated(const std::vector<Way> &rotated) {
    printf("rotated sprites: the same sprites, each turned about its centre by its own angle\n");
    for (const Way &way : rotated) Print(way);
    if (rotated.size() == 4)
        printf("  ratio to SDL_RenderCopyExF: one texture %.2f, four textures %.2f (goal >= 1.5)\n",
               rotated[0].SpritesPerSecond() / rotated[2].SpritesPerSecond(), rotated[1].SpritesPerSecond() / rotated[3].SpritesPerSecond());
}

void PrintCalls(const std::vector<SubmitWay> &submit) {
    printf("submission cost: the calls of %d sprites alone (no device work timed), in chunks of %d, and then the "
           "sending of what they queued; median of %d rounds, the calling thread's CPU time (+-: half the quartiles' "
           "distance)\n",
           Sprites, SubmitChunk, SubmitRounds);
    for (const SubmitWay &way : submit) PrintSubmission(way);
    printf("  ratio to the memcpy limit: one texture %.2f, four textures %.2f (goal >= 0.3)\n",
           submit[2].CpuPerSprite() / submit[0].CpuPerSprite(), submit[2].CpuPerSprite() / submit[1].CpuPerSprite());
    if (submit.size() == 6)
        printf("  ratio to SDL2 (calls per second): one texture %.2f, four textures %.2f (goal >= 2)\n",
               submit[4].CpuPerSprite() / submit[0].CpuPerSprite(), submit[5].CpuPerSprite() / submit[1].CpuPerSprite());
}

} // namespace

// bench_graphics [frames | calls | rotated | WAY FRAMES]: every part by default, or one of them.
int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const bool only = argc == 2;
    const bool frames = !only || strcmp(argv[1], "frames") == 0, calls = !only || strcmp(argv[1], "calls") == 0;
    const bool rotating = !only || strcmp(argv[1], "rotated") == 0;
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
    std::vector<Way> rotated = {
        {"GraphDrawRotatedF, one texture", [&] { morva.DrawRotated(1); }, FinishDevice, {}, {}},
        {"GraphDrawRotatedF, four textures taking turns", [&] { morva.DrawRotated(4); }, FinishDevice, {}, {}},
    };
    int direct = 0;
    std::vector<SubmitWay> submit = {
        {"GraphDrawAt, one texture", [&](int first) { morva.BeforeCalls(1, first); },
         [&](int first, int count) { morva.Calls(1, first, count); }, [&] { morva.SendCalls(); }, {}, {}, {}, {}},
        {"GraphDrawAt, four textures taking turns", [&](int first) { morva.BeforeCalls(4, first); },
         [&](int first, int count) { morva.Calls(4, first, count); }, [&] { morva.SendCalls(); }, {}, {}, {}, {}},
        {"memcpy of the same vertex bytes (the limit)", [&](int) { morva.BeforeCopy(); },
         [&](int first, int count) { morva.Copy(first, count); }, [&] { morva.SendCopy(); }, {}, {}, {}, {}},
        {"a bind and a Draw per sprite sent directly", [&](int first) { morva.BeforeDirect(); direct = first; },
         [&](int, int) {}, [&] { morva.SendDirect(direct, SubmitChunk); }, {}, {}, {}, {}},
    };
#ifdef MORVA_BENCH_SDL2
    SdlWays sdl;
    const bool withSdl = sdl.Start(positions);
    if (withSdl) {
        ways.push_back({"SDL2 Direct3D 11 renderer, one texture", [&] { sdl.DrawSprites(1); }, [&] { sdl.Finish(); }, {}, {}});
        ways.push_back({"SDL2 Direct3D 11 renderer, four textures", [&] { sdl.DrawSprites(4); }, [&] { sdl.Finish(); }, {}, {}});
        rotated.push_back({"SDL_RenderCopyExF, one texture", [&] { sdl.DrawRotated(1); }, [&] { sdl.Finish(); }, {}, {}});
        rotated.push_back({"SDL_RenderCopyExF, four textures", [&] { sdl.DrawRotated(4); }, [&] { sdl.Finish(); }, {}, {}});
        submit.push_back({"SDL_RenderCopy, one texture", [&](int first) { sdl.BeforeCalls(1, first); },
                          [&](int first, int count) { sdl.Calls(1, first, count); }, [&] { sdl.SendCalls(); }, {}, {}, {}, {}});
        submit.push_back({"SDL_RenderCopy, four textures", [&](int first) { sdl.BeforeCalls(4, first); },
                          [&](int first, int count) { sdl.Calls(4, first, count); }, [&] { sdl.SendCalls(); }, {}, {}, {}, {}});
    }
#endif
    int result = 0;
    if (argc == 3) {
        std::vector<Way> every = ways;   // the rotated ways follow the first part's
        every.insert(every.end(), rotated.begin(), rotated.end());
        result = RunOneWay(every, atoi(argv[1]), atoi(argv[2]));
    } else {
        if (frames) MeasureAll(ways);
        if (calls) MeasureSubmission(submit);
        if (rotating) MeasureAll(rotated);
        if (frames) PrintFrames(ways, morva);
        if (calls) PrintCalls(submit);
        if (rotating) PrintRotated(rotated);
    }
#ifdef MORVA_BENCH_SDL2
    if (withSdl) sdl.End();
#endif
    morva.End();
    return result;
}
