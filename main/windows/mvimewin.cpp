// The IME through IMM: enabling it for the window, the composition and candidate messages, the
// reset sequence after activation changes, and the clipboard and Shift key of text editing.
#include "mvime.h"
#include "mvwindow.h"
#include "mvinput.h"
#include "../mvchar.h"
#include "../mvinputstring.h"

namespace Morva {

// Keeps the IME state in one shared record that window messages and a per-frame step both change.
// HandleImeMessage takes in composition, cursor, clauses and candidates and passes finished text
// on as input characters; ProcessImeFrame advances the reset sequence by one step and then trims
// the composition. ApplyImeEnable compares the wanted state with the applied one and lets
// ImeEnableForWindow attach or detach the window's input context. A context obtained from
// ImmGetContext is given back before the function ends, and the candidate block belongs to
// ImeState.Candidates.
ImeStateRecord ImeState;

namespace {

constexpr DWORD ReconvertHeaderBytes = sizeof(RECONVERTSTRING);

// Only the terminator and the counts are reset; old clause and attribute entries stay behind but
// lie beyond the counts. CompositionActive is left to the callers, since a result string can
// arrive while composing goes on.
void ClearComposition() {
    ImeState.Composition[0] = 0;
    ImeState.CompositionLength = 0;
    ImeState.CompositionCursor = 0;
    ImeState.ClauseCount = 0;
    ImeState.AttributeCount = 0;
}

// Reads a composition string part into dest (units, terminator included); returns the units.
int ReadCompositionString(HIMC context, DWORD part, wchar_t *dest, int destUnits) {
    OsApiTable &os = Os();
    // The first call, without a buffer, asks for the size in bytes. Zero means no text and a
    // negative value is an error; both give an empty string.
    const LONG bytes = os.ImmGetCompositionStringW(context, part, nullptr, 0);
    if (bytes <= 0) {
        dest[0] = 0;
        return 0;
    }
    wchar_t local[ImeCompositionChars * 2];
    wchar_t *buffer = local;
    // The full string is fetched even if dest is shorter, and cut afterwards. The local buffer
    // holds 1024 units, or 2048 bytes; only a longer string takes a heap block.
    if (static_cast<size_t>(bytes) > sizeof(local)) buffer = static_cast<wchar_t *>(MV_ALLOC(static_cast<size_t>(bytes)));
    if (buffer == nullptr) {
        dest[0] = 0;
        return 0;
    }
    const LONG got = os.ImmGetCompositionStringW(context, part, buffer, static_cast<DWORD>(bytes));
    int units = got > 0 ? static_cast<int>(got / 2) : 0;
    // One unit is reserved for the terminator, so a dest of 512 units receives at most 511.
    if (units > destUnits - 1) units = destUnits - 1;
    for (int i = 0; i < units; i++) dest[i] = buffer[i];
    dest[units] = 0;
    if (buffer != local) MV_FREE(buffer);
    return units;
}

// Counts a surrogate pair once by skipping a low half that directly follows a high half. The units
// 0041 D83D DE00 count as 2 characters; a low half standing alone still counts as one.
int CharactersBefore(const wchar_t *text, int units) {
    int characters = 0;
    for (int i = 0; i < units; i++) {
        if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) continue;
        characters++;
    }
    return characters;
}

void HandleComposition(HWND window, LPARAM flags) {
    OsApiTable &os = Os();
    ImeStateRecord &ime = ImeState;
    HIMC context = os.ImmGetContext(window);
    if (context == nullptr) return;
    // One message can carry both a result and a new composition. The result is taken first because
    // it clears the old composition; in the other order the clearing would wipe out the text just
    // read.
    if (flags & GCS_RESULTSTR) {
        wchar_t result[ImeCompositionChars * 2];
        const int units = ReadCompositionString(context, GCS_RESULTSTR, result, ImeCompositionChars * 2);
        for (int i = 0; i < units; i++) PushInputChar(static_cast<int>(result[i]) & 0xFFFF);
        ClearComposition();
        FreeImeCandidates();
    }
    if (flags & GCS_COMPSTR) {
        ime.CompositionLength = ReadCompositionString(context, GCS_COMPSTR, ime.Composition, ImeCompositionChars);
        if (ime.CompositionLength == 0) ime.CompositionCursor = 0;
    }
    if (flags & GCS_CURSORPOS) {
        // For this part the return value is the position itself, not a byte count. It is limited
        // to the stored length, because the stored composition may have been cut to fit its array.
        const LONG position = os.ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0);
        int units = position < 0 ? 0 : static_cast<int>(position);
        if (units > ime.CompositionLength) units = ime.CompositionLength;
        const int cursor = CharactersBefore(ime.Composition, units);
        // Candidates belong to the place in the text where the cursor stood, so a moved cursor
        // drops them.
        if (cursor != ime.CompositionCursor) FreeImeCandidates();
        ime.CompositionCursor = cursor;
    }
    if (flags & GCS_COMPCLAUSE) {
        DWORD clauses[ImeMaxClauses];
        const LONG bytes = os.ImmGetCompositionStringW(context, GCS_COMPCLAUSE, clauses, sizeof(clauses));
        // The count is the number of boundaries, not of clauses: 12 bytes give 3 entries, such as
        // 0, 2 and 5, which enclose two clauses.
        ime.ClauseCount = bytes > 0 ? static_cast<int>(bytes / sizeof(DWORD)) : 0;
        for (int i = 0; i < ime.ClauseCount; i++) ime.ClauseOffsets[i] = static_cast<int>(clauses[i]);
    }
    if (flags & GCS_COMPATTR) {
        const LONG bytes = os.ImmGetCompositionStringW(context, GCS_COMPATTR, ime.Attributes, sizeof(ime.Attributes));
        // Attributes take one byte for each unit, so the byte count serves directly as the number
        // of entries.
        ime.AttributeCount = bytes > 0 ? static_cast<int>(bytes) : 0;
    }
    os.ImmReleaseContext(window, context);
}

