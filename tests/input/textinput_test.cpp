// Text input: the character buffer and the editing of text-input handles (selection with Shift,
// the kind limits, multi-line text, the clipboard, the length limit).
#include "windowtesting.h"
#include "mvlib.h"
#include "mvinputstring.h"
#include "testing.h"
#include "windows/mvime.h"
#include "windows/mvwindow.h"

#include <functional>
#include <vector>

using namespace MorvaTest;

namespace {

class TextInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartLibraryInWindowMode(); }
    static void TearDownTestSuite() { EndLibraryAndReset(); }
    void SetUp() override {
        ASSERT_NE(Morva::WindowState.MainWindow, nullptr);
        Morva::ClearInputCharBuffer();
    }
    void TearDown() override { SetShift(false); }

    static void SetShift(bool held) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = held ? 0x80 : 0;
        SetKeyboardState(keys);
    }
};

void SetClipboardText(const wchar_t *text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data != nullptr) {
        text = static_cast<const wchar_t *>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

std::wstring TextOf(int handle) {
    wchar_t buffer[256];
    Morva::GetTextInputText(handle, buffer, 256);
    return buffer;
}

struct Step {
    bool Shift;
    std::vector<int> Codes;
};

struct Flags {
    int MaxLength = 64;
    int EscapeAllowed = 0, SingleByteOnly = 0, NumbersOnly = 0, DoubleByteOnly = 0, MultiLine = 0;
};

struct Case {
    const char *Name;
    Flags Kind;
    const wchar_t *ClipboardBefore;      // null: not set
    std::vector<Step> Steps;
    std::wstring Text;
    int Cursor;
    int SelectionStart, SelectionEnd;
    int Status;
    const wchar_t *ClipboardAfter;       // null: not checked
};

std::vector<int> Typed(const wchar_t *text) {
    std::vector<int> codes;
    for (const wchar_t *c = text; *c != 0; c++) codes.push_back(*c);
    return codes;
}

Flags MultiLine() {
    Flags f;
    f.MultiLine = 1;
    return f;
}

Flags Limited(int maxLength) {
    Flags f;
    f.MaxLength = maxLength;
    return f;
}

} // namespace

