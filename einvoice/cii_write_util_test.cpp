// The CII writer's number forms against the forms of FormatFloat and
// FloatToStr they stand in for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "einvoice/cii_write_util.h"
#include "platform/sysutils/format.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"

namespace {

// Both decimal counts of the writer, each value also negated.
void expect_as_picture(double value) {
  for (int decimals : {2, 4})
    for (double v : {value, -value}) {
      const std::u16string picture = decimals == 4 ? u"0.0000" : u"0.00";
      EXPECT_EQ(vx::cii::fixed_number(v, decimals), FormatFloat(picture, v, TFormatSettings::Invariant()))
          << "value " << v << " with " << decimals << " decimals";
    }
}

TEST(CiiWriteUtil, FixedNumbersMatchThePictureForm) {
  const double max = std::numeric_limits<double>::max();
  const double cases[] = {0.0,     0.005,  0.015, 0.00005, 0.00015, 0.004999999, 1.005,   2.675,   37.5,
                          12.5,    119,    7.13,  0.5,     0.49999, 99.995,      9999.99995, 1e-320, 5e-5,
                          1e14,    1e15,   2.5e14 + 0.5, 281474976710655.5, 281474976710656.5, 1e18, 1e300,
                          max,     std::numeric_limits<double>::infinity(), std::nan("")};
  for (double value : cases) expect_as_picture(value);
  // Values at and around the halves of the last written place, where the
  // rounding decides.
  std::mt19937_64 random(58);
  std::uniform_int_distribution<int64_t> halves(0, 2'000'000'000);
  for (int i = 0; i < 3000; ++i) {
    const double half = (2.0 * static_cast<double>(halves(random)) + 1) / (i % 2 ? 200.0 : 20000.0);
    expect_as_picture(half);
    expect_as_picture(std::nextafter(half, 0.0));
    expect_as_picture(std::nextafter(half, max));
  }
}

// The seven decimals of the FatturaPA unit prices, from the magnitudes
// where the exact rounding gives way to the picture (tiny ones, and 2^38
// up) to the halves of the last place.
TEST(CiiWriteUtil, SevenDecimalsMatchThePictureForm) {
  const auto expect = [](double value) {
    for (double v : {value, -value})
      EXPECT_EQ(vx::cii::fixed_number(v, 7), FormatFloat(u"0.0000000", v, TFormatSettings::Invariant()))
          << "value " << v;
  };
  const double cases[] = {0.0,    9.95,   0.00000005, 0.00000015, 3.5e-7,         1.23456785,     0.12345675,
                          1e-9,   1e-320, 5e-324,     std::ldexp(1.0, -21), std::ldexp(1.0, 38) - 0.5,
                          std::ldexp(1.0, 38) + 0.5,  1e15,           std::nan("")};
  for (double value : cases) expect(value);
  std::mt19937_64 random(59);
  std::uniform_int_distribution<int64_t> halves(0, 2'000'000'000);
  for (int i = 0; i < 3000; ++i) {
    const double half = (2.0 * static_cast<double>(halves(random)) + 1) / (i % 2 ? 2e7 : 2e11);
    for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) expect(v);
  }
}

// Outside the magnitudes from 0.00001 up to 0.0001, which the writer keeps
// in fixed notation, the general form is FloatToStr's.
TEST(CiiWriteUtil, GeneralNumbersMatchFloatToStr) {
  std::vector<double> values = {0.0,  1,    19,    7.6,     0.5,    0.0001, 0.00011, 12.5,  9.95,   0.1 + 0.2,
                                1e-7, 1e14, 1e15,  123456789012345.0, 99999999999999.99, 1.0 / 3, 2.0 / 3,
                                5e-324, 1.7976931348623157e308, 0.30000000000000004, 19.0133333333333,
                                std::numeric_limits<double>::infinity(), std::nan("")};
  std::mt19937_64 random(58);
  std::uniform_int_distribution<int64_t> digits(1, 999'999'999'999'999);
  std::uniform_int_distribution<int> places(0, 6);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 3000; ++i) {
    values.push_back(static_cast<double>(digits(random) % (i % 2 ? 1'000'000 : 999'999'999'999'999)) /
                     std::pow(10.0, places(random)));
    values.push_back(any(random));
  }
  for (double value : values)
    for (double v : {value, -value})
      EXPECT_EQ(vx::cii::general_number(v), FloatToStr(v, TFormatSettings::Invariant())) << "value " << v;
}

}  // namespace