void ReadImmCandidates(HWND window) {
    OsApiTable &os = Os();
    HIMC context = os.ImmGetContext(window);
    if (context == nullptr) return;
    const DWORD size = os.ImmGetCandidateListW(context, 0, nullptr, 0);
    if (size == 0) {
        LogFormat(L"漢字変換候補の取得に失敗しました  BufSize:%d", 0);
        os.ImmReleaseContext(window, context);
        return;
    }
    CANDIDATELIST *list = static_cast<CANDIDATELIST *>(MV_ALLOC(size));
    if (list == nullptr) {
        os.ImmReleaseContext(window, context);
        FatalError(L"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )", static_cast<int>(size));
    }
    if (os.ImmGetCandidateListW(context, 0, list, size) == 0) {
        LogFormat(L"漢字変換候補の取得に失敗しました  BufSize:%d", static_cast<int>(size));
        MV_FREE(list);
    } else {
        // The old list is replaced only once the new one has been read, so a failed read leaves
        // the earlier candidates in place.
        FreeImeCandidates();
        ImeState.Candidates = list;
    }
    os.ImmReleaseContext(window, context);
}

// Serves both halves of a reconversion. The first request offers the selected text, or all of it,
// and remembers the range; the confirmation deletes the part the IME took and puts the cursor
// there, so that the converted text arrives in its place.
LRESULT HandleReconversion(HWND window, WPARAM wParam, LPARAM lParam) {
    ImeStateRecord &ime = ImeState;
    TextInputStateRecord &text = TextInputState;
    if (text.Active < 0) return Os().DefWindowProcW(window, WM_IME_REQUEST, wParam, lParam);
    TextInputRecord &record = text.Records[text.Active];
    if (wParam == IMR_CONFIRMRECONVERTSTRING) {
        if (ime.ReconvertPending) {
            // The IME took the text and says which part of it it converts (it may narrow the
            // range offered): the result replaces that part. A range outside the offer is refused.
            int start = ime.ReconvertStart, end = ime.ReconvertEnd;
            const RECONVERTSTRING *confirmed = reinterpret_cast<const RECONVERTSTRING *>(lParam);
            if (confirmed != nullptr) {
                // The offset arrives in bytes and the length in units. With an offer of 3 to 10, a
                // byte offset of 4 and a length of 2, the part runs from 5 to 7. Testing offset
                // against offered first keeps the unsigned subtraction below from wrapping.
                const DWORD offered = DWORD(end - start), offset = confirmed->dwCompStrOffset / sizeof(wchar_t);
                if (confirmed->dwCompStrOffset % sizeof(wchar_t) != 0 || offset > offered ||
                    confirmed->dwCompStrLen > offered - offset)
                    return FALSE;
                start += int(offset);
                end = start + int(confirmed->dwCompStrLen);
            }
            // The range dates from the earlier request and the text may have become shorter since,
            // so both ends are limited to the present length.
            if (start > record.Length) start = record.Length;
            if (end > record.Length) end = record.Length;
            if (start < end) {
                // The extra unit carries the terminator along: removing 3 to 5 from a text of 10
                // moves 6 units.
                memmove(record.Text + start, record.Text + end, static_cast<size_t>(record.Length - end + 1) * sizeof(wchar_t));
                record.Length -= end - start;
            }
            record.Cursor = start;
            // The selection would refer to positions that have shifted, so it is dropped; the
            // drawing start is then pulled back if it lies beyond the cursor.
            record.SelectionStart = record.SelectionEnd = -1;
            if (record.DrawStart > record.Cursor) record.DrawStart = record.Cursor;
            ime.ReconvertPending = 0;
        }
        return TRUE;
    }
    int start = 0, end = record.Length;
    // The two selection ends may be stored in either order: 7 and 3 are taken as 3 to 7. Equal or
    // negative ends mean no selection, and the whole text is offered.
    if (record.SelectionStart >= 0 && record.SelectionEnd >= 0 && record.SelectionStart != record.SelectionEnd) {
        start = record.SelectionStart < record.SelectionEnd ? record.SelectionStart : record.SelectionEnd;
        end = record.SelectionStart < record.SelectionEnd ? record.SelectionEnd : record.SelectionStart;
        if (end > record.Length) end = record.Length;
    }
    const DWORD characters = static_cast<DWORD>(end - start);
    // Header, text and a two-byte terminator: 5 units need 32 + 10 + 2 = 44 bytes.
    const DWORD size = characters * 2 + ReconvertHeaderBytes + 2;
    // A null lParam only asks for the size, so no range is remembered yet.
    if (lParam == 0) return static_cast<LRESULT>(size);
    RECONVERTSTRING *reconvert = reinterpret_cast<RECONVERTSTRING *>(lParam);
    if (reconvert->dwSize < size) return 0;
    reconvert->dwVersion = 0;
    // Lengths here count units and offsets count bytes. The string offset starts at the structure,
    // the other two at the string, so 0 with the full length marks all of the text.
    reconvert->dwStrLen = characters;
    reconvert->dwStrOffset = ReconvertHeaderBytes;
    reconvert->dwCompStrLen = characters;
    reconvert->dwCompStrOffset = 0;
    reconvert->dwTargetStrLen = characters;
    reconvert->dwTargetStrOffset = 0;
    wchar_t *string = reinterpret_cast<wchar_t *>(reinterpret_cast<char *>(reconvert) + ReconvertHeaderBytes);
    for (DWORD i = 0; i < characters; i++) string[i] = record.Text[start + static_cast<int>(i)];
    string[characters] = 0;
    ime.ReconvertPending = 1;
    ime.ReconvertStart = start;
    ime.ReconvertEnd = end;
    return static_cast<LRESULT>(size);
}

