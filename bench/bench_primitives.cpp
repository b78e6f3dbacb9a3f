// The primitives part of bench_graphics: 10,000 lines (1 pixel wide, up to 48 long) and 10,000
// filled triangles (about 16 pixels across) a frame, translucent, drawn and presented, against
// SDL2's renderer on the same Direct3D 11 back end: DrawLineF against SDL_RenderDrawLineF (a call
// a line) and SDL_RenderDrawLinesF (one strip a frame), DrawTriangleF against SDL_RenderGeometry
// with one triangle a call, and DrawGeometry against SDL_RenderGeometry with all triangles in one
// call. The ways take turns in rounds, as the sprites' do; printed are the median frame of each
// way and the median CPU time of a frame's calls alone (with the sending of what they queued),
// and the ratios (goal >= 1.5).
#include "windows/mvgraphicsd3d11state.h"

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "benchutil.h"
#include "bench_primitives.h"

#ifdef MORVA_BENCH_SDL2
#define SDL_MAIN_HANDLED
#include <SDL.h>
#endif

using namespace MorvaBench;

namespace {

constexpr int Width = 640, Height = 480, Count = 10000;
constexpr int Warmup = 2, Rounds = 6, FramesPerRound = 2;
constexpr uint8_t Red = 0xE0, Green = 0x80, Blue = 0x40, Alpha = 0xC0;

struct Shape {
    float X[3], Y[3];
};

// Lines of up to 48 pixels and triangles of about 16 anywhere on the screen.
std::vector<Shape> Shapes(int corners) {
    XorShift32 random(corners * 777);
    std::vector<Shape> shapes(Count);
    for (Shape &s : shapes) {
        const float x = static_cast<float>(random() % (Width - 48)), y = static_cast<float>(random() % (Height - 48));
        for (int k = 0; k < 3; k++) {
            const float reach = corners == 2 ? 48.0f : 16.0f;
            s.X[k] = x + static_cast<float>(random() % 1000) * reach / 1000.0f;
            s.Y[k] = y + static_cast<float>(random() % 1000) * reach / 1000.0f;
        }
    }
    return shapes;
}

// One way: Begin clears the target, Draw makes the calls of a frame, Send hands what they queued
// to the device, End presents, Finish waits until the device has done everything.
struct Way {
    const char *Name;
    std::function<void()> Begin, Draw, Send, End, Finish;
    std::vector<double> Wall, Calls;   // seconds per frame; the calls and their sending alone (CPU)
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double PerSecond(const std::vector<double> &seconds) {
        const double median = Median(seconds);
        return median > 0 ? Count / median : 0;
    }
};

void FinishMorva() {
    Morva::BaseImage pixel = {};
    if (Morva::BackendD3D11_ReadTarget(0, 0, 1, 1, &pixel) == 0) Morva::ReleaseBaseImage(&pixel);
}

const uint32_t MorvaColor = uint32_t(Alpha) << 24 | uint32_t(Red) << 16 | uint32_t(Green) << 8 | Blue;

Way MorvaWay(const char *name, std::function<void()> draw) {
    return Way{name,
               [] {
                   Morva::BackendD3D11_ClearTarget(0);
                   Morva::DrawState_SetBlend(Morva::BlendModeAlpha, 255);
               },
               draw, [] { Morva::Batch_Flush(-1, 0); }, [] { Morva::ScreenPresent(); }, FinishMorva, {}, {}};
}

#ifdef MORVA_BENCH_SDL2
Way SdlWay(const char *name, SDL_Renderer *renderer, std::function<void()> draw) {
    return Way{name,
               [renderer] {
                   SDL_Event event;
                   while (SDL_PollEvent(&event)) {
                   }
                   SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
                   SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                   SDL_RenderClear(renderer);
                   SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
                   SDL_SetRenderDrawColor(renderer, Red, Green, Blue, Alpha);
               },
               draw, [renderer] { SDL_RenderFlush(renderer); }, [renderer] { SDL_RenderPresent(renderer); },
               [renderer] {
                   uint32_t pixel;
                   const SDL_Rect rect = {0, 0, 1, 1};
                   SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
               },
               {}, {}};
}
#endif

} // namespace

