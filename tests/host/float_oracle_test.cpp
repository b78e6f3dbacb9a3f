// The formatter's floating-point digits against an independent oracle: the exact expansion that
// glibc prints with enough digits, rounded here by the library's rule (up only when the rest is
// more than half a unit of the last digit). Host only: the Windows C runtime is no oracle.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "mvchar.h"

using namespace Morva;

namespace {

// |v| = 0.Digits x 10^Point, Digits without leading zeros ("" for zero).
struct Exact {
    std::string Digits;
    int Point;
};

Exact ExactOf(double v) {
    static char text[1500];
    snprintf(text, sizeof(text), "%.1100f", fabs(v));
    std::string s = text;
    const size_t dot = s.find('.');
    std::string all = s.substr(0, dot) + s.substr(dot + 1);
    int point = static_cast<int>(dot);
    size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return {"", 0};
    all = all.substr(first);
    point -= static_cast<int>(first);
    all.erase(all.find_last_not_of('0') + 1);
    return {all, point};
}

// Digits of decimal positions from..to (10^from first), rounded by the rest below `to`.
// A carry out of the first digit adds a leading 1 (reported through carried).
std::string Rounded(const Exact &x, int from, int to, bool *carried) {
    auto digitAt = [&x](int k) {
        const int index = x.Point - 1 - k;
        return index >= 0 && index < static_cast<int>(x.Digits.size()) ? x.Digits[index] : '0';
    };
    std::string out;
    for (int k = from; k >= to; k--) out += digitAt(k);
    // The rest: more than half when its first digit is above 5, or 5 followed by anything non-zero.
    bool up = false;
    const char r = digitAt(to - 1);
    if (r > '5') up = true;
    if (r == '5')
        for (int k = to - 2; k >= x.Point - static_cast<int>(x.Digits.size()); k--)
            if (digitAt(k) != '0') up = true;
    *carried = false;
    if (up) {
        int i = static_cast<int>(out.size()) - 1;
        for (; i >= 0 && out[i] == '9'; i--) out[i] = '0';
        if (i >= 0) out[i]++;
        else {
            out.insert(out.begin(), '1');
            *carried = true;
        }
    }
    return out;
}

std::string Exponent(int e) {
    char text[8];
    snprintf(text, sizeof(text), "%c%03d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return text;
}

std::string Sign(double v) { return signbit(v) && v != 0 ? "-" : ""; }

std::string OracleF(double v, int p) {
    const Exact x = ExactOf(v);
    const int top = x.Point > 1 ? x.Point - 1 : 0;
    bool carried;
    std::string d = Rounded(x, top, -p, &carried);
    const size_t integer = d.size() - p;
    std::string out = d.substr(0, integer);
    if (p > 0) out += "." + d.substr(integer);
    return Sign(v) + out;
}

// Significant digits with the exponent of the first one.
std::string Significant(double v, int count, int *exponent) {
    const Exact x = ExactOf(v);
    if (x.Digits.empty()) {
        *exponent = 0;
        return std::string(count, '0');
    }
    bool carried;
    std::string d = Rounded(x, x.Point - 1, x.Point - count, &carried);
    *exponent = x.Point - 1 + (carried ? 1 : 0);
    return d.substr(0, count);
}

std::string OracleE(double v, int p) {
    int e;
    const std::string d = Significant(v, p + 1, &e);
    return Sign(v) + d.substr(0, 1) + (p > 0 ? "." + d.substr(1) : "") + "e" + Exponent(e);
}

std::string OracleG(double v, int p) {
    const int P = p == 0 ? 1 : p;
    int n;
    std::string d = Significant(v, P, &n);
    d.erase(std::max<size_t>(d.find_last_not_of('0') + 1, 1));
    std::string out;
    if (n >= -4 && n < P) {
        if (n >= 0) {
            std::string digits = d + std::string(d.size() < static_cast<size_t>(n + 1) ? n + 1 - d.size() : 0, '0');
            out = digits.substr(0, n + 1);
            if (digits.size() > static_cast<size_t>(n + 1)) out += "." + digits.substr(n + 1);
        } else {
            out = "0." + std::string(-n - 1, '0') + d;
        }
    } else {
        out = d.substr(0, 1) + (d.size() > 1 ? "." + d.substr(1) : "") + "e" + Exponent(n);
    }
    return Sign(v) + out;
}

std::string Ours(const char *format, int precision, double v) {
    static char buffer[2000];
    FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer,
                        sizeof(buffer), format, precision, v);
    return buffer;
}

} // namespace

TEST(FloatDigits, MatchTheExactExpansion) {
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<int> precisionOf(0, 25);
    for (int i = 0; i < 20000; i++) {
        double v;
        const uint64_t bits = random();
        if (i % 4 == 0) {
            // Ordinary magnitudes, where the 64-bit path does the work.
            v = ldexp(static_cast<double>(bits >> 11), -static_cast<int>(random() % 120) + 10);
        } else if (i % 4 == 1) {
            // Short decimals and halves, where ties and near-ties live.
            v = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / (1 << (random() % 12));
        } else {
            memcpy(&v, &bits, sizeof(v));
            if (!isfinite(v)) continue;
        }
        const int p = precisionOf(random);
        if (fabs(v) < 1e40) ASSERT_EQ(Ours("%.*f", p, v), OracleF(v, p)) << "%." << p << "f of " << v;
        ASSERT_EQ(Ours("%.*e", p, v), OracleE(v, p)) << "%." << p << "e of " << v;
        ASSERT_EQ(Ours("%.*g", p, v), OracleG(v, p)) << "%." << p << "g of " << v;
    }
}

TEST(FloatDigits, LongExpansionsAreExact) {
    const double values[] = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 1.0 / 3, 123456.789e-200};
    for (double v : values) {
        EXPECT_EQ(Ours("%.*f", 1100, v), OracleF(v, 1100));
        EXPECT_EQ(Ours("%.*e", 780, v), OracleE(v, 780));
    }
}