// Lets the window handle its messages for a short while (the open status follows a notification).
void PumpFor(int milliseconds) {
    OsApiTable &os = Os();
    const int start = LogClock();
    MSG msg;
    while (LogClock() - start < milliseconds) {
        // Dispatching can enter HandleImeMessage again while its caller is still inside it. The
        // time limit is tested only between messages, so a slow handler can overrun it.
        if (os.PeekMessageW(&msg, WindowState.MainWindow, 0, 0, PM_REMOVE)) {
            os.TranslateMessage(&msg);
            os.DispatchMessageW(&msg);
        } else {
            os.Sleep(1);
        }
    }
}

// Does one step for each call, so the IME can react between frames: save and cancel the
// composition, close the IME, open it, put the text back. Without a window or a context the
// sequence is abandoned.
void ResetStepOnce() {
    OsApiTable &os = Os();
    ImeStateRecord &ime = ImeState;
    HWND window = WindowState.MainWindow;
    if (window == nullptr) {
        ime.ResetStep = 0;
        return;
    }
    HIMC context = os.ImmGetContext(window);
    if (context == nullptr) {
        ime.ResetStep = 0;
        return;
    }
    switch (ime.ResetStep) {
    case 1:
        // The text has to be read before the cancel, which discards it.
        ime.ResetSavedLength = ReadCompositionString(context, GCS_COMPSTR, ime.ResetSaved, ImeCompositionChars);
        os.ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        ime.ResetStep = 2;
        break;
    case 2:
        os.ImmSetOpenStatus(context, FALSE);
        ime.ResetStep = 3;
        break;
    case 3:
        os.ImmSetOpenStatus(context, TRUE);
        ime.ResetStep = 4;
        break;
    default:
        if (ime.ResetSavedLength > 0)
            os.ImmSetCompositionStringW(context, SCS_SETSTR, ime.ResetSaved, static_cast<DWORD>(ime.ResetSavedLength * 2), nullptr, 0);
        ime.ResetStep = 0;
        break;
    }
    os.ImmReleaseContext(window, context);
}

