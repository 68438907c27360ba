/*
 * Exact decimals are held as a 128-bit coefficient and a count of decimals, so 12.50 is 1250 at
 * scale 2. parse() lets numberShape() judge the text first and then gathers the digits. Sums,
 * differences and comparisons bring both operands to the larger scale through coefficientAt(), and
 * a step that would overflow gives nullopt in place of a wrong number. within() and distanceText()
 * build on minus(), so they inherit that rule.
 */
#include "review/decimal.h"

#include <algorithm>

namespace qhkj::review {

namespace {

constexpr int kMaxPower = 38; // 10^38 still fits in a signed 128-bit integer

constexpr Int128 powerOf10(int n) {
    Int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Magnitude of `value`, which the caller knows is not the most negative 128-bit integer.
Int128 magnitude(Int128 value) {
    return value < 0 ? -value : value;
}

} // namespace

NumberShape numberShape(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    // At least one digit must stand before the point, so "", "-" and ".5" end here.
    if (i == intStart) return {};
    if (i == text.size()) return {true, 0};
    if (text[i] != '.') return {};
    const std::size_t fracStart = ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    // Refuses a point with no digit after it ("5.") and whatever follows the fraction ("1.2.3",
    // "1.5 ").
    if (i == fracStart || i != text.size()) return {};
    return {true, static_cast<int>(i - fracStart)};
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    const NumberShape shape = numberShape(text);
    // The decimals are limited apart from the significant digits, because zeros after the point
    // raise the scale without being counted below.
    if (!shape.number || shape.decimals > kMaxDigits) return std::nullopt;
    const bool minus = text.front() == '-';
    Int128 coefficient = 0;
    int significant = 0;
    for (char c : text) {
        if (!isDigit(c)) continue;
        if (coefficient == 0 && c == '0') continue; // leading zeros are no digits of the value
        if (++significant > kMaxDigits) return std::nullopt;
        coefficient = coefficient * 10 + (c - '0');
    }
    return Decimal(minus ? -coefficient : coefficient, shape.decimals);
}

std::optional<Int128> Decimal::coefficientAt(int scale) const {
    // 1.5 is 15 at scale 1; asked for at scale 3 the shift is 2 and the result 1500. A smaller
    // scale is refused because it could drop digits.
    const int shift = scale - m_scale;
    if (shift < 0) return std::nullopt;
    // Zero fits at any larger scale, so it must be answered before the limit on the power.
    if (m_coefficient == 0) return Int128{0};
    if (shift > kMaxPower) return std::nullopt;
    Int128 result;
    if (__builtin_mul_overflow(m_coefficient, powerOf10(shift), &result)) return std::nullopt;
    return result;
}

std::optional<Decimal> Decimal::plus(const Decimal& other) const {
    const int scale = std::max(m_scale, other.m_scale);
    const auto a = coefficientAt(scale);
    const auto b = other.coefficientAt(scale);
    Int128 sum;
    if (!a || !b || __builtin_add_overflow(*a, *b, &sum)) return std::nullopt;
    return Decimal(sum, scale);
}

std::optional<Decimal> Decimal::minus(const Decimal& other) const {
    const int scale = std::max(m_scale, other.m_scale);
    const auto a = coefficientAt(scale);
    const auto b = other.coefficientAt(scale);
    Int128 difference;
    if (!a || !b || __builtin_sub_overflow(*a, *b, &difference)) return std::nullopt;
    return Decimal(difference, scale);
}

std::optional<Decimal> Decimal::times(const Decimal& other) const {
    Int128 product;
    if (__builtin_mul_overflow(m_coefficient, other.m_coefficient, &product)) return std::nullopt;
    // Scales add up: 1.2 × 0.05 is 12 × 5 = 60 at scale 3, which is 0.060.
    return Decimal(product, m_scale + other.m_scale);
}

bool Decimal::within(const Decimal& other, const Decimal& limit) const {
    const auto difference = minus(other);
    return difference && difference->abs() <= limit;
}

std::string Decimal::distanceText(const Decimal& other) const {
    const auto difference = minus(other);
    return difference ? difference->abs().toString() : std::string();
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const bool aNegative = a.m_coefficient < 0;
    const bool bNegative = b.m_coefficient < 0;
    if (aNegative != bNegative) return aNegative ? std::strong_ordering::less : std::strong_ordering::greater;
    const int scale = std::max(a.m_scale, b.m_scale);
    const auto ca = a.coefficientAt(scale);
    const auto cb = b.coefficientAt(scale);
    // At a common scale the coefficients compare directly: 1.5 and 1.50 both become 150 and are
    // equal.
    if (ca && cb) return *ca <=> *cb;
    // The one that does not fit at the common scale is the larger in magnitude: the other fits there.
    const bool aLarger = !ca;
    if (aNegative) return aLarger ? std::strong_ordering::less : std::strong_ordering::greater;
    return aLarger ? std::strong_ordering::greater : std::strong_ordering::less;
}

std::string Decimal::toString() const {
    Int128 value = magnitude(m_coefficient);
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    // The digits are still in reverse, so zeros appended here end up in front: 5 at scale 3
    // becomes "5000", then "0005", then "0.005".
    if (static_cast<int>(digits.size()) <= m_scale)
        digits.append(static_cast<std::size_t>(m_scale) + 1 - digits.size(), '0');
    std::reverse(digits.begin(), digits.end());
    if (m_scale > 0) {
        digits.insert(digits.size() - static_cast<std::size_t>(m_scale), 1, '.');
        // The point stops this loop, so zeros of the integer part stay: "100.00" becomes "100."
        // and then "100".
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    if (m_coefficient < 0 && digits != "0") digits.insert(0, 1, '-');
    return digits;
}

} // namespace qhkj::review