TEST_F(TextInput, EditingCodesChangeTextCursorAndSelection) {
    Flags escape;
    escape.EscapeAllowed = 1;
    Flags numbers;
    numbers.NumbersOnly = 1;
    Flags single;
    single.SingleByteOnly = 1;
    Flags twoByte;
    twoByte.DoubleByteOnly = 1;
    const Case cases[] = {
        {"typing", {}, nullptr, {{false, Typed(L"abc")}}, L"abc", 3, -1, -1, 0, nullptr},
        {"Shift+Right twice from the start selects two", {}, nullptr,
         {{false, Typed(L"abc")}, {false, {26}}, {true, {28, 28}}}, L"abc", 2, 0, 2, 0, nullptr},
        {"Right without Shift clears the selection", {}, nullptr,
         {{false, Typed(L"abc")}, {false, {26}}, {true, {28, 28}}, {false, {28}}}, L"abc", 3, -1, -1, 0, nullptr},
        {"typing replaces the selection", {}, nullptr, {{false, Typed(L"abc")}, {true, {29}}, {false, {'x'}}}, L"abx", 3, -1, -1, 0, nullptr},
        {"backspace and delete", {}, nullptr, {{false, Typed(L"abcd")}, {false, {8, 26, 16}}}, L"bc", 0, -1, -1, 0, nullptr},
        {"backspace deletes the selection", {}, nullptr, {{false, Typed(L"abcd")}, {false, {26}}, {true, {28, 28}}, {false, {8}}},
         L"cd", 0, -1, -1, 0, nullptr},
        {"a surrogate pair moves and deletes as one", {}, nullptr, {{false, {'a', 0x1F600, 'b', 29, 29, 8}}}, L"\xD83D\xDE00" L"b", 0, -1, -1, 0, nullptr},
        {"Home and End", {}, nullptr, {{false, Typed(L"abc")}, {false, {26, 'x', 25, 'y'}}}, L"xabcy", 5, -1, -1, 0, nullptr},
        {"Enter ends a single line and later typing is not taken", {}, nullptr, {{false, {'a', 13, 'b'}}}, L"a", 1, -1, -1, 1, nullptr},
        {"Enter breaks a multi-line text", MultiLine(), nullptr, {{false, {'a', 'b', 13, 'c'}}}, L"ab\nc", 4, -1, -1, 0, nullptr},
        {"Up and Down keep the column", MultiLine(), nullptr, {{false, Typed(L"abc")}, {false, {13, 'd', 'e', 30}}}, L"abc\nde", 2, -1, -1, 0, nullptr},
        {"Down to a shorter line stops at its end", MultiLine(), nullptr,
         {{false, Typed(L"abc")}, {false, {13, 'd', 30, 25, 31}}}, L"abc\nd", 5, -1, -1, 0, nullptr},
        {"Up and Down do nothing in a single line", {}, nullptr, {{false, {'a', 'b', 29, 30, 31}}}, L"ab", 1, -1, -1, 0, nullptr},
        {"Escape cancels when allowed", escape, nullptr, {{false, {'a', 27}}}, L"a", 1, -1, -1, 2, nullptr},
        {"Escape is ignored otherwise", {}, nullptr, {{false, {'a', 27, 'b'}}}, L"ab", 2, -1, -1, 0, nullptr},
        {"numbers only", numbers, nullptr, {{false, Typed(L"-1.5.-a2")}}, L"-1.52", 5, -1, -1, 0, nullptr},
        {"numbers only: minus only in front", numbers, nullptr, {{false, {'5', 26, '-', '-', 29, '7'}}}, L"-5", 0, -1, -1, 0, nullptr},
        {"single-byte only", single, nullptr, {{false, Typed(L"aあb")}}, L"ab", 2, -1, -1, 0, nullptr},
        {"double-byte only", twoByte, nullptr, {{false, Typed(L"aあb")}}, L"あ", 1, -1, -1, 0, nullptr},
        {"a full text loses its end to a new character", Limited(3), nullptr, {{false, Typed(L"abcd")}}, L"abd", 3, -1, -1, 0, nullptr},
        {"a double-byte character needs two bytes", Limited(3), nullptr, {{false, Typed(L"abあ")}}, L"aあ", 2, -1, -1, 0, nullptr},
        {"a character larger than the limit is refused", Limited(1), nullptr, {{false, Typed(L"あ")}}, L"", 0, -1, -1, 0, nullptr},
        {"tab and page keys do not edit", {}, nullptr, {{false, {'a', 9, 21, 23, 1, 127}}}, L"a", 1, -1, -1, 0, nullptr},
        {"paste into a single line drops CR and LF", {}, L"a\r\nb", {{false, {22}}}, L"ab", 2, -1, -1, 0, nullptr},
        {"paste into a multi-line text keeps one line break", MultiLine(), L"a\r\nb\nc", {{false, {22}}}, L"a\nb\nc", 5, -1, -1, 0, nullptr},
        {"pasted control characters are not editing codes", {}, L"a\bb\x1B" L"c", {{false, {22}}}, L"abc", 3, -1, -1, 0, nullptr},
        {"copy leaves the text", {}, L"", {{false, Typed(L"abc")}, {false, {26}}, {true, {28, 28}}, {false, {3}}}, L"abc", 2, 0, 2, 0, L"ab"},
        {"cut and paste back", {}, L"", {{false, Typed(L"abc")}, {false, {26}}, {true, {28, 28}}, {false, {24, 25, 22}}},
         L"cab", 3, -1, -1, 0, L"ab"},
        {"Shift+Delete cuts", {}, L"", {{false, Typed(L"abc")}, {false, {26}}, {true, {28, 16}}}, L"bc", 0, -1, -1, 0, L"a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.ClipboardBefore != nullptr) SetClipboardText(c.ClipboardBefore);
        const int handle = Morva::CreateTextInput(c.Kind.MaxLength, c.Kind.EscapeAllowed, c.Kind.SingleByteOnly, c.Kind.NumbersOnly,
                                                  c.Kind.DoubleByteOnly, c.Kind.MultiLine);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(Morva::ActivateTextInput(handle), 0);
        for (const Step &step : c.Steps) {
            SetShift(step.Shift);
            for (int code : step.Codes) ASSERT_EQ(Morva::PushInputChar(code), 0);
            Morva::ProcessTextInput();
            SetShift(false);
        }
        EXPECT_EQ(TextOf(handle), c.Text);
        EXPECT_EQ(Morva::GetTextInputCursor(handle), c.Cursor);
        int start = 0, end = 0;
        Morva::GetTextInputSelection(handle, &start, &end);
        EXPECT_EQ(start, c.SelectionStart);
        EXPECT_EQ(end, c.SelectionEnd);
        EXPECT_EQ(Morva::GetTextInputStatus(handle), c.Status);
        if (c.ClipboardAfter != nullptr) {
            EXPECT_EQ(ClipboardText(), c.ClipboardAfter);
        }
        EXPECT_EQ(Morva::DeleteTextInput(handle), 0);
        EXPECT_EQ(Morva::GetTextInputStatus(handle), -1);
        Morva::ClearInputCharBuffer();
    }
}

TEST_F(TextInput, BufferKeepsTheFirst1024TypedCharacters) {
    ASSERT_EQ(Morva::ActivateTextInput(-1), 0);
    std::vector<int> typed;
    for (int i = 0; i < 1025; i++) {
        typed.push_back('a' + i % 26);
        PostMessageW(Morva::WindowState.MainWindow, WM_CHAR, static_cast<WPARAM>(typed.back()), 0);
    }
    Morva::ProcessWindowMessages();
    std::vector<int> kept;
    for (int code = Morva::PopInputChar(); code != 0; code = Morva::PopInputChar()) kept.push_back(code);
    typed.pop_back();
    EXPECT_EQ(kept, typed);

    for (int i = 0; i < 1024; i++) ASSERT_EQ(Morva::PushInputChar('x'), 0);
    EXPECT_EQ(Morva::PushInputChar('y'), -1);
    Morva::ClearInputCharBuffer();
    // A surrogate pair is stored whole or not at all.
    for (int i = 0; i < 1023; i++) ASSERT_EQ(Morva::PushInputChar('x'), 0);
    EXPECT_EQ(Morva::PushInputChar(0x1F600), -1);
    EXPECT_EQ(Morva::PushInputChar('z'), 0);
}

TEST_F(TextInput, TypedKeysEditTheActiveHandleThroughThePump) {
    const int handle = Morva::CreateTextInput(32, 0, 0, 0, 0, 0);
    ASSERT_EQ(Morva::ActivateTextInput(handle), 0);
    ASSERT_TRUE(FocusMainWindow());
    ASSERT_TRUE(Xdo(L"type abc"));
    ASSERT_TRUE(Xdo(L"key Home shift+Right shift+Right Delete Return"));
    EXPECT_TRUE(PumpUntil([&] { return Morva::GetTextInputStatus(handle) == 1; }));
    EXPECT_EQ(TextOf(handle), L"c");
    EXPECT_EQ(Morva::DeleteTextInput(handle), 0);
}

TEST_F(TextInput, HandleValuesAreCheckedAndSlotsReused) {
    const int first = Morva::CreateTextInput(8, 0, 0, 0, 0, 0);
    ASSERT_NE(first, -1);
    EXPECT_EQ((first >> 26) & 0x1F, 9);
    EXPECT_EQ(Morva::DeleteTextInput(first), 0);
    EXPECT_EQ(Morva::DeleteTextInput(first), -1);
    const int second = Morva::CreateTextInput(8, 0, 0, 0, 0, 0);
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);
    EXPECT_NE(second, first);
    EXPECT_EQ(Morva::GetTextInputStatus(first), -1);
    EXPECT_EQ(Morva::ActivateTextInput(first), -1);
    const int wrongType = (second & ~(0x1F << 26)) | (1 << 26);
    EXPECT_EQ(Morva::GetTextInputStatus(wrongType), -1);
    EXPECT_EQ(Morva::CreateTextInput(0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(Morva::DeleteTextInput(second), 0);
}

TEST_F(TextInput, ImeFollowsTheActiveHandle) {
    HWND window = Morva::WindowState.MainWindow;
    auto imeAttached = [window] {
        HIMC context = Morva::Os().ImmGetContext(window);
        if (context != nullptr) Morva::Os().ImmReleaseContext(window, context);
        return context != nullptr;
    };
    // Off from the start: no text input is active.
    EXPECT_EQ(Morva::ImeState.Enabled, 0);
    EXPECT_FALSE(imeAttached());
    const int numbers = Morva::CreateTextInput(8, 0, 0, 1, 0, 0);
    const int text = Morva::CreateTextInput(8, 0, 0, 0, 0, 0);
    ASSERT_EQ(Morva::ActivateTextInput(numbers), 0);
    EXPECT_EQ(Morva::ImeState.Enabled, 0);
    ASSERT_EQ(Morva::ActivateTextInput(text), 0);
    EXPECT_EQ(Morva::ImeState.Enabled, 1);
    EXPECT_TRUE(imeAttached());
    EXPECT_EQ(Morva::DeleteTextInput(numbers), 0);
    EXPECT_EQ(Morva::ImeState.Enabled, 1);
    EXPECT_EQ(Morva::DeleteTextInput(text), 0);
    EXPECT_EQ(Morva::ImeState.Enabled, 0);
    EXPECT_FALSE(imeAttached());
}

TEST_F(TextInput, CompositionMessagesAreKeptFromTheSystem) {
    HWND window = Morva::WindowState.MainWindow;
    EXPECT_EQ(SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0), 0);
    EXPECT_EQ(Morva::ImeState.CompositionActive, 1);
    EXPECT_EQ(SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0), 0);
    EXPECT_EQ(Morva::ImeState.CompositionActive, 0);

    // Candidates kept in the system's list layout, freed when the list closes.
    const wchar_t *const strings[] = {L"漢字", L"感じ", L"幹事"};
    const int lengths[] = {2, 2, 2};
    ASSERT_EQ(Morva::StoreImeCandidates(strings, lengths, 3, 1), 0);
    const CANDIDATELIST *list = Morva::ImeState.Candidates;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->dwCount, 3u);
    EXPECT_EQ(list->dwSelection, 1u);
    for (int i = 0; i < 3; i++) {
        ASSERT_LE(list->dwOffset[i] + 6, list->dwSize);
        EXPECT_STREQ(reinterpret_cast<const wchar_t *>(reinterpret_cast<const char *>(list) + list->dwOffset[i]), strings[i]);
    }
    SendMessageW(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    EXPECT_EQ(Morva::ImeState.Candidates, nullptr);
}