// Cuts the composition to what still fits into the active handle and puts it back into the IME.
void LimitComposition() {
    ImeStateRecord &ime = ImeState;
    TextInputStateRecord &text = TextInputState;
    if (!ime.Settings.CompositionLimit || text.Active < 0 || ime.CompositionLength == 0 || WindowState.MainWindow == nullptr) return;
    const TextInputRecord &record = text.Records[text.Active];
    const int used = NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, record.Text, record.Length);
    // Room is measured in bytes of the narrow character format, like MaxLength: with a limit of 10
    // and 7 used, 3 remain, enough for one two-byte character but not two. With no room left the
    // loop runs down to zero units.
    const int room = record.MaxLength - used;
    int units = ime.CompositionLength;
    while (units > 0 && NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, ime.Composition, units) > room) units--;
    // The cut must not fall inside a surrogate pair, so a high half left at the end goes too.
    if (units > 0 && ime.Composition[units - 1] >= 0xD800 && ime.Composition[units - 1] <= 0xDBFF) units--;
    // Stops here when nothing was cut; otherwise the composition would be set again in the IME
    // every frame.
    if (units == ime.CompositionLength) return;
    OsApiTable &os = Os();
    HIMC context = os.ImmGetContext(WindowState.MainWindow);
    if (context == nullptr) return;
    os.ImmSetCompositionStringW(context, SCS_SETSTR, ime.Composition, static_cast<DWORD>(units * 2), nullptr, 0);
    os.ImmReleaseContext(WindowState.MainWindow, context);
    ime.CompositionLength = units;
    ime.Composition[units] = 0;
    if (ime.CompositionCursor > units) ime.CompositionCursor = units;
}

} // namespace

void ImeNoteActivity() {
    ImeState.LastActivityTime = LogClock();
    ImeState.ShowFlag = 1;
}

// Returns before recording anything when there is no window, so Enabled keeps its old value and
// ApplyImeEnable tries again on its next call.
void ImeEnableForWindow(int enable) {
    OsApiTable &os = Os();
    ImeStateRecord &ime = ImeState;
    HWND window = GetMainWindowForInput();
    if (window == nullptr) return;
    if (os.WINNLSEnableIME != nullptr) os.WINNLSEnableIME(window, enable ? TRUE : FALSE);
    if (os.ImmAssociateContext != nullptr) {
        if (enable && ime.ContextDetached) {
            os.ImmAssociateContext(window, ime.SavedContext);
            ime.SavedContext = nullptr;
            ime.ContextDetached = 0;
        } else if (!enable && !ime.ContextDetached) {
            // Associating null returns the context that was attached, which must be kept for
            // enabling later. The ContextDetached test stops a second disable from overwriting it
            // with null.
            ime.SavedContext = os.ImmAssociateContext(window, nullptr);
            ime.ContextDetached = 1;
        }
    }
    ime.Enabled = enable ? 1 : 0;
}

