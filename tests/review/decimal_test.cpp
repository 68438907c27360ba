/*
 * Checks the exact decimal arithmetic that amounts are compared with. Text is first accepted or
 * refused by its shape, then parsed into a value that remembers how many decimals were written.
 * Addition, subtraction, multiplication and the running sum must be exact, and a result too large
 * to hold comes back empty instead of rounded. The tests therefore probe both the edges of
 * tolerances and the edges of the range.
 */
#include "review/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace qhkj::review {
namespace {

// ADD_FAILURE records the failure without leaving the function, which a helper that returns a
// value needs. The test then goes on with a default Decimal.
Decimal number(const char* text) {
    const auto value = Decimal::parse(text);
    if (!value) ADD_FAILURE() << "not a number: " << text;
    return value.value_or(Decimal());
}

TEST(NumberShape, AcceptsOnlyPlainDecimals) {
    struct Case {
        const char* text;
        bool number;
        // Compared only where the text is a number; the 0 beside refused texts is never looked at.
        int decimals;
    };
    const Case cases[] = {
        {"0", true, 0},      {"12", true, 0},   {"-12", true, 0},   {"1669.200", true, 3}, {"007.50", true, 2},
        {"-0.005", true, 3}, {"1e3", false, 0}, {" 12", false, 0},  {"12 ", false, 0},     {"+12", false, 0},
        {"1,000", false, 0}, {"1.", false, 0},  {".5", false, 0},   {"-", false, 0},       {"", false, 0},
        {"1.2.3", false, 0}, {"--1", false, 0}, {"１２", false, 0}, {"0x1F", false, 0},    {"1_000", false, 0},
    };
    for (const Case& c : cases) {
        const NumberShape shape = numberShape(c.text);
        EXPECT_EQ(shape.number, c.number) << '"' << c.text << '"';
        if (c.number) {
            EXPECT_EQ(shape.decimals, c.decimals) << c.text;
        }
        // Parsing must accept the same texts as the shape test. That holds for short texts like
        // these; parse also refuses by size, as RefusesWhatDoesNotFit shows.
        EXPECT_EQ(Decimal::parse(c.text).has_value(), c.number) << '"' << c.text << '"';
    }
}

// The shown text drops superfluous zeros while the scale keeps them: "1669.200" shows as "1669.2"
// but has scale 3. A negative zero loses its sign.
TEST(Decimal, KeepsTheValueAsWritten) {
    struct Case {
        const char* text;
        const char* shown;
        int scale;
    };
    const Case cases[] = {
        {"1669.200", "1669.2", 3},
        {"-0.50", "-0.5", 2},
        {"007", "7", 0},
        {"-0", "0", 0},
        {"0.000", "0", 3},
        {"0.005", "0.005", 3},
        {"1234567890.12", "1234567890.12", 2},
    };
    for (const Case& c : cases) {
        const Decimal value = number(c.text);
        EXPECT_EQ(value.toString(), c.shown) << c.text;
        EXPECT_EQ(value.scale(), c.scale) << c.text;
    }
}

TEST(Decimal, ComparesExactlyAcrossScales) {
    EXPECT_EQ(number("1669.200"), number("1669.2"));
    EXPECT_EQ(number("-0"), number("0.000"));
    EXPECT_LT(number("-2.5"), number("-2.4999"));
    EXPECT_LT(number("-100"), number("0.001"));
    // The two differ only in the seventeenth decimal; as doubles they would be the same number.
    EXPECT_GT(number("0.30000000000000001"), number("0.3"));
    // Where one side does not fit at the other's scale, its magnitude decides.
    EXPECT_GT(number("999999999999999999999999999999999999"), number("0.000000000000000000000000000001"));
    // With negative values the order turns round: the larger magnitude is the smaller number.
    EXPECT_LT(number("-999999999999999999999999999999999999"), number("-0.000000000000000000000000000001"));
}

TEST(Decimal, AddsWhatBinaryFloatingPointMisses) {
    // In binary doubles this sum is 0.30000000000000004, not 0.3.
    const auto sum = number("0.1").plus(number("0.2"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, number("0.3"));
    EXPECT_EQ(sum->toString(), "0.3");
    const auto negative = number("-12.75").plus(number("2.5"));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->toString(), "-10.25");
    const auto difference = number("1.005").minus(number("2"));
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->toString(), "-0.995");
}

