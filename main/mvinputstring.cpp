// The character buffer and the editing of text-input handles.
#include "mvinputstring.h"
#include "mvchar.h"

namespace Morva {

TextInputStateRecord TextInputState;

namespace {

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int BufferCount() {
    const InputCharBuffer &buffer = TextInputState.Buffer;
    return (buffer.Write - buffer.Read + InputCharBufferSize) % InputCharBufferSize;
}

bool PushUnit(uint16_t unit, bool shift) {
    InputCharBuffer &buffer = TextInputState.Buffer;
    const int next = (buffer.Write + 1) % InputCharBufferSize;
    if (next == buffer.Read) return false;
    buffer.Data[buffer.Write] = unit;
    buffer.Shift[buffer.Write] = shift ? 1 : 0;
    buffer.Write = next;
    return true;
}

// Takes the next entry: one unit, or both units of a surrogate pair. Returns the units taken.
int PopUnits(wchar_t *out, bool *shift = nullptr) {
    InputCharBuffer &buffer = TextInputState.Buffer;
    if (buffer.Read == buffer.Write) return 0;
    if (shift != nullptr) *shift = buffer.Shift[buffer.Read] != 0;
    out[0] = static_cast<wchar_t>(buffer.Data[buffer.Read]);
    buffer.Read = (buffer.Read + 1) % InputCharBufferSize;
    if (IsHighSurrogate(static_cast<unsigned>(out[0])) && buffer.Read != buffer.Write &&
        IsLowSurrogate(buffer.Data[buffer.Read])) {
        out[1] = static_cast<wchar_t>(buffer.Data[buffer.Read]);
        buffer.Read = (buffer.Read + 1) % InputCharBufferSize;
        return 2;
    }
    return 1;
}

int MakeHandle(int slot, int check) { return (TextInputHandleType << 26) | ((check & 0x3FF) << 16) | slot; }

bool HasSelection(const TextInputRecord &record, int *low, int *high) {
    if (record.SelectionStart < 0 || record.SelectionEnd < 0 || record.SelectionStart == record.SelectionEnd) return false;
    *low = record.SelectionStart < record.SelectionEnd ? record.SelectionStart : record.SelectionEnd;
    *high = record.SelectionStart < record.SelectionEnd ? record.SelectionEnd : record.SelectionStart;
    if (*low < 0) *low = 0;
    if (*high > record.Length) *high = record.Length;
    return *low < *high;
}

void ClearSelection(TextInputRecord &record) {
    record.SelectionStart = -1;
    record.SelectionEnd = -1;
}

int LineStart(const TextInputRecord &record, int position) {
    while (position > 0 && record.Text[position - 1] != L'\n') position--;
    return position;
}

int LineEnd(const TextInputRecord &record, int position) {
    while (position < record.Length && record.Text[position] != L'\n') position++;
    return position;
}

void KeepDrawStart(TextInputRecord &record) {
    if (record.DrawStart > record.Cursor) record.DrawStart = record.MultiLine ? LineStart(record, record.Cursor) : record.Cursor;
    if (record.DrawStart > record.Length) record.DrawStart = record.Length;
}

void DeleteRange(TextInputRecord &record, int from, int to) {
    if (from < 0) from = 0;
    if (to > record.Length) to = record.Length;
    if (from >= to) return;
    memmove(record.Text + from, record.Text + to, static_cast<size_t>(record.Length - to + 1) * sizeof(wchar_t));
    record.Length -= to - from;
    if (record.Cursor > to)
        record.Cursor -= to - from;
    else if (record.Cursor > from)
        record.Cursor = from;
    KeepDrawStart(record);
}

bool DeleteSelection(TextInputRecord &record) {
    int low, high;
    if (!HasSelection(record, &low, &high)) {
        ClearSelection(record);
        return false;
    }
    DeleteRange(record, low, high);
    record.Cursor = low;
    ClearSelection(record);
    KeepDrawStart(record);
    return true;
}

void CopySelection(const TextInputRecord &record) {
    int low, high;
    if (HasSelection(record, &low, &high)) TextInputCopyToClipboard(record.Text + low, high - low);
}

// Units of the character before / at a position (a surrogate pair is one character).
int UnitsBefore(const TextInputRecord &record, int position) {
    if (position <= 0) return 0;
    if (position >= 2 && IsLowSurrogate(static_cast<unsigned>(record.Text[position - 1])) &&
        IsHighSurrogate(static_cast<unsigned>(record.Text[position - 2])))
        return 2;
    return 1;
}

int UnitsAt(const TextInputRecord &record, int position) {
    if (position >= record.Length) return 0;
    if (position + 1 < record.Length && IsHighSurrogate(static_cast<unsigned>(record.Text[position])) &&
        IsLowSurrogate(static_cast<unsigned>(record.Text[position + 1])))
        return 2;
    return 1;
}

void MoveCursor(TextInputRecord &record, int position, bool shift) {
    if (position < 0) position = 0;
    if (position > record.Length) position = record.Length;
    if (shift) {
        if (record.SelectionStart < 0) record.SelectionStart = record.Cursor;
        record.SelectionEnd = position;
    } else {
        ClearSelection(record);
    }
    record.Cursor = position;
    KeepDrawStart(record);
}

// Up / down in multi-line text, keeping the column.
int VerticalTarget(const TextInputRecord &record, bool down) {
    const int start = LineStart(record, record.Cursor);
    const int column = record.Cursor - start;
    int target;
    if (down) {
        const int end = LineEnd(record, record.Cursor);
        if (end >= record.Length) return record.Cursor;
        const int nextStart = end + 1;
        const int nextEnd = LineEnd(record, nextStart);
        target = nextStart + (column < nextEnd - nextStart ? column : nextEnd - nextStart);
    } else {
        if (start == 0) return record.Cursor;
        const int previousStart = LineStart(record, start - 1);
        const int previousLength = start - 1 - previousStart;
        target = previousStart + (column < previousLength ? column : previousLength);
    }
    // Never between the two halves of a surrogate pair.
    if (target > 0 && target < record.Length && IsLowSurrogate(static_cast<unsigned>(record.Text[target])) &&
        IsHighSurrogate(static_cast<unsigned>(record.Text[target - 1])))
        target--;
    return target;
}

bool AcceptedKind(const TextInputRecord &record, const wchar_t *units, int count) {
    const int bytes = NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, units, count);
    if (record.SingleByteOnly && bytes != 1) return false;
    if (record.DoubleByteOnly && bytes <= 1) return false;
    if (record.NumbersOnly) {
        const wchar_t c = units[0];
        if (count != 1) return false;
        if (c >= L'0' && c <= L'9') return !(record.Cursor == 0 && record.Length > 0 && record.Text[0] == L'-');
        if (c == L'-') return record.Cursor == 0 && !(record.Length > 0 && record.Text[0] == L'-');
        if (c == L'.') {
            for (int i = 0; i < record.Length; i++)
                if (record.Text[i] == L'.') return false;
            return !(record.Cursor == 0 && record.Length > 0 && record.Text[0] == L'-');
        }
        return false;
    }
    return true;
}

// Inserts one character at the cursor. When the text would grow beyond the maximum length,
// characters are taken off its end until the new one fits.
void InsertCharacter(TextInputRecord &record, const wchar_t *units, int count) {
    // Half of a surrogate pair is no character.
    if (count == 1 && (IsHighSurrogate(static_cast<unsigned>(units[0])) || IsLowSurrogate(static_cast<unsigned>(units[0]))))
        return;
    DeleteSelection(record);
    if (!AcceptedKind(record, units, count)) return;
    const int newBytes = NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, units, count);
    if (newBytes > record.MaxLength) return;
    while (record.Length > 0 && NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, record.Text, record.Length) + newBytes > record.MaxLength) {
        const int drop = UnitsBefore(record, record.Length);
        DeleteRange(record, record.Length - drop, record.Length);
    }
    if (record.Length + count > record.MaxLength) return;   // the buffer holds MaxLength units
    memmove(record.Text + record.Cursor + count, record.Text + record.Cursor,
            static_cast<size_t>(record.Length - record.Cursor + 1) * sizeof(wchar_t));
    for (int i = 0; i < count; i++) record.Text[record.Cursor + i] = units[i];
    record.Length += count;
    record.Cursor += count;
    KeepDrawStart(record);
}

