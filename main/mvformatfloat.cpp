// Floating-point text for the formatter. The digits are the exact decimal (or hexadecimal)
// expansion of the double: value = m * 2^e is held as a ratio r / s of integers scaled by a power
// of ten, and each digit is floor(r / s). Small ratios use 64-bit arithmetic, the rest a fixed
// size big integer. A result is rounded up by one unit of its last digit only when the rest is
// more than half of that unit; exactly half stays.
#include "mvformatfloat.h"

#include <string.h>

namespace Morva {

namespace {

// Digits kept in the body: a double has at most 767 significant decimal digits and at most 1074
// after the point, so beyond these limits every digit is 0 and nothing rounds.
constexpr int MaxSignificant = 800;
constexpr int MaxFraction = 1080;

// ---- Ratio over 64-bit integers -------------------------------------------------------------

constexpr uint64_t FastLimit = uint64_t(1) << 59;

struct FastRatio {
    uint64_t R, S;

    bool Init(uint64_t m, int e, int first) {
        R = m;
        S = 1;
        if (e < 0) {
            if (-e > 59) return false;
            S <<= -e;
        } else {
            if (e > 10) return false;
            R <<= e;
        }
        for (int i = 0; i < first; i++)
            if (!MulS10()) return false;
        for (int i = 0; i < -first; i++)
            if (!MulR10()) return false;
        return true;
    }
    bool MulS10() {
        if (S > FastLimit / 10) return false;
        S *= 10;
        return true;
    }
    bool MulR10() {
        if (R > UINT64_MAX / 10) return false;
        R *= 10;
        return true;
    }
    bool TenOrMore() const { return R >= S * 10; }
    bool BelowOne() const { return R < S; }
    int Digit() {
        const uint64_t q = R / S;
        R -= q * S;
        return static_cast<int>(q);
    }
    void Next() { R *= 10; }  // R < S <= 2^59: no overflow
    bool MoreThanHalf() const { return R > S - R; }
};

// ---- Ratio over big integers ----------------------------------------------------------------

constexpr int BigLimbs = 44;  // 1408 bits: 10^340 * 2^53 with room for the normalising shift

struct Big {
    int N;  // limbs in use; the top one is non-zero (N = 0 for zero)
    uint32_t D[BigLimbs];

    void Set(uint64_t v) {
        N = 0;
        while (v != 0) {
            D[N++] = static_cast<uint32_t>(v);
            v >>= 32;
        }
    }
    void MulSmall(uint32_t k) {
        uint64_t carry = 0;
        for (int i = 0; i < N; i++) {
            const uint64_t t = static_cast<uint64_t>(D[i]) * k + carry;
            D[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0) D[N++] = static_cast<uint32_t>(carry);
    }
    void MulPow10(int k) {
        static const uint32_t Small[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                           1000000000};
        for (; k >= 9; k -= 9) MulSmall(1000000000u);
        if (k > 0) MulSmall(Small[k]);
    }
    void ShiftLeft(int bits) {
        if (N == 0 || bits == 0) return;
        const int limbs = bits / 32, rest = bits % 32;
        if (rest == 0) {
            for (int i = N - 1; i >= 0; i--) D[i + limbs] = D[i];
        } else {
            D[N + limbs] = 0;
            for (int i = N - 1; i >= 0; i--) {
                D[i + limbs + 1] |= D[i] >> (32 - rest);
                D[i + limbs] = D[i] << rest;
            }
            N++;
        }
        for (int i = 0; i < limbs; i++) D[i] = 0;
        N += limbs;
        while (N > 0 && D[N - 1] == 0) N--;
    }
    // this -= q * b, where the result is known not to be negative.
    void SubMul(const Big &b, uint32_t q) {
        uint64_t carry = 0, borrow = 0;
        for (int i = 0; i < N; i++) {
            uint64_t product = carry;
            if (i < b.N) product += static_cast<uint64_t>(b.D[i]) * q;
            carry = product >> 32;
            const uint64_t sub = (product & 0xFFFFFFFFu) + borrow;
            borrow = D[i] < sub ? 1 : 0;
            D[i] = static_cast<uint32_t>(D[i] - sub);
        }
        while (N > 0 && D[N - 1] == 0) N--;
    }
};

int Compare(const Big &a, const Big &b) {
    if (a.N != b.N) return a.N < b.N ? -1 : 1;
    for (int i = a.N - 1; i >= 0; i--)
        if (a.D[i] != b.D[i]) return a.D[i] < b.D[i] ? -1 : 1;
    return 0;
}

struct BigRatio {
    Big R, S;
    bool Normalised;