void BenchPrimitives(void *sdlRenderer) {
    using namespace Morva;
    const std::vector<Shape> lines = Shapes(2), triangles = Shapes(3);
    std::vector<GeometryVertex> mesh;
    for (const Shape &s : triangles)
        for (int k = 0; k < 3; k++) mesh.push_back({s.X[k], s.Y[k], MorvaColor, 0, 0});
    // A sprite of 16 x 16 for the way that mixes sprites and triangles.
    BaseImage image = {};
    CreateARGB8BaseImage(16, 16, &image);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) SetBaseImagePixel(&image, x, y, 255, x * 16, y * 16, 255);
    const int sprite = GraphFromBaseImage(&image);
    ReleaseBaseImage(&image);
    std::vector<Way> ways = {
        MorvaWay("DrawLineF", [&] { for (const Shape &s : lines) DrawLineF(s.X[0], s.Y[0], s.X[1], s.Y[1], MorvaColor, 1); }),
        MorvaWay("DrawTriangleF",
                 [&] { for (const Shape &s : triangles) DrawTriangleF(s.X[0], s.Y[0], s.X[1], s.Y[1], s.X[2], s.Y[2], MorvaColor, 1, 0); }),
        MorvaWay("DrawGeometry, one call", [&] { DrawGeometry(mesh.data(), Count * 3, nullptr, 0, -1); }),
        MorvaWay("GraphDrawAt and DrawTriangleF in turns", [&] {
            for (int i = 0; i < Count; i += 2) {
                const Shape &s = triangles[i];
                GraphDrawAt(static_cast<int>(s.X[0]), static_cast<int>(s.Y[0]), sprite, 1);
                DrawTriangleF(s.X[0], s.Y[0], s.X[1], s.Y[1], s.X[2], s.Y[2], MorvaColor, 1, 0);
            }
        }),
    };
#ifdef MORVA_BENCH_SDL2
    SDL_Renderer *renderer = static_cast<SDL_Renderer *>(sdlRenderer);
    std::vector<SDL_FPoint> strip;
    std::vector<SDL_Vertex> sdlMesh;
    SDL_Texture *sdlSprite = nullptr;
    if (renderer != nullptr) {
        // A walk of steps as long as the lines, turned back at the screen's edges.
        float x = Width / 2, y = Height / 2;
        strip.push_back({x, y});
        for (const Shape &s : lines) {
            const float dx = s.X[1] - s.X[0], dy = s.Y[1] - s.Y[0];
            x = x + dx < 0 || x + dx >= Width ? x - dx : x + dx;
            y = y + dy < 0 || y + dy >= Height ? y - dy : y + dy;
            strip.push_back({x, y});
        }
        for (const Shape &s : triangles)
            for (int k = 0; k < 3; k++) sdlMesh.push_back({{s.X[k], s.Y[k]}, {Red, Green, Blue, Alpha}, {0, 0}});
        sdlSprite = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
        SDL_SetTextureBlendMode(sdlSprite, SDL_BLENDMODE_BLEND);
        std::vector<uint32_t> pixels(16 * 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) pixels[y * 16 + x] = 0xFFFF0000u | uint32_t(x * 16) << 8 | uint32_t(y * 16);
        SDL_UpdateTexture(sdlSprite, nullptr, pixels.data(), 16 * 4);
        ways.push_back(SdlWay("SDL_RenderDrawLineF, a call a line", renderer,
                              [&, renderer] { for (const Shape &s : lines) SDL_RenderDrawLineF(renderer, s.X[0], s.Y[0], s.X[1], s.Y[1]); }));
        ways.push_back(SdlWay("SDL_RenderGeometry, a call a triangle", renderer, [&, renderer] {
            for (int i = 0; i < Count; i++) SDL_RenderGeometry(renderer, nullptr, &sdlMesh[i * 3], 3, nullptr, 0);
        }));
        ways.push_back(SdlWay("SDL_RenderGeometry, one call", renderer,
                              [&, renderer] { SDL_RenderGeometry(renderer, nullptr, sdlMesh.data(), Count * 3, nullptr, 0); }));
        ways.push_back(SdlWay("SDL_RenderDrawLinesF, one strip", renderer,
                              [&, renderer] { SDL_RenderDrawLinesF(renderer, strip.data(), Count + 1); }));
        ways.push_back(SdlWay("SDL_RenderCopy and SDL_RenderGeometry in turns", renderer, [&, renderer] {
            for (int i = 0; i < Count; i += 2) {
                const SDL_Rect rect = {static_cast<int>(triangles[i].X[0]), static_cast<int>(triangles[i].Y[0]), 16, 16};
                SDL_RenderCopy(renderer, sdlSprite, nullptr, &rect);
                SDL_RenderGeometry(renderer, nullptr, &sdlMesh[i * 3], 3, nullptr, 0);
            }
        }));
    }
