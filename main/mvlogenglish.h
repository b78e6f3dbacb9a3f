// The English forms of the library's Japanese log texts (SetLogEnglish).
#ifndef MVLOGENGLISH_H
#define MVLOGENGLISH_H

namespace Morva {

struct LogEnglishEntry {
    const wchar_t *Japanese;   // a text as the library logs it, byte for byte
    const wchar_t *English;    // the same conversions in the same order, the same line feeds
};
extern const LogEnglishEntry LogEnglishTable[];
extern const int LogEnglishTableCount;

} // namespace Morva

#endif