// The UseIme setting wins over everything else. Otherwise the active handle must be live and
// accept more than single-byte characters or numbers. The answer is exactly 0 or 1, since
// ApplyImeEnable compares it with Enabled.
int TextInputUsesIme() {
    if (ImeState.Settings.UseIme) return 1;
    const TextInputStateRecord &text = TextInputState;
    if (text.Active < 0) return 0;
    const TextInputRecord &record = text.Records[text.Active];
    return record.InUse && !record.Ended && !record.SingleByteOnly && !record.NumbersOnly;
}

int ApplyImeEnable() {
    ImeStateRecord &ime = ImeState;
    const int wanted = TextInputUsesIme();
    // An Enabled of -1 equals neither answer, so the first call always applies the state.
    if (wanted == ime.Enabled) return 0;
    ImeEnableForWindow(wanted);
    if (!wanted) {
        FreeImeCandidates();
        ClearComposition();
        ime.CompositionActive = 0;
    }
    return 0;
}

void FreeImeCandidates() {
    MV_FREE(ImeState.Candidates);
    ImeState.Candidates = nullptr;
}

// Builds one block of header, offset table and strings laid end to end, each with its terminator.
// The caller's strings are copied; on failure the earlier list stays.
int StoreImeCandidates(const wchar_t *const *strings, const int *lengths, int count, int selection) {
    if (count < 0) count = 0;
    // CANDIDATELIST already contains one offset, hence count - 1 more. Lengths 2, 1 and 4 need 28
    // + 8 bytes and then 10 units, 56 bytes in all, with the strings at offsets 36, 42 and 46.
    size_t size = sizeof(CANDIDATELIST) + sizeof(DWORD) * static_cast<size_t>(count > 0 ? count - 1 : 0);
    for (int i = 0; i < count; i++) size += (static_cast<size_t>(lengths[i]) + 1) * sizeof(wchar_t);
    CANDIDATELIST *list = static_cast<CANDIDATELIST *>(MV_ALLOC(size));
    if (list == nullptr) {
        LogFormat(L"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )", static_cast<int>(size));
        return -1;
    }
    list->dwSize = static_cast<DWORD>(size);
    list->dwStyle = IME_CAND_READ;
    list->dwCount = static_cast<DWORD>(count);
    list->dwSelection = static_cast<DWORD>(selection < 0 ? 0 : selection);
    list->dwPageStart = 0;
    list->dwPageSize = static_cast<DWORD>(count);
    size_t offset = sizeof(CANDIDATELIST) + sizeof(DWORD) * static_cast<size_t>(count > 0 ? count - 1 : 0);
    for (int i = 0; i < count; i++) {
        list->dwOffset[i] = static_cast<DWORD>(offset);
        wchar_t *dest = reinterpret_cast<wchar_t *>(reinterpret_cast<char *>(list) + offset);
        for (int k = 0; k < lengths[i]; k++) dest[k] = strings[i][k];
        dest[lengths[i]] = 0;
        offset += (static_cast<size_t>(lengths[i]) + 1) * sizeof(wchar_t);
    }
    FreeImeCandidates();
    ImeState.Candidates = list;
    return 0;
}