    bool Init(uint64_t m, int e, int first) {
        R.Set(m);
        S.Set(1);
        if (e < 0) S.ShiftLeft(-e);
        else R.ShiftLeft(e);
        if (first > 0) S.MulPow10(first);
        else R.MulPow10(-first);
        Normalised = false;
        return true;
    }
    bool MulS10() {
        S.MulSmall(10);
        return true;
    }
    bool MulR10() {
        R.MulSmall(10);
        return true;
    }
    bool TenOrMore() const {
        Big ten = S;
        ten.MulSmall(10);
        return Compare(R, ten) >= 0;
    }
    bool BelowOne() const { return Compare(R, S) < 0; }
    // Shifts both so that the top limb of S lies in [2^27, 2^28): R < 10 S then has no more limbs
    // than S and R's top limb over S's top limb + 1 is the digit or one less.
    void Normalise() {
        int top = 31;
        while ((S.D[S.N - 1] >> top) == 0) top--;
        const int shift = (27 - top + 32) % 32;
        R.ShiftLeft(shift);
        S.ShiftLeft(shift);
        Normalised = true;
    }
    int Digit() {
        if (!Normalised) Normalise();
        uint32_t q = 0;
        if (R.N == S.N) {
            q = R.D[R.N - 1] / (S.D[S.N - 1] + 1);
            if (q != 0) R.SubMul(S, q);
        }
        while (Compare(R, S) >= 0) {
            R.SubMul(S, 1);
            q++;
        }
        return static_cast<int>(q);
    }
    void Next() { R.MulSmall(10); }
    bool MoreThanHalf() const {
        Big twice = R;
        twice.ShiftLeft(1);
        return Compare(twice, S) > 0;
    }
};

// ---- Digit generation -----------------------------------------------------------------------

struct DigitRun {
    int First;       // decimal position of digits[0] (0 for the units digit)
    int Count;
    bool RoundUp;    // the rest after the last digit is more than half a unit of it
    char Digits[FloatText::BodyCapacity];
};

// Digits of m * 2^e (m > 0) from decimal position `first` down. `first` is raised while a
// digit would lie above it and lowered, not below minFirst, while the leading digit is 0. The run
// ends at decimal position `last` when fixedLast, else after `count` digits.
template <typename Ratio>
bool Generate(Ratio &ratio, uint64_t m, int e, int first, int minFirst, bool fixedLast, int lastOrCount,
              DigitRun *run) {
    if (!ratio.Init(m, e, first)) return false;
    while (ratio.TenOrMore()) {
        if (!ratio.MulS10()) return false;
        first++;
    }
    while (first > minFirst && ratio.BelowOne()) {
        if (!ratio.MulR10()) return false;
        first--;
    }
    const int count = fixedLast ? first - lastOrCount + 1 : lastOrCount;
    for (int i = 0; i < count; i++) {
        if (i > 0) ratio.Next();
        run->Digits[i] = static_cast<char>('0' + ratio.Digit());
    }
    run->First = first;
    run->Count = count;
    run->RoundUp = ratio.MoreThanHalf();
    return true;
}

// floor(log10(2^x)) for |x| < 1100, possibly one too small.
int EstimateDecimalExponent(int x) {
    const long long t = static_cast<long long>(x) * 78913;
    return static_cast<int>(t >= 0 ? t >> 18 : -((-t + (1 << 18) - 1) >> 18));
}

int BitLength(uint64_t m) { return m == 0 ? 0 : 64 - __builtin_clzll(m); }

void GenerateDigits(uint64_t m, int e, int first, int minFirst, bool fixedLast, int lastOrCount, DigitRun *run) {
    FastRatio fast;
    if (Generate(fast, m, e, first, minFirst, fixedLast, lastOrCount, run)) return;
    static_assert(sizeof(BigRatio) < 1024, "big ratio on the stack");
    BigRatio big;
    Generate(big, m, e, first, minFirst, fixedLast, lastOrCount, run);
}

// Adds one unit of the last digit. On a carry out of the first digit the run becomes 1 followed
// by zeros one position higher; keepCount drops the last digit then, else the run grows by one.
void RoundRun(DigitRun *run, bool keepCount) {
    if (!run->RoundUp) return;
    int i = run->Count - 1;
    for (; i >= 0 && run->Digits[i] == '9'; i--) run->Digits[i] = '0';
    if (i >= 0) {
        run->Digits[i]++;
        return;
    }
    if (!keepCount) run->Count++;
    memmove(run->Digits + 1, run->Digits, static_cast<size_t>(run->Count - 1));
    run->Digits[0] = '1';
    run->First++;
}

// ---- Assembling the text ------------------------------------------------------------------------

void Put(FloatText *text, char c) { text->Body[text->BodyLength++] = c; }

void PutDigits(FloatText *text, const char *digits, int count) {
    memcpy(text->Body + text->BodyLength, digits, static_cast<size_t>(count));
    text->BodyLength += count;
}

void SetExponent(FloatText *text, char letter, int exponent, bool threeDigits) {
    int n = 0;
    text->Suffix[n++] = letter;
    text->Suffix[n++] = exponent < 0 ? '-' : '+';
    unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (threeDigits)
        while (count < 3) digits[count++] = '0';
    while (count > 0) text->Suffix[n++] = digits[--count];
    text->SuffixLength = n;
}

// Special values: a text chosen by the precision from a table, the way the library has always
// written them.
void FormatSpecial(bool nan, char conversion, int precision, bool alternate, FloatText *text) {
    static const char *const NanTexts[] = {"1.", "1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
    static const char *const InfTexts[] = {"1.", "1.$", "1.#J", "1.#IO", "1.#INF"};
    const bool general = conversion == 'g' || conversion == 'G';
    int p = precision < 0 ? 6 : precision;
    if (general) p = precision == 0 ? 0 : (precision < 0 ? 5 : precision - 1);
    if (p == 0) {
        Put(text, '1');
        if (alternate) Put(text, '.');
    } else {
        const char *entry = nan ? NanTexts[(p < 5 ? p : 5)] : InfTexts[(p < 4 ? p : 4)];
        PutDigits(text, entry, static_cast<int>(strlen(entry)));
        if (!general) text->Zeros = static_cast<int64_t>(p) + 2 - text->BodyLength;
        if (text->Zeros < 0) text->Zeros = 0;
    }
    if (conversion == 'e' || conversion == 'E') {
        memcpy(text->Suffix, conversion == 'e' ? "e+000" : "E+000", 5);
        text->SuffixLength = 5;
    } else if (conversion == 'a' || conversion == 'A') {
        text->Prefix = "0x";
        memcpy(text->Suffix, conversion == 'a' ? "p+0" : "P+0", 3);
        text->SuffixLength = 3;
    }
}

// The digits of zero: `count` zeros from the units digit down.
void ZeroRun(int count, DigitRun *run) {
    run->First = 0;
    run->Count = count;
    memset(run->Digits, '0', static_cast<size_t>(count));
}

void FormatFixed(uint64_t m, int e, int precision, bool alternate, FloatText *text) {
    const int fraction = precision < MaxFraction ? precision : MaxFraction;
    DigitRun run;
    if (m == 0) {
        ZeroRun(1 + fraction, &run);
    } else {
        const int estimate = EstimateDecimalExponent(e + BitLength(m) - 1);
        GenerateDigits(m, e, estimate > 0 ? estimate : 0, 0, true, -fraction, &run);
        RoundRun(&run, false);
    }
    const int integerDigits = run.First + 1;
    PutDigits(text, run.Digits, integerDigits);
    if (precision > 0 || alternate) Put(text, '.');
    PutDigits(text, run.Digits + integerDigits, run.Count - integerDigits);
    text->Zeros = static_cast<int64_t>(precision) - fraction;
}

// `count` significant digits of the value, rounded: the decimal exponent of the first is
// run.First (0 for zero, whose digits are all 0).
void Significant(uint64_t m, int e, int count, DigitRun *run) {
    if (m == 0) {
        ZeroRun(count, run);
        return;
    }
    const int estimate = EstimateDecimalExponent(e + BitLength(m) - 1);
    GenerateDigits(m, e, estimate, -100000, false, count, run);
    RoundRun(run, true);
}

void FormatExponent(uint64_t m, int e, char conversion, int precision, bool alternate, FloatText *text) {
    const int count = precision < MaxSignificant - 1 ? precision + 1 : MaxSignificant;
    DigitRun run;
    Significant(m, e, count, &run);
    Put(text, run.Digits[0]);
    if (precision > 0 || alternate) Put(text, '.');
    PutDigits(text, run.Digits + 1, run.Count - 1);
    text->Zeros = static_cast<int64_t>(precision) + 1 - count;
    SetExponent(text, conversion == 'e' ? 'e' : 'E', run.First, true);
}

void FormatGeneral(uint64_t m, int e, char conversion, int precision, bool alternate, FloatText *text) {
    const int significant = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
    const int count = significant < MaxSignificant ? significant : MaxSignificant;
    DigitRun run;
    Significant(m, e, count, &run);
    // Without '#' the digits end at the last non-zero one.
    int kept = run.Count;
    int64_t zeros = static_cast<int64_t>(significant) - count;
    if (!alternate) {
        zeros = 0;
        while (kept > 1 && run.Digits[kept - 1] == '0') kept--;
    }
    const int n = run.First;
    if (n >= -4 && n < significant) {
        if (n >= 0) {
            // Integer digits first; any that the run does not hold (a huge precision) are zeros.
            PutDigits(text, run.Digits, n + 1 <= kept ? n + 1 : kept);
            for (int i = kept; i < n + 1; i++) Put(text, '0');
            const int after = kept - (n + 1);
            if (after > 0 || alternate) Put(text, '.');
            if (after > 0) PutDigits(text, run.Digits + n + 1, after);
        } else {
            Put(text, '0');
            const bool any = !(kept == 1 && run.Digits[0] == '0');
            if (any || alternate) {
                Put(text, '.');
                for (int i = 0; i < -n - 1; i++) Put(text, '0');
                PutDigits(text, run.Digits, kept);
            }
        }
    } else {
        Put(text, run.Digits[0]);
        if (kept > 1 || alternate) Put(text, '.');
        PutDigits(text, run.Digits + 1, kept - 1);
        SetExponent(text, conversion == 'g' ? 'e' : 'E', n, true);
    }
    text->Zeros = zeros > 0 ? zeros : 0;
}

void FormatHex(uint64_t m, int e, char conversion, int precision, bool alternate, FloatText *text) {
    const char *digits = conversion == 'a' ? "0123456789abcdef" : "0123456789ABCDEF";
    text->Prefix = "0x";
    int exponent = 0;
    int lead = 0;
    uint64_t fraction = 0;  // the bits after the leading 1, left-aligned
    if (m != 0) {
        const int bits = BitLength(m);
        exponent = e + bits - 1;
        fraction = (m << (64 - bits)) << 1;
        lead = 1;
    }
    const int count = precision < 16 ? precision : 16;
    char hex[16];
    for (int i = 0; i < count; i++) hex[i] = digits[(fraction >> (60 - 4 * i)) & 0xF];
    const uint64_t rest = count < 16 ? fraction << (4 * count) : 0;
    if (rest > (uint64_t(1) << 63)) {
        int i = count - 1;
        for (; i >= 0 && (hex[i] == digits[15]); i--) hex[i] = '0';
        if (i >= 0) {
            const char *at = strchr(digits, hex[i]);
            hex[i] = digits[at - digits + 1];
        } else {
            lead++;  // 1.fff... rounds to 2
        }
    }
    Put(text, static_cast<char>('0' + lead));
    if (precision > 0 || alternate) Put(text, '.');
    PutDigits(text, hex, count);
    text->Zeros = static_cast<int64_t>(precision) - count;
    SetExponent(text, conversion == 'a' ? 'p' : 'P', exponent, false);
}

} // namespace

void FormatDouble(double value, char conversion, int precision, bool alternate, bool plus, bool space,
                  FloatText *text) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    const bool nan = biased == 0x7FF && mantissa != 0;
    const bool infinite = biased == 0x7FF && mantissa == 0;
    const bool zero = biased == 0 && mantissa == 0;

    text->Prefix = "";
    text->BodyLength = 0;
    text->Zeros = 0;
    text->SuffixLength = 0;
    // Negative zero and NaN count as not negative.
    text->Sign = negative && !nan && !zero ? '-' : (plus ? '+' : (space ? ' ' : 0));

    if (nan || infinite) {
        FormatSpecial(nan, conversion, precision, alternate, text);
        return;
    }
    const uint64_t m = biased == 0 ? mantissa : (mantissa | (uint64_t(1) << 52));
    const int e = biased == 0 ? -1074 : biased - 1075;
    const int p = precision < 0 ? 6 : precision;
    switch (conversion) {
    case 'f': FormatFixed(m, e, p, alternate, text); break;
    case 'e':
    case 'E': FormatExponent(m, e, conversion, p, alternate, text); break;
    case 'g':
    case 'G': FormatGeneral(m, e, conversion, precision, alternate, text); break;
    default: FormatHex(m, e, conversion, p, alternate, text); break;
    }
}

} // namespace Morva