TEST_F(TextInput, ReconversionHandsOverTheSelectionAndReplacesIt) {
    HWND window = Morva::WindowState.MainWindow;
    const int handle = Morva::CreateTextInput(16, 0, 0, 0, 0, 0);
    ASSERT_EQ(Morva::ActivateTextInput(handle), 0);
    Morva::SetTextInputText(handle, L"abcd");
    SetShift(false);
    Morva::PushInputChar(26);
    Morva::PushInputChar(28);
    SetShift(true);
    Morva::PushInputChar(28);
    Morva::PushInputChar(28);
    SetShift(false);
    Morva::ProcessTextInput();
    // Size only: two characters, the header and the terminator.
    EXPECT_EQ(SendMessageW(window, WM_IME_REQUEST, IMR_RECONVERTSTRING, 0), 2 * 2 + 34);
    alignas(8) unsigned char block[64] = {};
    RECONVERTSTRING *request = reinterpret_cast<RECONVERTSTRING *>(block);
    request->dwSize = sizeof(block);
    EXPECT_EQ(SendMessageW(window, WM_IME_REQUEST, IMR_RECONVERTSTRING, reinterpret_cast<LPARAM>(request)), 38);
    EXPECT_EQ(request->dwStrLen, 2u);
    EXPECT_STREQ(reinterpret_cast<const wchar_t *>(block + request->dwStrOffset), L"bc");
    EXPECT_EQ(TextOf(handle), L"abcd");   // nothing changes before the IME confirms
    EXPECT_EQ(SendMessageW(window, WM_IME_REQUEST, IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(request)), TRUE);
    EXPECT_EQ(TextOf(handle), L"ad");
    EXPECT_EQ(Morva::GetTextInputCursor(handle), 1);
    EXPECT_EQ(Morva::DeleteTextInput(handle), 0);
}