// In cents the sum is about 3.0 × 10^18, far above 2^53, up to which a double holds whole numbers
// exactly. Three million times 0.01 short of 10^10 leaves 3 × 10^16 − 30000.
TEST(Decimal, SumsMillionsOfThirteenCharacterAmounts) {
    DecimalSum sum;
    const Decimal amount = number("9999999999.99"); // 13 characters, the widest 合价
    for (int i = 0; i < 3'000'000; ++i)
        sum.add(amount);
    ASSERT_TRUE(sum.total());
    EXPECT_EQ(sum.total()->toString(), "29999999999970000");
    // The large amounts cancel, so any rounding on the way would show in the 0.001 that remains.
    DecimalSum mixed;
    mixed.add(number("-9999999999.99"));
    mixed.add(number("0.001"));
    mixed.add(number("9999999999.99"));
    EXPECT_EQ(mixed.total()->toString(), "0.001");
}

TEST(Decimal, MultipliesExactly) {
    const auto product = number("99999999.999").times(number("999999999.9999")); // 12 × 13 characters
    ASSERT_TRUE(product);
    // (10^8 − 0.001) × (10^9 − 0.0001) = 10^17 − 10^4 − 10^6 + 10^-7. The last digit needs all 3 +
    // 4 decimals.
    EXPECT_EQ(product->toString(), "99999999998990000.0000001");
    EXPECT_EQ(number("-2.500").times(number("4.0000"))->toString(), "-10");
}

TEST(Decimal, ToleranceHoldsAtItsEdge) {
    const Decimal cent = number("0.01");
    // 1.000 × 0.0050 = 0.005, written either way it rounds.
    const Decimal halfCent = *number("1.000").times(number("0.0050"));
    EXPECT_TRUE(number("0.01").within(halfCent, cent));
    EXPECT_TRUE(number("0.00").within(halfCent, cent));
    // 0.015 − 0.005 is exactly the tolerance and still counts as within; 0.0151 gives 0.0101 and
    // does not.
    EXPECT_TRUE(number("0.015").within(halfCent, cent));
    EXPECT_FALSE(number("0.0151").within(halfCent, cent));
    EXPECT_FALSE(number("-0.0051").within(halfCent, cent));
    EXPECT_TRUE(number("1001").within(number("1000.00"), number("1")));
    EXPECT_FALSE(number("1001.001").within(number("1000.00"), number("1")));
    EXPECT_EQ(number("0.3").distanceText(number("0.1")), "0.2");
    // The distance has no sign and spans zero: from −0.1 to 0.1 is 0.2.
    EXPECT_EQ(number("-0.1").distanceText(number("0.1")), "0.2");
}

TEST(Decimal, RefusesWhatDoesNotFit) {
    EXPECT_TRUE(Decimal::parse(std::string(36, '9')));
    EXPECT_FALSE(Decimal::parse(std::string(37, '9')));
    EXPECT_TRUE(Decimal::parse("0000000000000000000000000000000000000001")) << "leading zeros are no digits";
    const Decimal wide = number("999999999999999999999999999999999999");
    EXPECT_FALSE(wide.times(wide));
    // Thirty-six digits before the point and thirty after it would need 66 in all.
    EXPECT_FALSE(wide.plus(number("0.000000000000000000000000000001")));
    // A difference that cannot be computed counts as outside the tolerance, and distanceText
    // answers with empty text.
    EXPECT_FALSE(wide.within(number("0.000000000000000000000000000001"), number("1")));
    EXPECT_EQ(wide.distanceText(number("0.000000000000000000000000000001")), "");
    DecimalSum sum;
    const Decimal wider = *wide.times(number("100")); // still fits: about 10^38
    sum.add(wider);
    ASSERT_TRUE(sum.total());
    sum.add(wider);
    EXPECT_FALSE(sum.total());
    // Brings the true sum back to about 10^38, which would fit again; the total must stay empty
    // all the same.
    sum.add(*number("0").minus(wider));
    EXPECT_FALSE(sum.total()) << "a lost total stays lost";
}

} // namespace
} // namespace qhkj::review
