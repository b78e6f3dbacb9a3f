// Every Japanese text the library logs has an English form. Reads the string literals of the
// library's sources (main/, framework/) the way the compiler sees them (escapes decoded, adjacent
// literals joined, comments skipped) and checks them against the table of main/mvlogenglish.cpp:
// a Japanese literal without a row, a row whose text is no literal any more, a text with two
// rows, and an English form that holds Japanese or differs from its text in its conversions
// (%d, %s, ...), line feeds or tabs all fail, each named with its file and line.
//   log_english_check ROOT
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mvlogenglish.h"

namespace fs = std::filesystem;
using Text = std::u32string;

// The program collects the source files, runs one LiteralReader over each, loads the table into a
// map keyed by its Japanese text, and then compares the two in both directions. Source bytes and
// table rows both become one char32_t per code point, so a literal and its row match by plain
// equality; that is why wchar_t must be 32 bits wide here. The reader is a single cursor whose
// helpers all advance the same offset and line number. A failed check is counted and the run goes
// on, so one run names every problem it finds before it returns 1.
static_assert(sizeof(wchar_t) == 4, "the table is compared as UTF-32");

namespace {

struct Literal {
    Text Value;
    std::string Where;   // file:line
};

// Wider than kana and kanji: the first range starts with the ideographic space and Japanese
// punctuation, and the last one takes in full-width Latin letters and signs. An English form with
// a full-width colon or space therefore still counts as Japanese.
bool IsJapanese(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool HasJapanese(const Text &t) { return std::any_of(t.begin(), t.end(), IsJapanese); }

std::string Utf8(const Text &t) {
    std::string out;
    for (char32_t c : t) {
        // Line feeds and tabs are written as visible escapes, which keeps each problem on one line
        // of the output.
        if (c == U'\n') { out += "\\n"; continue; }
        if (c == U'\t') { out += "\\t"; continue; }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: U+3042 gives E3 81 82.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The string literals of one C++ source, as the compiler joins and decodes them.
class LiteralReader {
public:
    LiteralReader(const std::string &source, const std::string &name) : S(source), Name(name) {}

    std::vector<Literal> Read() {
        std::vector<Literal> found;
        while (I < S.size()) {
            // Comments go first, so a quote inside one opens no literal. Literals are in turn
            // consumed whole, so a // inside a string starts no comment.
            if (SkipSpaceAndComments()) continue;
            const char c = S[I];
            if (c == '"') {
                Literal literal;
                // Taken before ReadJoined moves Line, so a joined literal is reported at the line
                // of its first piece.
                literal.Where = Name + ":" + std::to_string(Line);
                ReadJoined(&literal.Value);
                found.push_back(literal);
            } else if (c == '\'') {
                if (TokenStartsWithDigit()) I++;   // a digit separator
                else SkipCharLiteral();
            } else {
                if (c == '\n') Line++;
                I++;
            }
        }
        return found;
    }

private:
    // Held by reference: the source string must outlive the reader.
    const std::string &S;
    std::string Name;
    size_t I = 0;
    int Line = 1;

    // Skips one run of white space or one comment; false when neither is at I.
    bool SkipSpaceAndComments() {
        if (S.compare(I, 2, "//") == 0) {
            while (I < S.size() && S[I] != '\n') I++;
            // Stops on the line feed without passing it; the caller steps over it and counts it.
            return true;
        }
        if (S.compare(I, 2, "/*") == 0) {
            const size_t end = S.find("*/", I + 2);
            // An unclosed comment runs to the end of the source.
            const size_t stop = end == std::string::npos ? S.size() : end + 2;
            Line += static_cast<int>(std::count(S.begin() + static_cast<long>(I), S.begin() + static_cast<long>(stop), '\n'));
            I = stop;
            return true;
        }
        // White space ends up here too: Read and ReadJoined step over it themselves.
        return false;
    }

    bool TokenStartsWithDigit() const {
        // Walks back over earlier separators as well, so both marks in 1'000'000 lead to the digit
        // 1. For L'x' the token starts with L, and for a quote after a bracket the token is empty;
        // both are character literals.
        size_t j = I;
        while (j > 0 && (isalnum(static_cast<unsigned char>(S[j - 1])) || S[j - 1] == '_' || S[j - 1] == '\'')) j--;
        return j < I && isdigit(static_cast<unsigned char>(S[j]));
    }

    void SkipCharLiteral() {
        I++;
        while (I < S.size() && S[I] != '\'' && S[I] != '\n') I += S[I] == '\\' ? 2 : 1;
        I++;
    }

    // The identifier right before the quote at I: the literal's prefix (L, u, U, u8, R, LR, ...).
    std::string Prefix() const {
        // Looks backwards because Read has already passed the prefix letters one by one when it
        // meets the quote.
        size_t j = I;
        while (j > 0 && (isalnum(static_cast<unsigned char>(S[j - 1])) || S[j - 1] == '_')) j--;
        return S.substr(j, I - j);
    }

    // Reads the literal at I and every literal that follows it with only space or comments between.
    void ReadJoined(Text *value) {
        for (;;) {
            ReadOne(value);
            // The look-ahead below may find no further literal, so the place right after the
            // closing quote is kept.
            size_t save = I;
            const int saveLine = Line;
            for (;;) {
                if (I < S.size() && (S[I] == ' ' || S[I] == '\t' || S[I] == '\r' || S[I] == '\n')) {
                    if (S[I] == '\n') Line++;
                    I++;
                } else if (!SkipSpaceAndComments()) {
                    break;
                }
            }
            size_t j = I;
            while (j < S.size() && (isalnum(static_cast<unsigned char>(S[j])) || S[j] == '_')) j++;
            const std::string prefix = S.substr(I, j - I);
            // Another identifier ends the join: in L"a" NAME L"b" the two pieces become separate
            // literals.
            const bool literalPrefix = prefix.empty() || prefix == "L" || prefix == "u" || prefix == "U" ||
                                       prefix == "u8" || prefix.back() == 'R';
            if (j < S.size() && S[j] == '"' && literalPrefix) {
                // Back to the quote itself, where ReadOne expects I; it finds the prefix by
                // looking back.
                I = j;
                continue;
            }
            // Both are restored together, since Read walks the gap again and would otherwise count
            // its line feeds twice.
            I = save;
            Line = saveLine;
            return;
        }
    }

    void ReadOne(Text *value) {
        const std::string prefix = Prefix();
        if (!prefix.empty() && prefix.back() == 'R') {
            const size_t open = S.find('(', I);
            // The delimiter stands between the quote and the bracket: R"x(a)x" is closed by )x",
            // so a lone )" inside the body does not end it. Backslashes in the body stay as they
            // are.
            const std::string close = ")" + S.substr(I + 1, open - I - 1) + "\"";
            const size_t end = S.find(close, open);
            const std::string body = S.substr(open + 1, end - open - 1);
            Line += static_cast<int>(std::count(body.begin(), body.end(), '\n'));
            for (size_t k = 0; k < body.size();) value->push_back(DecodeUtf8(body, &k));
            I = end + close.size();
            return;
        }
        I++;
        while (I < S.size() && S[I] != '"') {
            // An escape is taken whole, so \" does not end the literal.
            if (S[I] == '\\') value->push_back(Escape());
            else value->push_back(DecodeUtf8(S, &I));
        }
        I++;
    }

    static char32_t DecodeUtf8(const std::string &s, size_t *k) {
        const unsigned char b = static_cast<unsigned char>(s[*k]);
        // The lead byte tells how many bytes follow: for E3 81 82 two follow, and 3, then 0xC1,
        // then 0x3042 build up in c.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        (*k)++;
        for (; extra > 0 && *k < s.size(); extra--, (*k)++) c = (c << 6) | (static_cast<unsigned char>(s[*k]) & 0x3F);
        return c;
    }

    // The escape sequence at I (the backslash).
    char32_t Escape() {
        const char e = S[I + 1];
        I += 2;
        auto digits = [&](int base, size_t most) {
            char32_t v = 0;
            for (size_t n = 0; n < most && I < S.size(); n++, I++) {
                const char d = S[I];
                // 99 is above every base used, so any other character ends the number and stays
                // unread.
                int digit = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : 99;
                if (digit >= base) break;
                v = v * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
            }
            return v;
        };
        switch (e) {
        case 'n': return U'\n';
        case 't': return U'\t';
        case 'r': return U'\r';
        case 'a': return U'\a';
        case 'b': return U'\b';
        case 'f': return U'\f';
        case 'v': return U'\v';
        case 'x': return digits(16, 8);
        case 'u': return digits(16, 4);
        case 'U': return digits(16, 8);
        default:
            if (e >= '0' && e <= '7') {
                // Steps back onto the first octal digit, which is part of the value: \101 gives 1
                // * 64 + 0 * 8 + 1 = 65.
                I--;
                return digits(8, 3);
            }
            return static_cast<char32_t>(static_cast<unsigned char>(e));   // \\ \" \' \?
        }
    }
};

// The conversion specifications of a format in order ("%d", "%.2f", "%016llx", ...).
std::vector<Text> Conversions(const Text &t) {
    std::vector<Text> list;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != U'%') continue;
        // %% prints a percent sign and takes no argument, so it is left out of the list.
        if (i + 1 < t.size() && t[i + 1] == U'%') {
            i++;
            continue;
        }
        size_t j = i + 1;
        const Text flagsAndSizes = U"-+ #0123456789.*hlLIqjzt";
        while (j < t.size() && flagsAndSizes.find(t[j]) != Text::npos) j++;
        // Flags, width and precision are kept, so %5d and %d differ, and so does a changed order.
        list.push_back(t.substr(i, j + 1 - i));
        i = j;
    }
    return list;
}

Text FromWide(const wchar_t *w) {
    Text t;
    for (; *w != 0; w++) t.push_back(static_cast<char32_t>(*w));
    return t;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: log_english_check ROOT\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path table = root / "main" / "mvlogenglish.cpp";
    std::vector<Literal> literals;
    std::vector<fs::path> files;
    for (const char *folder : {"main", "framework"})
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            // The table file is left out, because its own literals would make every row look used.
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".inc") && entry.path() != table)
                files.push_back(entry.path());
        }
    // Directory iteration has no fixed order; sorting keeps the messages in the same order from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LiteralReader reader(source, fs::relative(file, root).string());
        for (Literal &l : reader.Read()) literals.push_back(std::move(l));
    }

    int problems = 0;
    auto fail = [&](const std::string &message) {
        fprintf(stderr, "log_english: %s\n", message.c_str());
        problems++;
    };
    std::map<Text, Text> english;
    for (int i = 0; i < Morva::LogEnglishTableCount; i++) {
        const Text japanese = FromWide(Morva::LogEnglishTable[i].Japanese);
        const Text form = FromWide(Morva::LogEnglishTable[i].English);
        const std::string row = "main/mvlogenglish.cpp: the row of \"" + Utf8(japanese) + "\"";
        // The first row stays in the map; a repeated one still goes through the checks below.
        if (!english.emplace(japanese, form).second) fail(row + " comes twice");
        if (form.empty() && !japanese.empty()) fail(row + " has an empty English form");
        if (HasJapanese(form)) fail(row + " has Japanese in its English form \"" + Utf8(form) + "\"");
        if (Conversions(japanese) != Conversions(form))
            fail(row + ": its English form \"" + Utf8(form) + "\" has other conversions");
        // Equal counts are not enough: "a\nb" and "ab\n" hold one line feed each, but only one of
        // them ends with it.
        for (char32_t c : {U'\n', U'\t'})
            if (std::count(japanese.begin(), japanese.end(), c) != std::count(form.begin(), form.end(), c) ||
                (!japanese.empty() && !form.empty() && (japanese.back() == c) != (form.back() == c)))
                fail(row + ": its English form \"" + Utf8(form) + "\" has other line feeds or tabs");
    }

    std::set<Text> seen;
    size_t japaneseCount = 0;
    for (const Literal &l : literals) {
        // Every literal is noted, Japanese or not, so a row whose text holds no Japanese can still
        // find its match below.
        seen.insert(l.Value);
        if (!HasJapanese(l.Value)) continue;
        // Counts occurrences, so a text used in two places adds two.
        japaneseCount++;
        if (english.count(l.Value) == 0)
            fail(l.Where + ": \"" + Utf8(l.Value) + "\" has no English form (add its row to main/mvlogenglish.cpp)");
    }
    for (const auto &row : english)
        if (seen.count(row.first) == 0)
            fail("main/mvlogenglish.cpp: the row of \"" + Utf8(row.first) + "\" matches no literal of the sources any more");

    if (problems > 0) {
        fprintf(stderr, "log_english: %d problems\n", problems);
        return 1;
    }
    printf("log_english: %zu Japanese literals in %zu files, %d rows: every text has its English form\n", japaneseCount,
           files.size(), Morva::LogEnglishTableCount);
    return 0;
}