// The IME may convert only part of what was offered: the part it confirms is the one replaced.
TEST_F(TextInput, ReconversionReplacesTheRangeTheImeConfirmed) {
    HWND window = Morva::WindowState.MainWindow;
    const int handle = Morva::CreateTextInput(16, 0, 0, 0, 0, 0);
    ASSERT_EQ(Morva::ActivateTextInput(handle), 0);
    struct Case {
        DWORD Offset, Length;   // of the confirmed part, in bytes and characters
        LRESULT Result;
        const wchar_t *Text;
        int Cursor;
    } cases[] = {
        {2, 1, TRUE, L"abde", 2},       // "c" of "bcd"
        {0, 3, TRUE, L"ae", 1},         // all of it
        {4, 1, TRUE, L"abce", 3},       // "d"
        {4, 2, FALSE, L"abcde", 4},     // past the offered text: refused
        {1, 1, FALSE, L"abcde", 4},     // not on a character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Offset << " " << c.Length);
        Morva::SetTextInputText(handle, L"abcde");
        SetShift(false);
        Morva::PushInputChar(26);
        Morva::PushInputChar(28);
        SetShift(true);
        for (int i = 0; i < 3; i++) Morva::PushInputChar(28);
        SetShift(false);
        Morva::ProcessTextInput();
        alignas(8) unsigned char block[64] = {};
        RECONVERTSTRING *request = reinterpret_cast<RECONVERTSTRING *>(block);
        request->dwSize = sizeof(block);
        ASSERT_GT(SendMessageW(window, WM_IME_REQUEST, IMR_RECONVERTSTRING, reinterpret_cast<LPARAM>(request)), 0);
        ASSERT_STREQ(reinterpret_cast<const wchar_t *>(block + request->dwStrOffset), L"bcd");
        request->dwCompStrOffset = c.Offset;
        request->dwCompStrLen = c.Length;
        request->dwTargetStrOffset = c.Offset;
        request->dwTargetStrLen = c.Length;
        EXPECT_EQ(SendMessageW(window, WM_IME_REQUEST, IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(request)),
                  c.Result);
        EXPECT_EQ(TextOf(handle), c.Text);
        EXPECT_EQ(Morva::GetTextInputCursor(handle), c.Cursor);
    }
    EXPECT_EQ(Morva::DeleteTextInput(handle), 0);
}