void EndInput(TextInputRecord &record, bool cancelled) {
    record.Ended = 1;
    record.Cancelled = cancelled ? 1 : 0;
    TextInputState.Active = -1;
    ApplyImeEnable();
}

void EditEntry(TextInputRecord &record, const wchar_t *units, int count, bool shift);

// Pasted text goes through the same editing as typed text, in order; line breaks count only in
// multi-line text (CR LF as one), and other control characters are not taken as editing codes.
void Paste(TextInputRecord &record) {
    wchar_t *text = TextInputReadClipboard();
    if (text == nullptr) return;
    for (int i = 0; text[i] != 0 && !record.Ended; i++) {
        const unsigned c = static_cast<unsigned>(text[i]);
        if (c == 13 || c == 10) {
            if (!record.MultiLine) continue;
            if (c == 13 && text[i + 1] == 10) i++;
            const wchar_t lineFeed = L'\n';
            InsertCharacter(record, &lineFeed, 1);
            continue;
        }
        if (c < 32 || c == 127) continue;
        if (IsHighSurrogate(c) && IsLowSurrogate(static_cast<unsigned>(text[i + 1]))) {
            EditEntry(record, text + i, 2, false);
            i++;
            continue;
        }
        EditEntry(record, text + i, 1, false);
    }
    MV_FREE(text);
}

