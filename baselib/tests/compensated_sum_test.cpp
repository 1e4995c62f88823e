/*
 * Tests AddCompensated in two ways: seeded random sequences are compared with exactly rounded sums
 * from python3, and a three-term case shows a small term surviving cancellation. Numbers travel to
 * python3 through a temporary file and come back through a pipe, one line per sequence, so results
 * match sequences by position. The plain sum is kept alongside to show that the inputs really need
 * compensation.
 */
#include "baselib/statistics.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
// The exactly rounded sums of the sequences, computed by python3's math.fsum
// from the numbers written in hexadecimal, so that nothing is lost between.
std::vector<double> ReferenceSums(const std::vector<std::vector<double>>& sequences)
{
    TempFolder folder;
    const std::string numbers = (folder.path / "numbers").string();
    {
        // The inner scope closes and flushes the file before python3 opens it.
        std::ofstream out(numbers);
        char text[64];
        for (const auto& s : sequences)
        {
            for (double x : s)
            {
                // %a writes the exact binary value in hexadecimal, which float.fromhex reads back
                // without rounding.
                std::snprintf(text, sizeof text, "%a ", x);
                out << text;
            }
            out << '\n';
        }
    }
    const std::string command =
        "python3 -c 'import math,sys\n"
        "for line in open(sys.argv[1]):\n"
        "    print(math.fsum(float.fromhex(t) for t in line.split()).hex())' " +
        numbers;
    std::vector<double> sums;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result makes the caller's size check fail, so a missing pipe is reported there.
    if (!pipe)
        return sums;
    char line[128];
    while (std::fgets(line, sizeof line, pipe))
        sums.push_back(std::strtod(line, nullptr));
    pclose(pipe);
    return sums;
}
} // namespace

TEST(AddCompensated, StaysWithinTheErrorBoundOfTheExactSum)
{
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<int> count(1, 100);
    // Exponents from -8 to 16 with mixed signs make small terms meet large ones, where plain
    // addition loses digits.
    std::uniform_real_distribution<double> exponent(-8, 16);
    std::bernoulli_distribution negative(0.5);
    std::vector<std::vector<double>> sequences(400);
    for (auto& s : sequences)
    {
        s.resize(count(random));
        for (double& x : s)
            x = (negative(random) ? -1 : 1) * std::pow(10.0, exponent(random));
    }
    const std::vector<double> exact = ReferenceSums(sequences);
    ASSERT_EQ(exact.size(), sequences.size()) << "python3 gave no reference sums";

    // 2^-53 is half the spacing of doubles just above 1, the largest relative error of one
    // rounding to nearest.
    const double eps = std::ldexp(1.0, -53);
    size_t plainBreaks = 0;
    for (size_t i = 0; i < sequences.size(); ++i)
    {
        const auto& s = sequences[i];
        const double n = static_cast<double>(s.size());
        double sum = 0, correction = 0, total = 0, plain = 0, magnitude = 0;
        for (double x : s)
        {
            total = AddCompensated(sum, correction, x);
            plain += x;
            magnitude += std::fabs(x);
        }
        // The first term allows for rounding the final result; the second, of order eps squared,
        // grows with the length and the sum of magnitudes, so heavy cancellation is allowed for.
        const double bound = 2 * eps * std::fabs(exact[i]) + n * n * eps * eps * magnitude;
        EXPECT_LE(std::fabs(total - exact[i]), bound) << "sequence " << i;
        EXPECT_EQ(total, sum + correction);
        if (std::fabs(plain - exact[i]) > bound)
            ++plainBreaks;
    }
    // The bound is tight enough to tell the compensated sum from the plain one.
    EXPECT_GT(plainBreaks, sequences.size() / 4);
}

TEST(AddCompensated, KeepsTheSmallTermBetweenTwoLargeOnes)
{
    double sum = 0, correction = 0, total = 0, plain = 0;
    // 1e16 + 1 rounds back to 1e16, so the plain sum ends at 0, while correction holds the lost 1
    // and the total ends at 0 + 1.
    for (double x : {1e16, 1.0, -1e16})
    {
        total = AddCompensated(sum, correction, x);
        plain += x;
    }
    EXPECT_EQ(total, 1.0);
    EXPECT_EQ(plain, 0.0);
}