// Held keys repeat into the text at the keyboard's repeat rate; the rate of 30 per second puts
// repeats 33 ms apart, within the 40 ms in which a second delivery of a key is dropped.
TEST_F(TextInput, HeldKeysRepeatIntoTheText) {
    const int handle = Morva::CreateTextInput(200, 0, 0, 0, 0, 0);
    ASSERT_EQ(Morva::ActivateTextInput(handle), 0);
    ASSERT_TRUE(XSet(L"r rate 250 30"));
    ASSERT_TRUE(FocusMainWindow());
    Morva::SetTextInputText(handle, L"0123456789");
    struct Case {
        const wchar_t *Key;
        std::function<bool(const std::wstring &)> Check;
    } cases[] = {
        {L"x", [](const std::wstring &t) { return t.size() >= 10 + 12 && t.find_first_not_of(L'x', 10) == std::wstring::npos; }},
        {L"BackSpace", [](const std::wstring &t) { return t.empty(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Key)));
        Morva::SetTextInputText(handle, L"0123456789");
        ASSERT_TRUE(Xdo(std::wstring(L"keydown ") + c.Key));
        PumpFor(1000);
        ASSERT_TRUE(Xdo(std::wstring(L"keyup ") + c.Key));
        PumpFor(100);
        EXPECT_TRUE(c.Check(TextOf(handle))) << testing::PrintToString(TextOf(handle));
    }
    // Held Left moves the cursor on to the start.
    Morva::SetTextInputText(handle, L"0123456789012345678901234567890123456789");
    ASSERT_TRUE(Xdo(L"key End keydown Left"));
    PumpFor(1000);
    ASSERT_TRUE(Xdo(L"keyup Left"));
    PumpFor(100);
    EXPECT_LE(Morva::GetTextInputCursor(handle), 40 - 12);
    ASSERT_TRUE(XSet(L"r rate"));
    EXPECT_EQ(Morva::DeleteTextInput(handle), 0);
}

// Two equal letters typed in quick succession are two key presses: both are kept.
TEST_F(TextInput, QuickDoubleLettersAreKept) {
    const int handle = Morva::CreateTextInput(64, 0, 0, 0, 0, 0);
    ASSERT_EQ(Morva::ActivateTextInput(handle), 0);
    ASSERT_TRUE(FocusMainWindow());
    ASSERT_TRUE(Xdo(L"type --delay 10 'llama bookkeeper'"));
    ASSERT_TRUE(Xdo(L"key Return"));
    EXPECT_TRUE(PumpUntil([&] { return Morva::GetTextInputStatus(handle) == 1; }));
    EXPECT_EQ(TextOf(handle), L"llama bookkeeper");
    EXPECT_EQ(Morva::DeleteTextInput(handle), 0);
}