void EditEntry(TextInputRecord &record, const wchar_t *units, int count, bool shift) {
    const unsigned code = static_cast<unsigned>(units[0]);
    if (count == 1 && code < 32) {
        int low, high;
        switch (code) {
        case EditCopy: CopySelection(record); break;
        case EditBackspace:
            if (!DeleteSelection(record)) {
                const int drop = UnitsBefore(record, record.Cursor);
                const bool lineFeed = drop == 1 && record.Text[record.Cursor - 1] == L'\n';
                DeleteRange(record, record.Cursor - drop, record.Cursor);
                if (lineFeed) record.DrawStart = LineStart(record, record.Cursor) < record.DrawStart ? LineStart(record, record.Cursor) : record.DrawStart;
            }
            break;
        case EditEnter:
            if (record.MultiLine) {
                const wchar_t lineFeed = L'\n';
                InsertCharacter(record, &lineFeed, 1);
            } else {
                EndInput(record, false);
            }
            break;
        case 10:
            if (record.MultiLine) InsertCharacter(record, units, 1);
            break;
        case EditDelete:
            if (HasSelection(record, &low, &high)) {
                if (shift) CopySelection(record);
                DeleteSelection(record);
            } else {
                ClearSelection(record);
                DeleteRange(record, record.Cursor, record.Cursor + UnitsAt(record, record.Cursor));
            }
            break;
        case EditCut:
            CopySelection(record);
            DeleteSelection(record);
            break;
        case EditPaste: Paste(record); break;
        case EditEscape:
            if (record.EscapeAllowed) EndInput(record, true);
            break;
        case EditEnd: MoveCursor(record, record.MultiLine ? LineEnd(record, record.Cursor) : record.Length, shift); break;
        case EditHome: MoveCursor(record, record.MultiLine ? LineStart(record, record.Cursor) : 0, shift); break;
        case EditRight: MoveCursor(record, record.Cursor + UnitsAt(record, record.Cursor), shift); break;
        case EditLeft: MoveCursor(record, record.Cursor - UnitsBefore(record, record.Cursor), shift); break;
        case EditUp:
            if (record.MultiLine) MoveCursor(record, VerticalTarget(record, false), shift);
            break;
        case EditDown:
            if (record.MultiLine) MoveCursor(record, VerticalTarget(record, true), shift);
            break;
        default:
            // Tab, page up / down and other control characters do not edit.
            break;
        }
        return;
    }
    if (count == 1 && code == 127) return;
    InsertCharacter(record, units, count);
}

} // namespace

void ResetTextInputState() {
    TextInputStateRecord &state = TextInputState;
    memset(&state.Buffer, 0, sizeof(state.Buffer));
    for (TextInputRecord &record : state.Records) memset(&record, 0, sizeof(record));
    state.NextCheck = 0;
    state.Active = -1;
    state.LastActivityTime = 0;
    state.BlinkInterval = 500;
}

