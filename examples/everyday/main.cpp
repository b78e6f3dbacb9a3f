// The everyday calls: pictures read from an archive packed with a key, drawn every frame with
// different blend modes, a name typed into a text-input field, text drawn with a font, music
// looping and a sound effect for every key typed.
// Pack the pictures and sounds into DATA.MVA beside the program first (make-data.sh makes them):
//     mvarc pack data DATA.MVA --key everyday
#include <windows.h>

#include <morva.h>

using namespace Morva;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ChangeWindowMode(1);
    SetMainWindowText(L"Everyday");
    SetArchiveKeyString("everyday");   // the key given to mvarc
    if (InitializeLibrary() < 0) return 1;

    // Without a data folder beside the program, data\... is read from DATA.MVA.
    const int back = GraphLoadFile(L"data\\back.png");
    const int ball = GraphLoadFile(L"data\\ball.png");
    const int font = CreateFontToHandle(nullptr, 24, 6, 0x02);   // the default face, antialiased
    // Up to 32 bytes, Escape allowed (it cancels the input).
    const int input = CreateTextInput(32, 1, 0, 0, 0, 0);
    if (back < 0 || ball < 0 || font < 0 || input < 0) {
        EndLibrary();
        return 1;
    }
    // Sound is optional: without an output device the loads give -1 and the program runs silent.
    const int key = SoundLoadFile(L"data\\key.wav");
    const int theme = MusicLoadFile(L"data\\theme.ogg");
    if (MusicPlay(theme, 1) == 0 && MusicIsPlaying(theme) == 1) LogFormat(L"everyday: the music plays");
    ActivateTextInput(input);
    LogFormat(L"everyday: type a name");

    wchar_t name[33] = L"";
    int typed = 0;
    ScreenSetTarget(ScreenBackHandle);   // draw out of sight; ScreenPresent shows the frame
    for (int frame = 0; ProcessWindowMessages() == 0 && GetTextInputStatus(input) == 0; frame++) {
        ScreenClear();
        GraphDrawAt(0, 0, back, 0);
        DrawState_SetBlend(1, 128);   // alpha blending, half see-through
        GraphDrawAt(40 + frame % 240, 60, ball, 1);
        DrawState_SetBlend(2, 255);   // additive: brightens what lies below
        GraphDrawAt(360, 60 + frame % 120, ball, 1);
        DrawState_SetBlend(0, 255);   // plain copies again
        GetTextInputText(input, name, 33);
        if (static_cast<int>(wcslen(name)) != typed) {
            typed = static_cast<int>(wcslen(name));
            SoundPlay(key, SoundPlayBack);   // several keys in a row sound over each other
        }
        DrawTextWithFont(20, 380, L"Your name, then Enter:", -1, 0xFFFFFF, font);
        DrawTextWithFont(20, 420, name, -1, 0xFFFF00, font);
        ScreenPresent();
    }
    if (GetTextInputStatus(input) == 1) {   // ended by Enter
        GetTextInputText(input, name, 33);
        LogFormat(L"everyday: hello, %s", name);
    }

    MusicFadeOut(theme, 300);
    SoundPlay(key, SoundPlayWait);
    MusicDelete(theme);
    SoundDelete(key);
    DeleteTextInput(input);
    DeleteFontHandle(font);
    GraphDelete(ball);
    GraphDelete(back);
    EndLibrary();
    return 0;
}