#else
    (void)sdlRenderer;
#endif
    auto frame = [](Way &way) {
        way.Begin();
        way.Draw();
        way.End();
    };
    for (Way &way : ways) {
        for (int i = 0; i < Warmup; i++) frame(way);
        way.Finish();
    }
    for (int round = 0; round < Rounds; round++)
        for (Way &way : ways) {
            for (int i = 0; i < FramesPerRound; i++) {
                const double start = Seconds();
                frame(way);
                way.Finish();
                way.Wall.push_back(Seconds() - start);
            }
            // The calls alone, the device idle before them.
            way.Begin();
            way.Finish();
            const double cpu = ThreadCpuSeconds();
            way.Draw();
            way.Send();
            way.Calls.push_back(ThreadCpuSeconds() - cpu);
            way.End();
            way.Finish();
        }
    DrawState_SetBlend(BlendModeNone, 255);
    printf("primitives: %d translucent lines (1 pixel wide, up to 48 long) or filled triangles (about 16 across) a "
           "frame; median of %d frames of each way, and of %d frames' calls alone (the calling thread's CPU time)\n",
           Count, Rounds * FramesPerRound, Rounds);
    for (const Way &way : ways)
        printf("  %-40s %9.0f a second  %6.2f ms/frame | calls alone %6.2f ms, %6.1f M/s\n", way.Name, Way::PerSecond(way.Wall),
               Way::Median(way.Wall) * 1e3, Way::Median(way.Calls) * 1e3, Way::PerSecond(way.Calls) * 1e-6);
    GraphDelete(sprite);
#ifdef MORVA_BENCH_SDL2
    if (sdlSprite != nullptr) SDL_DestroyTexture(sdlSprite);
#endif
    if (ways.size() == 9) {
        const auto ratio = [&](size_t ours, size_t theirs, bool calls) {
            return Way::PerSecond(calls ? ways[ours].Calls : ways[ours].Wall) / Way::PerSecond(calls ? ways[theirs].Calls : ways[theirs].Wall);
        };
        for (const bool calls : {false, true})
            printf("  ratio to SDL2%s: lines %.2f (to one strip %.2f), triangles a call each %.2f, in one call %.2f (goal >= "
                   "1.5); sprites and triangles in turns %.2f\n",
                   calls ? ", calls alone" : " a frame", ratio(0, 4, calls), ratio(0, 7, calls), ratio(1, 5, calls), ratio(2, 6, calls), ratio(3, 8, calls));
    } else {
        printf("  SDL2 not built: run bench/sdl2.sh, then build bench_graphics again\n");
    }
}
