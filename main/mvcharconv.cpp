// Conversion between character code sets: the code tables of the code page sets, built on first
// use from the platform's conversion, the character conversion, and string conversion with
// dedicated loops for the common pairs.
#include "mvchar.h"
#include "mvcharunit.h"

namespace Morva {

namespace {

constexpr int TableFormats[CodeTableCount] = {CharCodeFormat::ShiftJis, CharCodeFormat::Gbk,         CharCodeFormat::Uhc,
                                              CharCodeFormat::Big5,     CharCodeFormat::Windows1252, CharCodeFormat::Latin9};

int TableIndex(int format) {
    for (int i = 0; i < CodeTableCount; i++)
        if (TableFormats[i] == format) return i;
    return -1;
}

// Latin-9 positions that differ from code page 1252.
constexpr uint16_t Latin9Changes[8][2] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

} // namespace

bool IsTableCharCodeFormat(int format) { return TableIndex(format) >= 0; }

int BuildCodeTable(int format, CodeTable *table) {
    memset(table, 0, sizeof(*table));
    if (format == CharCodeFormat::Latin9) {
        const CodeTable *western = GetCodeTable(CharCodeFormat::Windows1252);
        if (western == nullptr) return -1;
        memcpy(table, western, sizeof(*table));
        for (const auto &change : Latin9Changes) {
            // The replaced character no longer has a place in this set.
            const uint16_t old = table->Forward[change[0]];
            if (old != 0 && table->Reverse[old] == change[0]) table->Reverse[old] = 0;
            table->Forward[change[0]] = change[1];
            table->Reverse[change[1]] = change[0];
        }
        return 0;
    }
    const CharKind kind = KindOf(format);
    const int last = kind == CharKind::SingleByte ? 0xFF : 0xFFFF;
    for (int c = 0; c <= last; c++) {
        char bytes[3] = {};
        if (c < 0x100) {
            bytes[0] = static_cast<char>(c);
        } else {
            if (!IsLeadByte(static_cast<uint8_t>(c >> 8), kind)) continue;
            bytes[0] = static_cast<char>(c >> 8);
            bytes[1] = static_cast<char>(c & 0xFF);
        }
        char16_t out[8];
        const int n = SystemCodePageToUtf16(format, bytes, out, 8);
        if (n < 0) return -1;  // no conversion on this system
        if (n == 0) continue;
        table->Forward[c] = out[0];
        table->Reverse[out[0]] = static_cast<uint16_t>(c);
    }
    // A code page the system does not know leaves the table empty: nothing maps.
    return 0;
}

const CodeTable *GetCodeTable(int format) {
    const int index = TableIndex(format);
    if (index < 0) return nullptr;
    std::atomic<int> &state = CharCodeState.TableState[index];
    for (;;) {
        int seen = state.load(std::memory_order_acquire);
        if (seen == 2) return &CharCodeState.Tables[index];
        if (seen == 0 && state.compare_exchange_strong(seen, 1, std::memory_order_acq_rel)) {
            if (BuildCodeTable(format, &CharCodeState.Tables[index]) != 0) {
                // Try again on a later call (the system conversion may become available).
                state.store(0, std::memory_order_release);
                return nullptr;
            }
            state.store(2, std::memory_order_release);
            return &CharCodeState.Tables[index];
        }
        // Another thread is building it: wait for that (once per run, a few milliseconds).
    }
}

uint32_t ConvertCharCode(uint32_t code, int fromFormat, int toFormat) {
    const CharKind from = KindOf(fromFormat), to = KindOf(toFormat);
    if (from == CharKind::None || to == CharKind::None) return 0;
    if (fromFormat == toFormat) return code;
    const bool fromTable = IsTableCharCodeFormat(fromFormat), toTable = IsTableCharCodeFormat(toFormat);
    if (fromFormat == CharCodeFormat::Ascii) {
        // Raw bytes keep their value; a lone lead byte of the target set is no character there.
        if (code < 0x100 && IsLeadByte(static_cast<uint8_t>(code), to)) return 0;
        return code;
    }
    if (toFormat == CharCodeFormat::Ascii) return code < 0x100 ? code : 0;
    uint32_t unicode = code;
    if (fromTable) {
        const CodeTable *table = GetCodeTable(fromFormat);
        unicode = table != nullptr && code < 0x10000 ? table->Forward[code] : 0;
        if (unicode == 0) return 0;
    }
    if (!toTable) return unicode;
    const CodeTable *table = GetCodeTable(toFormat);
    return table != nullptr && unicode < 0x10000 ? table->Reverse[unicode] : 0;
}

// ---- String conversion -------------------------------------------------------------------------

namespace {

constexpr ptrdiff_t NoLimit = PTRDIFF_MAX;

// Where a conversion writes: dest may be null (only counting); limit keeps room for the terminator.
struct Sink {
    uint8_t *Dest;
    ptrdiff_t Limit;    // bytes usable for characters
    ptrdiff_t Written;  // bytes of characters so far
    bool Full;
};

inline bool SinkFits(Sink &sink, ptrdiff_t n) {
    if (sink.Dest == nullptr) return true;
    if (sink.Written + n > sink.Limit) {
        sink.Full = true;
        return false;
    }
    return true;
}

// Equal sets: units copied as they are, cut before a character that does not fit.
void CopySameSet(Sink &sink, const uint8_t *source, ptrdiff_t sourceBytes, CharKind kind) {
    const int unit = UnitSizeOf(kind);
    ptrdiff_t at = 0;
    while (at + unit <= sourceBytes) {
        const int units = CharUnits(source + at, kind, sourceBytes - at);
        if (units == 0) break;
        const ptrdiff_t n = static_cast<ptrdiff_t>(units) * unit;
        if (!SinkFits(sink, n)) break;
        if (sink.Dest != nullptr) memcpy(sink.Dest + sink.Written, source + at, static_cast<size_t>(n));
        sink.Written += n;
        at += n;
    }
}

// Every other pair: read, convert, write.
void ConvertGeneric(Sink &sink, const uint8_t *source, ptrdiff_t sourceBytes, int fromFormat, int toFormat) {
    const CharKind from = KindOf(fromFormat), to = KindOf(toFormat);
    const uint8_t *p = source;
    ptrdiff_t left = sourceBytes;
    for (;;) {
        int length;
        const uint32_t code = ReadChar(p, from, left, &length);
        if (code == 0) break;
        p += length;
        left -= length;
        const uint32_t converted = ConvertCharCode(code, fromFormat, toFormat);
        if (converted == 0) continue;  // no mapping: dropped
        const int n = CharByteCount(converted, to);
        if (n == 0) continue;          // the target set cannot hold it: dropped
        if (!SinkFits(sink, n)) break;
        if (sink.Dest != nullptr) WriteChar(converted, to, sink.Dest + sink.Written);
        sink.Written += n;
    }
}

// UTF-8 to UTF-16LE: the hottest pair (text files, names); ASCII runs go eight bytes at a time
// when the source length is known.
void Utf8ToUtf16(Sink &sink, const uint8_t *p, ptrdiff_t left) {
    uint8_t *out = sink.Dest;
    ptrdiff_t written = sink.Written;
    const ptrdiff_t limit = out != nullptr ? sink.Limit : NoLimit;
    const bool counted = left != NoLimit;  // only then may a run read ahead of the terminator check
    for (;;) {
        if (counted) {
            while (left >= 8 && written + 16 <= limit) {
                uint64_t word;
                memcpy(&word, p, 8);
                // Stop the fast run at any byte with the top bit set or a zero byte.
                if (((word | ((word - 0x0101010101010101ull) & ~word)) & 0x8080808080808080ull) != 0) break;
                if (out != nullptr)
                    for (int i = 0; i < 8; i++) {
                        out[written + 2 * i] = p[i];
                        out[written + 2 * i + 1] = 0;
                    }
                written += 16;
                p += 8;
                left -= 8;
            }
        }
        if (left < 1) break;
        const uint8_t b = *p;
        if (b == 0) break;
        if (b < 0x80) {
            if (written + 2 > limit) {
                sink.Full = true;
                break;
            }
            if (out != nullptr) {
                out[written] = b;
                out[written + 1] = 0;
            }
            written += 2;
            p++;
            left--;
            continue;
        }
        if (b >= 0xC0 && b < 0xF0 && written + 2 <= limit) {
            // Two- and three-byte sequences (the rest of the BMP) inline.
            const int length = b < 0xE0 ? 2 : 3;
            if (left >= length && p[1] != 0 && (length == 2 || p[2] != 0)) {
                const uint32_t code = length == 2 ? ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu)
                                                  : ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
                if (code != 0) {
                    if (out != nullptr) {
                        out[written] = static_cast<uint8_t>(code);
                        out[written + 1] = static_cast<uint8_t>(code >> 8);
                    }
                    written += 2;
                    p += length;
                    left -= length;
                    continue;
                }
            }
        }
        int length;
        const uint32_t code = ReadChar(p, CharKind::Utf8, left, &length);
        if (code == 0) break;
        p += length;
        left -= length;
        const int n = CharByteCount(code, CharKind::Utf16Le);
        if (n == 0) continue;
        if (written + n > limit) {
            sink.Full = true;
            break;
        }
        if (out != nullptr) WriteChar(code, CharKind::Utf16Le, out + written);
        written += n;
    }
    sink.Written = written;
}

// UTF-16LE to UTF-8 (the log in UTF-8 mode, paths for host tools).
void Utf16ToUtf8(Sink &sink, const uint8_t *p, ptrdiff_t left) {
    uint8_t *out = sink.Dest;
    ptrdiff_t written = sink.Written;
    const ptrdiff_t limit = out != nullptr ? sink.Limit : NoLimit;
    for (;;) {
        if (left < 2) break;
        const uint32_t u = p[0] | (p[1] << 8);
        if (u == 0) break;
        if (u < 0x80) {
            if (written + 1 > limit) {
                sink.Full = true;
                break;
            }
            if (out != nullptr) out[written] = static_cast<uint8_t>(u);
            written++;
            p += 2;
            left -= 2;
            continue;
        }
        int length;
        const uint32_t code = ReadChar(p, CharKind::Utf16Le, left, &length);
        p += length;
        left -= length;
        const int n = CharByteCount(code, CharKind::Utf8);
        if (written + n > limit) {
            sink.Full = true;
            break;
        }
        if (out != nullptr) WriteChar(code, CharKind::Utf8, out + written);
        written += n;
    }
    sink.Written = written;
}

// A code page set to UTF-16LE through its forward table.
void TableToUtf16(Sink &sink, const uint8_t *p, ptrdiff_t left, CharKind from, const CodeTable *table) {
    uint8_t *out = sink.Dest;
    ptrdiff_t written = sink.Written;
    const ptrdiff_t limit = out != nullptr ? sink.Limit : NoLimit;
    for (;;) {
        if (left < 1) break;
        uint32_t code = p[0];
        if (code == 0) break;
        int length = 1;
        if (IsLeadByte(static_cast<uint8_t>(code), from)) {
            if (left < 2 || p[1] == 0) break;
            code = (code << 8) | p[1];
            length = 2;
        }
        p += length;
        left -= length;
        const uint32_t u = table->Forward[code];
        if (u == 0) continue;
        if (written + 2 > limit) {
            sink.Full = true;
            break;
        }
        if (out != nullptr) {
            out[written] = static_cast<uint8_t>(u);
            out[written + 1] = static_cast<uint8_t>(u >> 8);
        }
        written += 2;
    }
    sink.Written = written;
}

// UTF-16LE to a code page set through its reverse table.
void Utf16ToTable(Sink &sink, const uint8_t *p, ptrdiff_t left, const CodeTable *table) {
    uint8_t *out = sink.Dest;
    ptrdiff_t written = sink.Written;
    const ptrdiff_t limit = out != nullptr ? sink.Limit : NoLimit;
    for (;;) {
        int length;
        const uint32_t code = ReadChar(p, CharKind::Utf16Le, left, &length);
        if (code == 0) break;
        p += length;
        left -= length;
        const uint32_t c = code < 0x10000 ? table->Reverse[code] : 0;
        if (c == 0) continue;
        const int n = c < 0x100 ? 1 : 2;
        if (written + n > limit) {
            sink.Full = true;
            break;
        }
        if (out != nullptr) {
            if (n == 1) {
                out[written] = static_cast<uint8_t>(c);
            } else {
                out[written] = static_cast<uint8_t>(c >> 8);
                out[written + 1] = static_cast<uint8_t>(c);
            }
        }
        written += n;
    }
    sink.Written = written;
}

int ConvertStringWith(int sourceFormat, void *dest, int destBytes, int destFormat, const void *source,
                      int sourceUnits, bool dedicated) {
    const CharKind from = KindOf(sourceFormat), to = KindOf(destFormat);
    if (from == CharKind::None || to == CharKind::None) return -1;
    const int terminator = UnitSizeOf(to);
    Sink sink = {static_cast<uint8_t *>(dest), 0, 0, false};
    if (dest != nullptr) {
        if (destBytes < terminator) return 0;
        sink.Limit = (destBytes / terminator - 1) * static_cast<ptrdiff_t>(terminator);
    }
    if (source != nullptr) {
        const uint8_t *p = static_cast<const uint8_t *>(source);
        const int64_t sourceBytes = static_cast<int64_t>(sourceUnits) * UnitSizeOf(from);
        ptrdiff_t left = NoLimit;
        if (sourceUnits >= 0) left = static_cast<ptrdiff_t>(sourceBytes < NoLimit ? sourceBytes : NoLimit - 1);
        // UTF-8 text of unknown length is measured first so that its ASCII runs go word by word.
        if (left == NoLimit && from == CharKind::Utf8 && to == CharKind::Utf16Le && dedicated)
            left = static_cast<ptrdiff_t>(strlen(reinterpret_cast<const char *>(p)));
        const CodeTable *table = nullptr;
        if (sourceFormat == destFormat) {
            CopySameSet(sink, p, left, from);
        } else if (!dedicated) {
            ConvertGeneric(sink, p, left, sourceFormat, destFormat);
        } else if (from == CharKind::Utf8 && to == CharKind::Utf16Le) {
            Utf8ToUtf16(sink, p, left);
        } else if (from == CharKind::Utf16Le && to == CharKind::Utf8) {
            Utf16ToUtf8(sink, p, left);
        } else if (to == CharKind::Utf16Le && (table = GetCodeTable(sourceFormat)) != nullptr) {
            TableToUtf16(sink, p, left, from, table);
        } else if (from == CharKind::Utf16Le && (table = GetCodeTable(destFormat)) != nullptr) {
            Utf16ToTable(sink, p, left, table);
        } else {
            ConvertGeneric(sink, p, left, sourceFormat, destFormat);
        }
    }
    if (dest != nullptr) memset(sink.Dest + sink.Written, 0, static_cast<size_t>(terminator));
    const ptrdiff_t total = sink.Written + terminator;
    return total > 0x7FFFFFFF ? -1 : static_cast<int>(total);
}

} // namespace

int ConvertString(int sourceFormat, void *dest, int destBytes, int destFormat, const void *source, int sourceUnits) {
    return ConvertStringWith(sourceFormat, dest, destBytes, destFormat, source, sourceUnits, true);
}

int ConvertStringGeneric(int sourceFormat, void *dest, int destBytes, int destFormat, const void *source,
                         int sourceUnits) {
    return ConvertStringWith(sourceFormat, dest, destBytes, destFormat, source, sourceUnits, false);
}

} // namespace Morva
