#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

// Exact decimal numbers for the content check: amounts are compared as written, never through binary
// floating point, where 0.1 + 0.2 already misses 0.3.
namespace qhkj::review {

__extension__ using Int128 = __int128;

// How a cell's text reads as a number of the inquiry file: "-?digits(.digits)?", no blanks, exponent,
// plus sign or separators.
struct NumberShape {
    bool number = false;
    int decimals = 0; // digits after the point, as written ("1669.200" has three)
};
NumberShape numberShape(std::string_view text);

// coefficient × 10^-scale. Any value of at most kMaxDigits significant digits is exact; arithmetic
// answers nullopt instead of overflowing.
class Decimal {
public:
    static constexpr int kMaxDigits = 36;

    Decimal() = default;
    static Decimal fromInteger(long long value) { return Decimal(value, 0); }

    // nullopt for text that is not a number, or a number of more than kMaxDigits significant digits
    // (numberShape() tells the two apart).
    static std::optional<Decimal> parse(std::string_view text);

    Int128 coefficient() const { return m_coefficient; }
    int scale() const { return m_scale; }
    bool negative() const { return m_coefficient < 0; }

    std::optional<Decimal> plus(const Decimal& other) const;
    std::optional<Decimal> minus(const Decimal& other) const;
    std::optional<Decimal> times(const Decimal& other) const;
    // Whether |this − other| ≤ limit (false where the difference does not even fit).
    bool within(const Decimal& other, const Decimal& limit) const;
    // |this − other| as toString() writes it; "" where it does not fit.
    std::string distanceText(const Decimal& other) const;
    Decimal abs() const { return Decimal(m_coefficient < 0 ? -m_coefficient : m_coefficient, m_scale); }

    // Exact for every pair, even where one cannot be brought to the other's scale.
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

    // Plain decimal text without trailing zeros after the point: "2746.7629", "-0.5", "12".
    std::string toString() const;

private:
    Decimal(Int128 coefficient, int scale) : m_coefficient(coefficient), m_scale(scale) {}
    // The same value at a larger scale; nullopt when it does not fit.
    std::optional<Int128> coefficientAt(int scale) const;

    Int128 m_coefficient = 0;
    int m_scale = 0;
};

// A running total of many values; once a step overflows, the total is lost for good.
class DecimalSum {
public:
    void add(const Decimal& value) {
        if (!m_total) return;
        m_total = m_total->plus(value);
    }
    // nullopt after an overflow.
    const std::optional<Decimal>& total() const { return m_total; }

private:
    std::optional<Decimal> m_total = Decimal();
};

} // namespace qhkj::review