int EditingCodeOfKey(int virtualKey) {
    switch (virtualKey) {
    case 46: return EditDelete;
    case 37: return EditLeft;
    case 39: return EditRight;
    case 38: return EditUp;
    case 40: return EditDown;
    case 36: return EditHome;
    case 35: return EditEnd;
    case 33: return EditPageUp;
    case 34: return EditPageDown;
    default: return 0;
    }
}

int NarrowCharBytes(int charCodeFormat, const wchar_t *text, int units) {
    int bytes = 0;
    for (int i = 0; i < units; i++) {
        const unsigned c = static_cast<unsigned>(text[i]) & 0xFFFF;
        const bool pair = IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(static_cast<unsigned>(text[i + 1]) & 0xFFFF);
        switch (charCodeFormat) {
        case CharCodeFormat::Utf8:
            bytes += pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            break;
        case CharCodeFormat::Utf16Le:
        case CharCodeFormat::Utf16Be:
            bytes += pair ? 4 : 2;
            break;
        case CharCodeFormat::Windows1252:
        case CharCodeFormat::Latin9:
        case CharCodeFormat::Ascii:
            // One byte per character; characters the set lacks are written as one '?'.
            bytes += 1;
            break;
        default:
            // Double-byte sets: ASCII and, in Shift-JIS, half-width katakana take one byte.
            if (pair)
                bytes += 2;
            else if (c < 0x80 || (charCodeFormat == CharCodeFormat::ShiftJis && c >= 0xFF61 && c <= 0xFF9F))
                bytes += 1;
            else
                bytes += 2;
            break;
        }
        if (pair) i++;
    }
    return bytes;
}

TextInputRecord *TextInputOf(int handle) {
    if (handle < 0 || ((handle >> 26) & 0x1F) != TextInputHandleType) return nullptr;
    const int slot = handle & 0xFFFF;
    if (slot >= MaxTextInputs) return nullptr;
    TextInputRecord &record = TextInputState.Records[slot];
    if (!record.InUse || record.Check != ((handle >> 16) & 0x3FF)) return nullptr;
    return &record;
}

int PushInputChar(int code) {
    const bool shift = code < 32 && TextInputShiftHeld();
    if (code >= 0x10000 && code <= 0x10FFFF) {
        // A pair is stored whole or not at all.
        if (BufferCount() + 2 > InputCharBufferSize - 1) return -1;
        const int value = code - 0x10000;
        PushUnit(static_cast<uint16_t>(0xD800 + (value >> 10)), false);
        PushUnit(static_cast<uint16_t>(0xDC00 + (value & 0x3FF)), false);
        return 0;
    }
    if (code < 0 || code > 0xFFFF) return -1;
    return PushUnit(static_cast<uint16_t>(code), shift) ? 0 : -1;
}

int PopInputChar() {
    wchar_t units[2];
    const int count = PopUnits(units);
    if (count == 0) return 0;
    if (count == 2) return 0x10000 + (((static_cast<int>(units[0]) - 0xD800) << 10) | (static_cast<int>(units[1]) - 0xDC00));
    return static_cast<int>(units[0]) & 0xFFFF;
}

int ClearInputCharBuffer() {
    TextInputState.Buffer.Read = TextInputState.Buffer.Write = 0;
    return 0;
}

int ProcessTextInput() {
    TextInputStateRecord &state = TextInputState;
    ProcessImeFrame();
    if (state.Active < 0) return 0;
    TextInputRecord &record = state.Records[state.Active];
    if (!record.InUse || record.Ended) return 0;
    wchar_t units[2];
    while (!record.Ended) {
        bool shift = false;
        const int count = PopUnits(units, &shift);
        if (count == 0) break;
        state.LastActivityTime = LogClock();
        EditEntry(record, units, count, shift);
    }
    return 0;
}

