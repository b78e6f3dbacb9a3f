// Shooter: a small complete game. Left and Right turn the ship, Up thrusts, Space fires, P pauses,
// Enter starts again once the game is over, F12 saves a screenshot, Escape quits. Shoot the rocks:
// big ones break in two.
//
// What it shows of Morva: sprites rotated, scaled and flipped about their centre (GraphDrawRotatedF,
// GraphDrawTransformedF), a tiled scrolling background (GraphDrawTiledF), primitives (a gradient
// from DrawGeometry, lines, points, triangles, ellipses, a concave polygon, rounded boxes) with
// alpha colours, the frame clock and limiter (ClockWaitFrame, ClockGetFps), key edges with the
// named keys (CheckKeyPressed, CheckKeyHeld), text, a screenshot (ScreenSaveFile), a sound effect
// and looping music; every picture and sound comes from DATA.MVA, packed with a key by the game's
// build (CMakeLists.txt, make-data.sh).
//
// "shooter.exe --replay" plays a fixed script of keys from a fixed seed, one step a frame, then
// holds its last picture, logs the score and waits for F12 or Escape: the package test compares
// that picture, on the window and in the screenshot, with the one it expects.
#include <windows.h>

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <morva.h>

using namespace Morva;

namespace {

constexpr int ScreenWidth = 640, ScreenHeight = 480;
constexpr float Pi = 3.14159265f;
constexpr float Margin = 24;   // things leave by one edge and come back by the other past this margin

// ---- The replay: a fixed seed and a script of keys ------------------------------------------------
struct ReplayPart {
    int frames;      // how long the part lasts
    int turn;        // -1 Left held, 1 Right held, 0 neither
    bool thrust;     // Up held
    int fireEvery;   // Space pressed every this many frames (0: never)
};
constexpr unsigned ReplaySeed = 2027;
constexpr ReplayPart ReplayScript[] = {
    {30, 0, false, 8}, {60, 1, false, 7}, {20, 0, true, 0}, {50, -1, false, 6},
    {40, 0, true, 9},  {22, 1, true, 5},
};

// ---- A small random generator, so that one seed always gives the same game -------------------------
struct Random {
    unsigned state;
    unsigned Next() {   // xorshift32
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float Range(float low, float high) { return low + (high - low) * static_cast<float>(Next() % 10001) / 10000.0f; }
};

// ---- The game's things ---------------------------------------------------------------------------------
struct Ship {
    float x, y, vx, vy, angle;   // angle in radians, clockwise from straight up, as the draws take it
    int lives, respawn, shield;  // lives left, frames until the ship comes back, frames it cannot be hit
    bool thrusting;
};
struct Bullet { float x, y, vx, vy; int life; };
struct Rock { float x, y, vx, vy, angle, spin; int size; bool live; };   // size 0 big, 1 medium, 2 small
struct Spark { float x, y, vx, vy; int life; unsigned color; };
struct Blast { float x, y; int age; };   // an explosion: a flash, then a widening ring

constexpr int MaxBullets = 16, MaxRocks = 48, MaxSparks = 160, MaxBlasts = 12;
constexpr float RockScale[3] = {1.0f, 0.6f, 0.35f};   // the rock picture's scale by size
constexpr int RockPoints[3] = {20, 50, 100};
constexpr float RockRadius = 21;                      // of the rock picture at scale 1
constexpr int BlastFrames = 32, SparkFrames = 40;

struct Controls { int turn; bool thrust, fire; };   // what the player asks for this frame

struct Assets { int ship, rock, stars, font, shot, boom, music; };

struct Game {
    Random random;
    Ship ship;
    Bullet bullets[MaxBullets];
    Rock rocks[MaxRocks];
    Spark sparks[MaxSparks];
    Blast blasts[MaxBlasts];
    int score, wave, step;
    bool over, paused;
};

float Wrap(float value, float size) {
    if (value < -Margin) return value + size + 2 * Margin;
    if (value >= size + Margin) return value - size - 2 * Margin;
    return value;
}

// A colour 0xRRGGBB with an alpha 0..255 (0xAARRGGBB).
unsigned WithAlpha(unsigned color, int alpha) {
    return GetColorAlpha(color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF, alpha);
}

// The point (dx, dy) of a sprite pointing up, turned by angle about (x, y).
void Turn(float x, float y, float dx, float dy, float angle, float *outX, float *outY) {
    const float s = sinf(angle), c = cosf(angle);
    *outX = x + dx * c - dy * s;
    *outY = y + dx * s + dy * c;
}

// ---- Rules ---------------------------------------------------------------------------------------------------
void AddRock(Game &game, float x, float y, int size) {
    for (Rock &rock : game.rocks) {
        if (rock.live) continue;
        const float direction = game.random.Range(0, 2 * Pi);
        const float speed = game.random.Range(0.4f, 1.1f) * (1 + 0.5f * size);
        rock = {x, y, sinf(direction) * speed, -cosf(direction) * speed, game.random.Range(0, 2 * Pi),
                game.random.Range(-0.04f, 0.04f), size, true};
        return;
    }
}

void StartWave(Game &game) {
    game.wave++;
    for (int i = 0; i < 3 + game.wave; i++) {
        float x, y;
        do {   // not on top of the ship
            x = game.random.Range(0, ScreenWidth);
            y = game.random.Range(0, ScreenHeight);
        } while (fabsf(x - game.ship.x) < 140 && fabsf(y - game.ship.y) < 140);
        AddRock(game, x, y, 0);
    }
}

void PlaceShip(Ship &ship) {
    ship.x = ScreenWidth / 2;
    ship.y = ScreenHeight / 2;
    ship.vx = ship.vy = ship.angle = 0;
    ship.shield = 120;
}

void NewGame(Game &game, unsigned seed) {
    game = Game{};
    game.random.state = seed ? seed : 1;
    game.ship.lives = 3;
    PlaceShip(game.ship);
    StartWave(game);
}

void Explode(Game &game, float x, float y, int sparks, unsigned color, const Assets &assets) {
    for (Blast &blast : game.blasts) {
        if (blast.age > 0) continue;
        blast = {x, y, 1};
        break;
    }
    for (Spark &spark : game.sparks) {
        if (sparks == 0) break;
        if (spark.life > 0) continue;
        const float direction = game.random.Range(0, 2 * Pi), speed = game.random.Range(0.5f, 3.5f);
        spark = {x, y, sinf(direction) * speed, cosf(direction) * speed, SparkFrames, color};
        sparks--;
    }
    // Heard from where it happens: -255 far left .. 255 far right.
    SoundSetPan(assets.boom, static_cast<int>((x - ScreenWidth / 2) * 200 / (ScreenWidth / 2)));
    SoundPlay(assets.boom, SoundPlayBack);
}

void Fire(Game &game, const Assets &assets) {
    Ship &ship = game.ship;
    for (Bullet &bullet : game.bullets) {
        if (bullet.life > 0) continue;
        float x, y;
        Turn(ship.x, ship.y, 0, -16, ship.angle, &x, &y);   // from the ship's nose
        bullet = {x, y, ship.vx + sinf(ship.angle) * 7, ship.vy - cosf(ship.angle) * 7, 50};
        SoundPlay(assets.shot, SoundPlayBack);   // shots in a row sound over each other
        return;
    }
}

// One step of the world: 1/60 s.
void StepGame(Game &game, const Controls &in, const Assets &assets) {
    Ship &ship = game.ship;
    if (ship.respawn > 0) {
        if (--ship.respawn == 0) PlaceShip(ship);
    } else if (!game.over) {
        ship.angle += 0.07f * in.turn;
        ship.thrusting = in.thrust;
        if (in.thrust) {
            ship.vx += sinf(ship.angle) * 0.12f;
            ship.vy -= cosf(ship.angle) * 0.12f;
        }
        ship.vx *= 0.99f;
        ship.vy *= 0.99f;
        ship.x = Wrap(ship.x + ship.vx, ScreenWidth);
        ship.y = Wrap(ship.y + ship.vy, ScreenHeight);
        if (ship.shield > 0) ship.shield--;
        if (in.fire) Fire(game, assets);
    }
    for (Bullet &bullet : game.bullets) {
        if (bullet.life == 0) continue;
        bullet.life--;
        bullet.x = Wrap(bullet.x + bullet.vx, ScreenWidth);
        bullet.y = Wrap(bullet.y + bullet.vy, ScreenHeight);
    }
    int rocksLeft = 0;
    for (Rock &rock : game.rocks) {
        if (!rock.live) continue;
        rock.x = Wrap(rock.x + rock.vx, ScreenWidth);
        rock.y = Wrap(rock.y + rock.vy, ScreenHeight);
        rock.angle += rock.spin;
        const float radius = RockRadius * RockScale[rock.size];
        for (Bullet &bullet : game.bullets) {
            if (bullet.life == 0 || hypotf(bullet.x - rock.x, bullet.y - rock.y) > radius) continue;
            bullet.life = 0;
            rock.live = false;
            game.score += RockPoints[rock.size];
            Explode(game, rock.x, rock.y, 12, 0xFFC070, assets);
            if (rock.size < 2) {   // a big rock breaks into two smaller ones
                AddRock(game, rock.x, rock.y, rock.size + 1);
                AddRock(game, rock.x, rock.y, rock.size + 1);
            }
            break;
        }
        if (rock.live && !game.over && ship.respawn == 0 && ship.shield == 0 &&
            hypotf(ship.x - rock.x, ship.y - rock.y) < radius + 10) {
            Explode(game, ship.x, ship.y, 40, 0x80D0FF, assets);
            ship.respawn = 90;
            if (--ship.lives == 0) game.over = true;
        }
        rocksLeft += rock.live;
    }
    for (Spark &spark : game.sparks) {
        if (spark.life == 0) continue;
        spark.life--;
        spark.x += spark.vx;
        spark.y += spark.vy;
        spark.vx *= 0.97f;
        spark.vy *= 0.97f;
    }
    for (Blast &blast : game.blasts)
        if (blast.age > 0 && ++blast.age > BlastFrames) blast.age = 0;
    if (rocksLeft == 0) StartWave(game);
    game.step++;
}

// ---- Drawing -------------------------------------------------------------------------------------------------
// Draws are grouped by blend mode: each change of mode sends what the batch holds to the device.
void DrawGame(const Game &game, const Assets &assets, bool showClock) {
    ScreenClear();

    // The sky: a vertical gradient, four corners of one colour pair in two triangles.
    DrawState_SetBlend(BlendModeNone, 255);
    const unsigned top = 0x080A24, bottom = 0x2A0E40;
    const GeometryVertex sky[4] = {{0, 0, top, 0, 0}, {ScreenWidth, 0, top, 0, 0},
                                   {ScreenWidth, ScreenHeight, bottom, 0, 0}, {0, ScreenHeight, bottom, 0, 0}};
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    DrawGeometry(sky, 4, corners, 6, -1);

    // Two layers of the same star tile scrolling at different speeds, added onto the sky.
    DrawState_SetBlend(BlendModeAdd, 110);
    GraphDrawTiledF(0, 0, ScreenWidth, ScreenHeight, fmodf(game.step * 0.15f, 128), fmodf(game.step * 0.4f, 128) + 40,
                    assets.stars);
    DrawState_SetBlend(BlendModeAdd, 255);
    GraphDrawTiledF(0, 0, ScreenWidth, ScreenHeight, fmodf(game.step * 0.3f, 128), fmodf(game.step * 0.8f, 128),
                    assets.stars);

    // Bullets as short streaks along their way, sparks as points fading out, in additive light.
    for (const Bullet &bullet : game.bullets)
        if (bullet.life > 0)
            DrawLineF(bullet.x, bullet.y, bullet.x - bullet.vx * 1.5f, bullet.y - bullet.vy * 1.5f, 0xFFE890, 2);
    for (const Spark &spark : game.sparks)
        if (spark.life > 0)
            DrawPointF(spark.x, spark.y, WithAlpha(spark.color, spark.life * 255 / SparkFrames));
    // Explosions: a star-shaped flash (a concave polygon) first, then a ring widening and fading.
    for (const Blast &blast : game.blasts) {
        if (blast.age == 0) continue;
        if (blast.age < 8) {
            float star[20];
            for (int i = 0; i < 10; i++) {
                const float radius = (i % 2 ? 6.0f : 16.0f) * (1 + blast.age * 0.15f);
                Turn(blast.x, blast.y, 0, -radius, i * Pi / 5, &star[2 * i], &star[2 * i + 1]);
            }
            DrawPolygonF(star, 10, GetColorAlpha(255, 240, 180, 255 - blast.age * 16), 1, 1);
        }
        const int fade = 255 - blast.age * 255 / (BlastFrames + 1);
        DrawEllipseF(blast.x, blast.y, 8 + blast.age * 1.6f, 8 + blast.age * 1.2f, GetColorAlpha(255, 160, 80, fade), 0, 2);
    }
    const Ship &ship = game.ship;
    const bool shipShown = ship.respawn == 0 && !game.over && (ship.shield / 6) % 2 == 0;   // it blinks while shielded
    if (shipShown && ship.thrusting) {   // the flame behind the ship, flickering
        float x1, y1, x2, y2, x3, y3;
        Turn(ship.x, ship.y, -5, 11, ship.angle, &x1, &y1);
        Turn(ship.x, ship.y, 5, 11, ship.angle, &x2, &y2);
        Turn(ship.x, ship.y, 0, 18 + (game.step % 4) * 3, ship.angle, &x3, &y3);
        DrawTriangleF(x1, y1, x2, y2, x3, y3, 0xFF9030, 1, 1);
    }

    // Sprites: the rocks turning (every other one mirrored, so they look less alike), then the ship.
    DrawState_SetBlend(BlendModeAlpha, 255);
    for (int i = 0; i < MaxRocks; i++) {
        const Rock &rock = game.rocks[i];
        if (!rock.live) continue;
        const float scale = RockScale[rock.size];
        GraphDrawTransformedF(rock.x, rock.y, 24, 24, scale, scale, rock.angle, assets.rock,
                              i % 2 ? GraphFlipHorizontal : 0);
    }
    if (shipShown) {
        GraphDrawRotatedF(ship.x, ship.y, 1.0f, ship.angle, assets.ship, 0);
        if (ship.shield > 0) DrawEllipseF(ship.x, ship.y, 22, 22, GetColorAlpha(120, 200, 255, 140), 0, 1.5f);
    }

    // The panel: a see-through rounded box with the score, the wave and a small ship for each life.
    DrawRoundBoxF(8, 8, ScreenWidth - 8, 40, 10, GetColorAlpha(0, 0, 0, 140), 1, 1);
    DrawRoundBoxF(8, 8, ScreenWidth - 8, 40, 10, 0x5070B0, 0, 1.5f);
    for (int i = 0; i < ship.lives; i++) {
        const float x = ScreenWidth - 30 - i * 22.0f;
        DrawTriangleF(x, 14, x + 7, 34, x - 7, 34, 0x80D0FF, 0, 1.5f);
    }
    wchar_t text[64];
    swprintf(text, 64, L"SCORE %d   WAVE %d", game.score, game.wave);
    DrawTextWithFont(20, 14, text, -1, 0xFFFFFF, assets.font, 0x000000);
    if (showClock) {   // the frame clock: frames per second and the last frame's length
        swprintf(text, 64, L"%.0f fps %.1f ms", ClockGetFps(), ClockGetFrameUs() / 1000.0);
        const int width = GetTextWidthWithFont(text, -1, assets.font);   // right-aligned before the lives
        DrawTextWithFont(ScreenWidth - 100 - width, 14, text, -1, 0xA0A0A0, assets.font, 0x000000);
    }
    const wchar_t *banner = game.over ? L"GAME OVER - Enter: play again" : game.paused ? L"PAUSED - P: go on" : nullptr;
    if (banner) {
        DrawBoxF(0, 210, ScreenWidth, 270, GetColorAlpha(0, 0, 0, 160), 1, 1);
        const int width = GetTextWidthWithFont(banner, -1, assets.font);
        DrawTextWithFont((ScreenWidth - width) / 2, 228, banner, -1, 0xFFE060, assets.font, 0x000000);
    }
}

// ---- Input ------------------------------------------------------------------------------------------------------
Controls FromKeyboard() {
    return {CheckKeyHeld(KeyRight) - CheckKeyHeld(KeyLeft), CheckKeyHeld(KeyUp) == 1, CheckKeyPressed(KeySpace) == 1};
}

// The replay's keys at a step; false once the script has ended.
bool FromReplay(int step, Controls *in) {
    for (const ReplayPart &part : ReplayScript) {
        if (step < part.frames) {
            *in = {part.turn, part.thrust, part.fireEvery > 0 && step % part.fireEvery == 0};
            return true;
        }
        step -= part.frames;
    }
    return false;
}

}   // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    const bool replay = strstr(commandLine, "--replay") != nullptr;
    ChangeWindowMode(1);
    SetMainWindowText(L"Shooter");
    ScreenSetMode(ScreenWidth, ScreenHeight, 32, 0);   // 32-bit colour: the gradient shows no bands
    SetArchiveKeyString("shooter");                    // the key the build gave mvarc
    if (replay) SetAlwaysRunFlag(1);                   // a replay runs to its end with or without the focus
    if (InitializeLibrary() < 0) return 1;