LRESULT HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OsApiTable &os = Os();
    ImeStateRecord &ime = ImeState;
    ImeNoteActivity();
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
        ime.CompositionActive = 1;
        ime.CompositionCursor = 0;
        return 0;
    case WM_IME_ENDCOMPOSITION:
        ClearComposition();
        ime.CompositionActive = 0;
        return 0;
    case WM_IME_COMPOSITION:
        HandleComposition(window, lParam);
        return 0;
    case WM_IME_SETCONTEXT:
        // No IME windows of the system: the library draws composition and candidates itself.
        return os.DefWindowProcW(window, message, wParam, 0);
    case WM_IME_NOTIFY:
        switch (wParam) {
        case IMN_OPENCANDIDATE:
        case IMN_CHANGECANDIDATE:
        case IMN_SETCANDIDATEPOS:
            // With a thread manager present the candidates come from the text services, and
            // reading them here would replace that list.
            if (ime.ThreadManager == nullptr) ReadImmCandidates(window);
            return 0;
        case IMN_CLOSECANDIDATE:
            FreeImeCandidates();
            return 0;
        case IMN_SETOPENSTATUS: {
            const LRESULT result = os.DefWindowProcW(window, message, wParam, lParam);
            PumpFor(2);
            HIMC context = os.ImmGetContext(window);
            if (context != nullptr) {
                ime.OpenStatus = os.ImmGetOpenStatus(context) ? 1 : 0;
                os.ImmReleaseContext(window, context);
            }
            return result;
        }
        default:
            return os.DefWindowProcW(window, message, wParam, lParam);
        }
    case WM_IME_REQUEST:
        if (wParam == IMR_RECONVERTSTRING || wParam == IMR_CONFIRMRECONVERTSTRING)
            return HandleReconversion(window, wParam, lParam);
        return os.DefWindowProcW(window, message, wParam, lParam);
    default:
        return os.DefWindowProcW(window, message, wParam, lParam);
    }
}

// The argument is ignored: gaining and losing activation both set the sequence to its first step,
// which ProcessImeFrame then carries on.
void ImeActivationChanged(int) {
    if (ImeState.Enabled == 1 && WindowState.MainWindow != nullptr) ImeState.ResetStep = 1;
}

void ProcessImeFrame() {
    if (ImeState.ResetStep != 0) ResetStepOnce();
    LimitComposition();
}

int TextInputShiftHeld() {
    uint8_t keys[256];
    if (!Os().GetKeyboardState(keys)) return 0;
    // The high bit of a key's byte means it is held; the low bit is only the toggle state and is
    // masked out.
    return ((keys[VK_LSHIFT] | keys[VK_RSHIFT] | keys[VK_SHIFT]) & 0x80) != 0;
}

int TextInputCopyToClipboard(const wchar_t *text, int units) {
    OsApiTable &os = Os();
    if (!os.OpenClipboard(WindowState.MainWindow)) return -1;
    int result = -1;
    // The old contents are gone from here on, even if the allocation below fails.
    os.EmptyClipboard();
    HGLOBAL memory = os.GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(units + 1) * sizeof(wchar_t));
    if (memory != nullptr) {
        wchar_t *dest = static_cast<wchar_t *>(os.GlobalLock(memory));
        if (dest != nullptr) {
            memcpy(dest, text, static_cast<size_t>(units) * sizeof(wchar_t));
            dest[units] = 0;
            os.GlobalUnlock(memory);
            if (os.SetClipboardData(CF_UNICODETEXT, memory) != nullptr) result = 0;
        }
        // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
        // failure.
        if (result != 0) os.GlobalFree(memory);
    }
    os.CloseClipboard();
    return result;
}

// Returns a terminated copy that the caller must free, or null when there is no Unicode text, the
// clipboard cannot be opened or memory runs out.
wchar_t *TextInputReadClipboard() {
    OsApiTable &os = Os();
    if (!os.IsClipboardFormatAvailable(CF_UNICODETEXT) || !os.OpenClipboard(WindowState.MainWindow)) return nullptr;
    wchar_t *copy = nullptr;
    // The handle stays the clipboard's property: it is locked and unlocked but not freed, and the
    // text has to be copied before the clipboard is closed.
    HANDLE data = os.GetClipboardData(CF_UNICODETEXT);
    if (data != nullptr) {
        const wchar_t *text = static_cast<const wchar_t *>(os.GlobalLock(data));
        if (text != nullptr) {
            // Bounded by the block: clipboard text is not trusted to be terminated.
            const size_t limit = os.GlobalSize(data) / sizeof(wchar_t);
            size_t length = 0;
            while (length < limit && text[length] != 0) length++;
            copy = static_cast<wchar_t *>(MV_ALLOC((length + 1) * sizeof(wchar_t)));
            if (copy != nullptr) {
                memcpy(copy, text, length * sizeof(wchar_t));
                copy[length] = 0;
            }
            os.GlobalUnlock(data);
        }
    }
    os.CloseClipboard();
    return copy;
}

} // namespace Morva