int CreateTextInput(int maxLength, int escapeAllowed, int singleByteOnly, int numbersOnly, int doubleByteOnly, int multiLine) {
    TextInputStateRecord &state = TextInputState;
    if (maxLength <= 0 || maxLength > 0x100000 || (singleByteOnly && doubleByteOnly)) return -1;
    for (int slot = 0; slot < MaxTextInputs; slot++) {
        TextInputRecord &record = state.Records[slot];
        if (record.InUse) continue;
        wchar_t *text = static_cast<wchar_t *>(MV_CALLOC(static_cast<size_t>(maxLength + 1) * sizeof(wchar_t)));
        if (text == nullptr) return -1;
        memset(&record, 0, sizeof(record));
        state.NextCheck = (state.NextCheck % 0x3FF) + 1;
        record.InUse = 1;
        record.Check = state.NextCheck;
        record.MaxLength = maxLength;
        record.Text = text;
        record.SelectionStart = record.SelectionEnd = -1;
        record.EscapeAllowed = escapeAllowed ? 1 : 0;
        record.SingleByteOnly = singleByteOnly ? 1 : 0;
        record.NumbersOnly = numbersOnly ? 1 : 0;
        record.DoubleByteOnly = doubleByteOnly ? 1 : 0;
        record.MultiLine = multiLine ? 1 : 0;
        return MakeHandle(slot, record.Check);
    }
    return -1;
}

int ActivateTextInput(int handle) {
    TextInputStateRecord &state = TextInputState;
    if (handle == -1) {
        state.Active = -1;
        ApplyImeEnable();
        return 0;
    }
    TextInputRecord *record = TextInputOf(handle);
    if (record == nullptr) return -1;
    record->Ended = 0;
    record->Cancelled = 0;
    state.Active = handle & 0xFFFF;
    state.LastActivityTime = LogClock();
    ApplyImeEnable();
    return 0;
}

int DeleteTextInput(int handle) {
    TextInputStateRecord &state = TextInputState;
    TextInputRecord *record = TextInputOf(handle);
    if (record == nullptr) return -1;
    MV_FREE(record->Text);
    memset(record, 0, sizeof(*record));
    if (state.Active == (handle & 0xFFFF)) state.Active = -1;
    bool any = false;
    for (const TextInputRecord &other : state.Records) any = any || other.InUse;
    if (!any) ApplyImeEnable();
    return 0;
}

void DeleteAllTextInputs() {
    for (int slot = 0; slot < MaxTextInputs; slot++) {
        TextInputRecord &record = TextInputState.Records[slot];
        if (record.InUse) DeleteTextInput(MakeHandle(slot, record.Check));
    }
}

int GetTextInputText(int handle, wchar_t *buffer, int bufferChars) {
    const TextInputRecord *record = TextInputOf(handle);
    if (record == nullptr || buffer == nullptr || bufferChars <= 0) return -1;
    int n = 0;
    for (; n < bufferChars - 1 && n < record->Length; n++) buffer[n] = record->Text[n];
    buffer[n] = 0;
    return n;
}

int GetTextInputStatus(int handle) {
    const TextInputRecord *record = TextInputOf(handle);
    if (record == nullptr) return -1;
    if (!record->Ended) return 0;
    return record->Cancelled ? 2 : 1;
}

int GetTextInputCursor(int handle) {
    const TextInputRecord *record = TextInputOf(handle);
    return record == nullptr ? -1 : record->Cursor;
}

int GetTextInputSelection(int handle, int *start, int *end) {
    const TextInputRecord *record = TextInputOf(handle);
    if (record == nullptr) return -1;
    int low = -1, high = -1;
    if (!HasSelection(*record, &low, &high)) low = high = -1;
    if (start != nullptr) *start = low;
    if (end != nullptr) *end = high;
    return 0;
}

int SetTextInputText(int handle, const wchar_t *text) {
    TextInputRecord *record = TextInputOf(handle);
    if (record == nullptr || text == nullptr) return -1;
    record->Length = 0;
    record->Text[0] = 0;
    record->Cursor = 0;
    record->DrawStart = 0;
    ClearSelection(*record);
    for (int i = 0; text[i] != 0; i++) {
        const int count = IsHighSurrogate(static_cast<unsigned>(text[i])) && IsLowSurrogate(static_cast<unsigned>(text[i + 1])) ? 2 : 1;
        // Text that does not fit is cut, not pushed out as typing does.
        if (NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, record->Text, record->Length) +
                NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, text + i, count) > record->MaxLength)
            break;
        InsertCharacter(*record, text + i, count);
        i += count - 1;
    }
    return 0;
}

} // namespace Morva