    // Without a data folder beside the program, data\... is read from DATA.MVA.
    Assets assets = {GraphLoadFile(L"data\\ship.png"), GraphLoadFile(L"data\\rock.png"),
                     GraphLoadFile(L"data\\stars.png"), CreateFontToHandle(nullptr, 20, 6, FontTypeAntialiasedEdge),
                     -1, -1, -1};
    if (assets.ship < 0 || assets.rock < 0 || assets.stars < 0 || assets.font < 0) {
        EndLibrary();
        return 1;
    }
    // Sound is optional: without an output device the loads give -1 and the game runs silent.
    assets.shot = SoundLoadFile(L"data\\shot.wav");
    assets.boom = SoundLoadFile(L"data\\boom.wav");
    assets.music = MusicLoadFile(L"data\\music.ogg");
    MusicSetVolume(assets.music, 150);
    if (MusicPlay(assets.music, 1) == 0) LogFormat(L"shooter: the music plays");

    static Game game;
    NewGame(game, replay ? ReplaySeed : static_cast<unsigned>(ClockGetUs()));
    LogFormat(replay ? L"shooter: replaying" : L"shooter: playing");
    ScreenSetTarget(ScreenBackHandle);   // draw out of sight; ScreenPresent shows the frame
    bool replayDone = false;
    // One step of the world a frame; the limiter keeps the frames at 60 a second.
    while (ProcessWindowMessages() == 0 && CheckKeyPressed(KeyEscape) != 1) {
        Controls in{};
        if (replay) {
            if (FromReplay(game.step, &in)) {
                StepGame(game, in, assets);
            } else if (!replayDone) {   // the picture stays as it is from now on
                replayDone = true;
                LogFormat(L"shooter: replay done at step %d, score %d", game.step, game.score);
            }
        } else {
            if (CheckKeyPressed(KeyP) == 1) game.paused = !game.paused;
            if (game.over && CheckKeyPressed(KeyEnter) == 1) NewGame(game, game.random.Next());
            in = FromKeyboard();
            if (!game.paused) StepGame(game, in, assets);
        }
        DrawGame(game, assets, !replay);
        // The screenshot holds what the present below shows.
        if (CheckKeyPressed(KeyF12) == 1 && ScreenSaveFile(L"screenshot.png", ImageFilePng) == 0)
            LogFormat(L"shooter: screenshot.png saved at step %d", game.step);
        ScreenPresent();
        ClockWaitFrame(60);
    }
    LogFormat(L"shooter: bye, score %d", game.score);

    MusicDelete(assets.music);
    SoundDelete(assets.boom);
    SoundDelete(assets.shot);
    DeleteFontHandle(assets.font);
    GraphDelete(assets.stars);
    GraphDelete(assets.rock);
    GraphDelete(assets.ship);
    EndLibrary();
    return 0;
}
