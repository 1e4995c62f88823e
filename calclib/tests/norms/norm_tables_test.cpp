// Every row of the compiled norm tables against the same tables typed in
// here as text, one line per row or per block of rows that share their
// bands, in the notation of the printed norms: [a, b] closed, (a, b] open
// below, MAX for an unbounded end, a–b or [a, b] for a speed band, "none" for
// the empty band, "—" for a degree without a row.
#include "calclib/norms/norm_rows.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// row | top band | freight band | degree | pit | twist | level
const char* const GEOMETRY_GENERAL_TEXT = R"rows(
1 | [201, 250] | none | 1 | [8, 8] | [7, 8] | [6, 7]
2 | [201, 250] | none | 2 | (8, 13] | (8, 12] | (7, 13]
3 | [201, 250] | none | 3 | (13, 18] | (12, 14] | (13, 16]
4 | [201, 250] | none | 4 | (18, MAX] | (14, MAX] | (16, MAX]
5 | [161, 200] | none | 1 | [9, 10] | [7, 9] | [8, 9]
6 | [161, 200] | none | 2 | (10, 14] | (9, 12] | (9, 16]
7 | [161, 200] | none | 3 | (14, 18] | (12, 15] | (16, 18]
8 | [161, 200] | none | 4 | (18, MAX] | (15, MAX] | (18, MAX]
9 | [141, 160] | none | 1 | [10, 11] | [7, 9] | [8, 9]
10 | [141, 160] | none | 2 | (11, 15] | (9, 12] | (9, 16]
11 | [141, 160] | none | 3 | (15, 18] | (12, 16] | (16, 18]
12 | [141, 160] | none | 4 | (18, MAX] | (16, MAX] | (18, MAX]
13 | [121, 140] | none | 1 | [10, 11] | [7, 9] | [8, 10]
14 | [121, 140] | none | 2 | (11, 15] | (9, 12] | (10, 16]
15 | [121, 140] | none | 3 | (15, 20] | (12, 16] | (16, 20]
16 | [121, 140] | none | 4 | (20, MAX] | (16, MAX] | (20, MAX]
17 | [61, 120] | [61, 90] | 1 | [10, 12] | [9, 10] | [9, 12]
18 | [61, 120] | [61, 90] | 2 | (12, 20] | (10, 16] | (12, 20]
19 | [61, 120] | [61, 90] | 3 | (20, 25] | (16, 20] | (20, 25]
20 | [61, 120] | [61, 90] | 4 | (25, MAX] | (20, MAX] | (25, MAX]
21 | [41, 60] | none | 1 | [11, 14] | [11, 14] | [11, 14]
22 | [41, 60] | none | 2 | (14, 25] | (14, 20] | (14, 25]
23 | [41, 60] | none | 3 | (25, 30] | (20, 25] | (25, 30]
24 | [41, 60] | none | 4 | (30, MAX] | (25, MAX] | (30, MAX]
25 | [16, 40] | none | 1 | [13, 16] | [13, 16] | [13, 16]
26 | [16, 40] | none | 2 | (16, 30] | (16, 25] | (16, 30]
27 | [16, 40] | none | 3 | (30, 35] | (25, 30] | (30, 35]
28 | [16, 40] | none | 4 | (35, MAX] | (30, MAX] | (35, MAX]
29 | [0, 15] | none | 0 | (18, 35] | (0, 0) | (0, 0)
30 | [0, 15] | none | 3 | (35, 45] | (35, 50] | (35, 50]
31 | [0, 15] | none | 4 | (45, MAX] | (50, MAX] | (50, MAX]
)rows";

// Same columns as the general table above. Each of the five speed bands has degrees 2 to 4, and
// every band has a freight band too.
const char* const GEOMETRY_617_TEXT = R"rows(
1 | [121, 140] | [81, 90] | 2 | (10, 15] | (8, 12] | (6, 16]
2 | [121, 140] | [81, 90] | 3 | (15, 20] | (12, 16] | (16, 20]
3 | [121, 140] | [81, 90] | 4 | (20, MAX] | (16, MAX] | (20, MAX]
4 | [61, 120] | [61, 80] | 2 | (10, 20] | (10, 16] | (8, 20]
5 | [61, 120] | [61, 80] | 3 | (20, 25] | (16, 20] | (20, 25]
6 | [61, 120] | [61, 80] | 4 | (25, MAX] | (20, MAX] | (25, MAX]
7 | [41, 60] | [41, 60] | 2 | (12, 25] | (12, 20] | (10, 25]
8 | [41, 60] | [41, 60] | 3 | (25, 30] | (20, 25] | (25, 30]
9 | [41, 60] | [41, 60] | 4 | (30, MAX] | (25, MAX] | (30, MAX]
10 | [16, 40] | [16, 40] | 2 | (15, 30] | (14, 25] | (12, 30]
11 | [16, 40] | [16, 40] | 3 | (30, 35] | (25, 30] | (30, 35]
12 | [16, 40] | [16, 40] | 4 | (35, MAX] | (30, MAX] | (35, MAX]
13 | [0, 15] | [0, 15] | 2 | (18, 35] | (16, 30] | (15, 35]
14 | [0, 15] | [0, 15] | 3 | (35, 45] | (30, 50] | (35, 50]
15 | [0, 15] | [0, 15] | 4 | (45, MAX] | (50, MAX] | (50, MAX]
)rows";

// row | top band | freight band | degree | pit
const char* const JOINT_PIT_TEXT = R"rows(
1 | [121, 140] | [81, 90] | 3 | [11, 15]
2 | [121, 140] | [81, 90] | 4 | (15, MAX]
3 | [61, 120] | [61, 80] | 3 | [11, 20]
4 | [61, 120] | [61, 80] | 4 | (20, MAX]
5 | [41, 60] | [41, 60] | 3 | [13, 25]
6 | [41, 60] | [41, 60] | 4 | (25, MAX]
7 | [16, 40] | [16, 40] | 3 | [16, 30]
8 | [16, 40] | [16, 40] | 4 | (30, MAX]
9 | [0, 15] | [0, 15] | 3 | [19, 35]
10 | [0, 15] | [0, 15] | 4 | (35, MAX]
)rows";

// row | category | radius | norm | close to unsafe | horizontal | rate of change
const char* const ANP_TEXT = R"rows(
1 | 0 "пасс" | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
2 | 1 "груз" | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
3 | 2 "прж" | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
4 | 3 "ср взв" | [0, MAX] | 0.3 | 0.3 | 0.5 | 0.6
5 | 4 "сапсан" | [0, 1600) | 0.7 | 0.67 | 0.9 | 0.6
6 | 4 "сапсан" | [1600, 3000) | 0.8 | 0.77 | 1.0 | 0.6
7 | 4 "сапсан" | [3000, MAX) | 0.9 | 0.87 | 1.1 | 0.6
8 | 5 "стриж" | [0, MAX] | 1.2 | 1.1 | 1.4 | 0.6
9 | 6 "ласточка" | (0, 400] | 0.7 | 0.67 | 0.9 | 0.6
10 | 6 "ласточка" | (400, MAX] | 0.9 | 0.87 | 1.1 | 0.6
11 | 7 "аллегро" | [0, MAX] | 1.0 | 0.95 | 1.2 | 0.6
12 | 8 "аллегро с нк" | [0, MAX] | 1.5 | 1.4 | 1.7 | 0.9
13 | 9 "н.эксп." | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
14 | 10 "тальго" | [0, MAX] | 1.0 | 0.95 | 1.2 | 0.6
15 | 11 "груз. до 120" | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
16 | 12 "груз. до 140" | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
17 | 13 "эксперимент" | [0, MAX] | 0.7 | 0.65 | 0.9 | 0.6
)rows";

// gauge | top band | freight band | degree 1 | 2 | 3 | 4 (one row per filled degree)
const char* const NARROW_GENERAL_TEXT = R"rows(
1520 | 201–250 | none | (3, 3] | (3, 5] | (5, 6] | (6, MAX]
1520 | 161–200 | none | (3, 4] | (4, 6] | (6, 8] | (8, MAX]
1520 | 141–160 | none | (4, 5] | (5, 7] | (7, 8] | (8, MAX]
1520 | 0–140 | 0–90 | [4, 6] | (6, 7] | (7, 8] | (8, MAX]
1524 | 121–140 | none | [4, 8] | (8, 10] | (10, 12] | (12, MAX]
1524 | 61–120 | 61–90 | [4, 10] | (10, 11] | (11, 12] | (12, MAX]
1524 | 0–60 | 0–60 | [4, 10] | (10, 11] | (11, 12] | (12, MAX]
1530 | 101–120 | 81–90 | [4, 10] | (10, 15] | (14, 15] | (15, MAX]
1530 | 61–100 | 61–80 | [4, 10] | (10, 14] | (14, 15] | (15, MAX]
1530 | 26–60 | 26–60 | [4, 10] | (10, 14] | (14, 15] | (15, MAX]
1530 | 0–25 | 0–25 | [4, 12] | (12, 16] | (16, 18] | (18, MAX]
1535 | 121–140 | 81–90 | [4, 8] | (8, 12] | (12, 15] | (15, MAX]
1535 | 101–120 | 81–90 | [4, 12] | (12, 16] | (16, 18] | (18, MAX]
1535 | 61–100 | 61–80 | [4, 12] | (12, 16] | (16, 18] | (18, MAX]
1535 | 26–60 | 26–60 | [4, 14] | (14, 16] | (16, 18] | (18, MAX]
1535 | 0–25 | 0–25 | [4, 14] | (14, 16] | (16, 23] | (23, MAX]
1540 | 121–140 | 81–90 | [4, 16] | (16, 18] | (18, 20] | (20, MAX]
1540 | 101–120 | 81–90 | [4, 16] | (16, 18] | (18, 20] | (20, MAX]
1540 | 61–100 | 61–80 | [4, 16] | (16, 18] | (18, 20] | (20, MAX]
1540 | 26–60 | 26–60 | [4, 16] | (16, 18] | (18, 20] | (20, MAX]
1540 | 0–25 | 0–25 | [4, 16] | (16, 20] | (20, 28] | (28, MAX]
)rows";

// gauge | top band | freight band | degree 2 | 3 | 4
const char* const NARROW_617_TEXT = R"rows(
1520 | 0–140 | 0–90 | (4, 6] | (6, 8] | (8, MAX]
1524 | 0–140 | 0–90 | (4, 10] | (10, 12] | (12, MAX]
1530 | 101–140 | 81–90 | (4, 10] | (10, 12] | (12, MAX]
1530 | 61–100 | 61–80 | (4, 10] | (10, 15] | (15, MAX]
1530 | 26–60 | 26–60 | (4, 10] | (10, 15] | (15, MAX]
1530 | 0–25 | 0–25 | (4, 10] | (10, 15] | (15, MAX]
1535 | 101–140 | 81–90 | (4, 12] | (12, 15] | (15, MAX]
1535 | 61–100 | 61–80 | (4, 12] | (12, 18] | (18, MAX]
1535 | 26–60 | 26–60 | (4, 12] | (12, 18] | (18, MAX]
1535 | 0–25 | 0–25 | (4, 12] | (12, 18] | (18, MAX]
1540 | 61–100 | 61–80 | (4, 15] | (15, 20] | (20, MAX]
1540 | 26–60 | 26–60 | (4, 15] | (15, 20] | (20, MAX]
1540 | 0–25 | 0–25 | (4, 15] | (15, 20] | (20, MAX]
)rows";

// gauge | radius | top band | freight band | degree 1 | 2 | 3 | 4 ("—": no row)
const char* const WIDEN_GENERAL_TEXT = R"rows(
1520 | any | 201–250 | none | (5, 6] | (6, 10] | (10, 14] | (14, MAX]
1520 | [3000, MAX] | 161–200 | none | (6, 7] | (7, 12] | (12, 14] | (14, MAX]
1520 | [0, 3000) | 161–200 | none | (8, 9] | (9, 14] | (14, 16] | (16, MAX]
1520 | [3000, MAX] | 141–160 | none | (7, 8] | (8, 13] | (13, 16] | (16, MAX]
1520 | [0, 3000) | 141–160 | none | (8, 10] | (10, 16] | (16, 18] | (18, MAX]
1520 | any | 121–140 | none | (9, 14] | (14, 16] | (16, 20] | (20, MAX]
1524 | any | 121–140 | none | (9, 10] | (10, 14] | (14, 16] | (16, MAX]
1530 | any | 121–140 | none | (9, 10] | (10, 11] | (11, 12] | (12, MAX]
1535 | any | 101–120 | 81–90 | (5, 9] | (9, 10] | (10, 11] | (11, MAX]
1520 | any | 101–120 | 81–90 | (9, 16] | (16, 18] | (18, 22] | (22, MAX]
1524 | any | 101–120 | 81–90 | (9, 12] | (12, 14] | (14, 18] | (18, MAX]
1530 | any | 101–120 | 81–90 | (9, 12] | (12, 14] | (14, 16] | (16, MAX]
1520 | any | 61–100 | 61–80 | (9, 18] | (18, 20] | (20, 24] | (24, MAX]
1524 | any | 61–100 | 61–80 | (9, 14] | (14, 16] | (16, 20] | (20, MAX]
1530 | any | 61–100 | 61–80 | (9, 12] | (12, 14] | (14, 16] | (16, MAX]
1535 | any | 61–100 | 61–80 | (5, 9] | (9, 10] | (10, 11] | (11, MAX]
1520 | any | 26–60 | 26–60 | (9, 18] | (18, 22] | (22, 26] | (26, MAX]
1524 | any | 26–60 | 26–60 | (9, 14] | (14, 16] | (16, 22] | (22, MAX]
1530 | any | 26–60 | 26–60 | (9, 14] | (14, 16] | — | (16, MAX]
1535 | any | 26–60 | 26–60 | (5, 10] | (10, 11] | (11, 13] | (13, MAX]
1540 | any | 26–60 | 26–60 | (5, 7] | (7, 8] | — | (8, MAX]
1520 | any | 0–25 | 0–25 | (9, 18] | (18, 26] | (26, 28] | (28, MAX]
1524 | any | 0–25 | 0–25 | (9, 14] | (14, 22] | (22, 24] | (24, MAX]
1530 | any | 0–25 | 0–25 | (9, 14] | (14, 16] | (16, 18] | (18, MAX]
1535 | any | 0–25 | 0–25 | (5, 10] | (10, 11] | (11, 13] | (13, MAX]
1540 | any | 0–25 | 0–25 | (5, 7] | (7, 8] | — | (8, MAX]
)rows";

// gauge | top band | freight band | degree 2 | 3 | 4 (radius any)
const char* const WIDEN_617_TEXT = R"rows(
1520 | 101–140 | 81–90 | (8, 14] | (14, 16] | (16, MAX]
1524 | 101–140 | 81–90 | (8, 14] | (14, 16] | (16, MAX]
1530 | 101–140 | 81–90 | (8, 14] | (14, 16] | (16, MAX]
1535 | 101–140 | 81–90 | (6, 9] | (9, 11] | (11, MAX]
1540 | 101–140 | 81–90 | — | — | (6, MAX]
1520 | 61–100 | 61–80 | (8, 18] | (18, 22] | (22, MAX]
1524 | 61–100 | 61–80 | (8, 16] | (16, 20] | (20, MAX]
1530 | 61–100 | 61–80 | (8, 14] | (14, 16] | (16, MAX]
1535 | 61–100 | 61–80 | (6, 9] | (9, 11] | (11, MAX]
1540 | 61–100 | 61–80 | (6, 8] | — | (8, MAX]
1520 | 26–60 | 26–60 | (8, 20] | (20, 26] | (26, MAX]
1524 | 26–60 | 26–60 | (8, 16] | (16, 22] | (22, MAX]
1530 | 26–60 | 26–60 | (8, 14] | (14, 16] | (16, MAX]
1535 | 26–60 | 26–60 | (8, 11] | (11, 13] | (13, MAX]
1540 | 26–60 | 26–60 | (6, 8] | — | (8, MAX]
1520 | 0–25 | 0–25 | (10, 26] | (26, 28] | (28, MAX]
1524 | 0–25 | 0–25 | (10, 22] | (22, 24] | (24, MAX]
1530 | 0–25 | 0–25 | (10, 16] | (16, 18] | (18, MAX]
1535 | 0–25 | 0–25 | (10, 11] | (11, 13] | (13, MAX]
1540 | 0–25 | 0–25 | — | — | (8, MAX]
)rows";

// length | top band | degree 1 | 2 | 3 | 4 (no freight band)
const char* const RICH_GENERAL_TEXT = R"rows(
(0, 20] | 201–250 | [9, 10] | (10, 14] | (14, 18] | (18, MAX]
(20, 40] | 201–250 | [11, 12] | (12, 18] | (18, 24] | (24, MAX]
(40, 60] | 201–250 | [12, 15] | (15, 19] | (19, 27] | (27, MAX]
(0, 20] | 161–200 | [9, 10] | (10, 15] | (15, 20] | (20, MAX]
(20, 40] | 161–200 | [12, 15] | (15, 20] | (20, 27] | (27, MAX]
(40, 60] | 161–200 | [15, 20] | (20, 23] | (23, 30] | (30, MAX]
(0, 20] | 141–160 | [9, 10] | (10, 15] | (15, 22] | (22, MAX]
(20, 40] | 141–160 | [12, 15] | (15, 23] | (23, 30] | (30, MAX]
(40, 60] | 141–160 | [15, 20] | (20, 25] | (25, 35] | (35, MAX]
(0, 20] | 121–140 | [10, 12] | (12, 15] | (15, 25] | (25, MAX]
(20, 40] | 121–140 | [16, 20] | (20, 25] | (25, 35] | (35, MAX]
(0, 20] | 61–120 | [10, 15] | (15, 25] | (25, 35] | (35, MAX]
(20, 40] | 61–120 | [16, 20] | (20, 35] | (35, 40] | (40, MAX]
(0, 20] | 41–60 | [18, 20] | (20, 35] | (35, 40] | (40, MAX]
(20, 40] | 41–60 | [25, 30] | (30, 40] | (40, 50] | (50, MAX]
(0, 20] | 16–40 | [18, 20] | (20, 40] | (40, 50] | (50, MAX]
(20, 40] | 16–40 | [25, 30] | (30, 50] | (50, 65] | (65, MAX]
(0, 20] | 0–15 | — | — | (50, 65] | (65, MAX]
(20, 40] | 0–15 | — | — | (65, 90] | (90, MAX]
)rows";

// length | top band | freight band | degree 2 | 3 | 4
const char* const RICH_617_TEXT = R"rows(
(0, 20] | 121–140 | 81–90 | (10, 15] | (15, 25] | (25, MAX]
(20, 40] | 121–140 | 81–90 | (15, 25] | (25, 35] | (35, MAX]
(0, 20] | 61–120 | 61–80 | (10, 25] | (25, 35] | (35, MAX]
(20, 40] | 61–120 | 61–80 | (15, 35] | (35, 40] | (40, MAX]
(0, 20] | 41–60 | 41–60 | (15, 35] | (35, 40] | (40, MAX]
(20, 40] | 41–60 | 41–60 | (25, 40] | (40, 50] | (50, MAX]
(20, 40] | 16–40 | 16–40 | (30, 50] | (50, 65] | (65, MAX]
(0, 20] | 16–40 | 16–40 | (20, 40] | (40, 50] | (50, MAX]
(0, 20] | 0–15 | 0–15 | (25, 50] | (50, 65] | (65, MAX]
(20, 40] | 0–15 | 0–15 | (35, 65] | (65, 90] | (90, MAX]
)rows";

// top band | norm
const char* const OTVOD_GENERAL_TEXT = R"rows(
141–250 | [2, MAX]
121–140 | [2.5, MAX]
101–120 | [3, MAX]
81–100 | [3.5, MAX]
61–80 | [4, MAX]
26–60 | [4.5, MAX]
1–25 | [5, MAX]
)rows";

// One line shorter than the general table: speeds from 141 to 250 share the 2.5 of the 121-140
// band instead of having 2.
const char* const OTVOD_617_TEXT = R"rows(
121–250 | [2.5, MAX]
101–120 | [3, MAX]
81–100 | [3.5, MAX]
61–80 | [4, MAX]
26–60 | [4.5, MAX]
1–25 | [5, MAX]
)rows";

// There is one such table for both instructions. Its lowest band starts at 0, where the taper
// tables start at 1.
const char* const PASSPORT_LEVEL_TEXT = R"rows(
141–250 | (10, MAX]
101–140 | (15, MAX]
61–100 | (20, MAX]
0–60 | (25, MAX]
)rows";

// row | radius | top band | freight band | wear norm
const char* const WEAR_TEXT = R"rows(
1 | (0, 350] | 201–250 | none | 4
2 | (0, 350] | 141–200 | none | 6
3 | (0, 350] | 101–140 | none | 15
4 | (0, 350] | 61–100 | 61–80 | 18
5 | (0, 350] | 51–60 | 51–60 | 20
6 | (0, 350] | 0–50 | 0–50 | MAX
7 | (350, MAX] | 201–250 | none | 4
8 | (350, MAX] | 141–200 | none | 6
9 | (350, MAX] | 101–140 | none | 15
10 | (350, MAX] | 81–100 | 61–80 | 18
11 | (350, MAX] | 51–80 | 51–60 | 20
12 | (350, MAX] | 0–50 | 0–50 | MAX
)rows";

// row | category 12 | category 11 | other | passenger-type | tap norm
const char* const TAP_TEXT = R"rows(
1 | 140 | 120 | 90 | 250 | 0.7
2 | 140 | 120 | 90 | 220 | 0.8
3 | 140 | 120 | 90 | 200 | 0.9
4 | 140 | 120 | 90 | 180 | 1.0
5 | 140 | 120 | 90 | 160 | 1.1
6 | 140 | 120 | 90 | 140 | 1.2
7 | 90 | 90 | 90 | 120 | 1.4
8 | 90 | 90 | 90 | 110 | 1.5
9 | 90 | 90 | 90 | 100 | 1.6
10 | 90 | 90 | 90 | 95 | 1.7
11 | 85 | 85 | 85 | 90 | 1.8
12 | 80 | 80 | 80 | 85 | 1.9
13 | 75 | 75 | 75 | 80 | 2.1
14 | 70 | 70 | 70 | 75 | 2.3
15 | 65 | 65 | 65 | 70 | 2.5
16 | 60 | 60 | 60 | 65 | 2.7
17 | 55 | 55 | 55 | 55 | 2.9
18 | 50 | 50 | 50 | 50 | 3.0
19 | 40 | 40 | 40 | 40 | 3.1
20 | 25 | 25 | 25 | 25 | 3.2
)rows";

// row | alignment over 20 m | alignment up to 20 m | pit | twist | level | speed
const char* const LIMIT_TEXT = R"rows(
1 | 64 | 49 | 34 | 34 | 34 | 0
2 | 50 | 40 | 30 | 25 | 30 | 15
3 | 40 | 35 | 25 | 20 | 25 | 40
4 | 35 | 25 | 20 | 16 | 20 | 60
5 | 25 | 15 | 15 | 12 | 16 | 120
)rows";

using Cells = std::vector<std::string>;

// Removes spaces only, which is the padding used around the bars. For " 29 " the first and last
// other characters are at 1 and 2, so two characters are taken from 1.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    // A string of nothing but spaces has no first character to cut from and becomes empty, which
    // is how Lines recognises a blank line.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits a text table into trimmed cells, one vector per line. The tests index the cells by
// column, so the column order given above each table is part of what they rely on.
std::vector<Cells> Lines(const char* text)
{
    std::vector<Cells> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // Each raw string starts with a line break, so its first line is empty. Keeping it would
        // shift every row by one.
        if (Trim(line).empty())
            continue;
        Cells cells;
        size_t from = 0;
        // The bar's position is found in the loop condition and used by both the body and the
        // step. The loop ends when no bar is left, with the last cell still to be added.
        for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
            cells.push_back(Trim(line.substr(from, bar - from)));
        // The cell after the last bar has no bar to end it, so it is added separately.
        cells.push_back(Trim(line.substr(from)));
        lines.push_back(cells);
    }
    return lines;
}

// Gives the same double that the compiler produces for the literal, so the tests can compare the
// norms exactly.
double Number(const std::string& s)
{
    // The unbounded end has to become the very constant that the tables use, since it is compared
    // for equality.
    if (s == "MAX")
        return NORM_MAX;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character that it cannot read. Anything left over means that the
    // cell was cut wrongly or mistyped, and the message shows it.
    EXPECT_EQ(*end, '\0') << "not a number: " << s;
    return v;
}

// Reads both bounds and takes the closedness of each end from its own bracket. The text "(0, 0)"
// becomes the empty band: zero bounds with both ends open.
VInterval Interval(const std::string& s)
{
    // Used for widening lines that apply to every radius. The table stores these as the closed
    // interval from 0 to MAX.
    if (s == "any")
        return VInterval(0, NORM_MAX, true, true);
    const auto comma = s.find(", ");
    EXPECT_NE(comma, std::string::npos) << s;
    // For "(8, 13]" the size is 7 and the comma is at 2: the lower bound is one character from 1,
    // "8", and the upper bound is 7 - 2 - 3 = 2 characters from 4, "13".
    return VInterval(Number(s.substr(1, comma - 1)),
                     Number(s.substr(comma + 2, s.size() - comma - 3)), s.front() == '[',
                     s.back() == ']');
}

// Accepts both notations used above, "[61, 90]" and "61–90". In either form both ends belong to
// the band.
SpeedRange SpeedBand(const std::string& s)
{
    // The default range holds no speed, so a row without a freight band cannot be matched by a
    // freight speed.
    if (s == "none")
        return SpeedRange();
    std::string t = s;
    // Drops the brackets, so that only the separator differs between the two notations.
    if (t.front() == '[')
        t = t.substr(1, t.size() - 2);
    const std::string dash = "–";
    auto sep = t.find(dash);
    // The dash takes more than one byte in UTF-8, so the second number starts after the dash's
    // whole size and not one character further.
    size_t skip = dash.size();
    // No dash means the bracket notation: in "61, 90" the separator is at 2 and the second number
    // starts at 4.
    if (sep == std::string::npos)
    {
        sep = t.find(", ");
        skip = 2;
    }
    return SpeedRange(std::stoi(t.substr(0, sep)), true, std::stoi(t.substr(sep + skip)), true);
}

// Checks the four parts one by one, so a failure names the bound or end that differs. These are
// EXPECT checks, so one wrong row does not hide the others.
void ExpectInterval(const VInterval& actual, const VInterval& expected, const std::string& where)
{
    EXPECT_EQ(actual.begin, expected.begin) << where;
    EXPECT_EQ(actual.beginClosed, expected.beginClosed) << where;
    EXPECT_EQ(actual.end, expected.end) << where;
    EXPECT_EQ(actual.endClosed, expected.endClosed) << where;
}

// Compares the stored fields and not which speeds the band holds. A missing band must therefore be
// stored exactly like a default SpeedRange.
void ExpectBand(const SpeedRange& actual, const SpeedRange& expected, const std::string& where)
{
    EXPECT_EQ(actual.low, expected.low) << where;
    EXPECT_EQ(actual.lowIncluded, expected.lowIncluded) << where;
    EXPECT_EQ(actual.high, expected.high) << where;
    EXPECT_EQ(actual.highIncluded, expected.highIncluded) << where;
}

std::string Where(const char* table, size_t row)
{
    // The index counts from 0 and the printed number from 1, as in the numbered text tables. For
    // tables with degree columns it counts compiled rows, not text lines: the first narrowing line
    // covers rows 1 to 4.
    return std::string(table) + " row " + std::to_string(row + 1);
}

// A line of degree columns becomes one row per filled column, lowest degree
// first.
struct VDegreeCell
{
    // Kept next to its cell because the degree can no longer be told from the position once empty
    // columns are dropped.
    int64_t degree;
    std::string cell;
};

// The first argument after the line is the index of the first degree column, the next one the
// degree it stands for: 1 in the general tables, 2 in those of "ЦП-617".
std::vector<VDegreeCell> DegreeCells(const Cells& line, size_t first, int64_t firstDegree)
{
    std::vector<VDegreeCell> cells;
    // A skipped dash still advances the column, so later degrees keep their number. The general
    // widening line for 1530 at 26–60 has a dash third and gives degrees 1, 2 and 4.
    for (size_t i = first; i < line.size(); ++i)
        if (line[i] != "—")
            cells.push_back({firstDegree + static_cast<int64_t>(i - first), line[i]});
    return cells;
}
} // namespace

// These tables carry their row number in the text and have one line per compiled row, so lines and
// rows are paired by index.
TEST(NormTables, GeometryRows)
{
    for (bool is617 : {false, true})
    {
        const auto table = GeometryNormTable(is617);
        const auto lines = Lines(is617 ? GEOMETRY_617_TEXT : GEOMETRY_GENERAL_TEXT);
        const char* name = is617 ? "geometry 617" : "geometry general";
        // Seven general speed bands have four degrees and the slowest has three, 7 * 4 + 3 = 31;
        // "ЦП-617" has 5 * 3 = 15. Checking against a number as well as the text catches a row
        // dropped from both.
        ASSERT_EQ(table.size(), is617 ? 15u : 31u) << name;
        // Has to stop the test on a mismatch, because the loop indexes both by the same counter.
        ASSERT_EQ(table.size(), lines.size()) << name;
        for (size_t i = 0; i < table.size(); ++i)
        {
            const auto& l = lines[i];
            const std::string where = Where(name, i);
            // Checks the typed text itself: a line lost or swapped here would otherwise look like
            // an error in the compiled table.
            ASSERT_EQ(std::stoul(l[0]), i + 1) << where;
            ExpectBand(table[i].top, SpeedBand(l[1]), where);
            ExpectBand(table[i].freight, SpeedBand(l[2]), where);
            EXPECT_EQ(table[i].degree, std::stoi(l[3])) << where;
            // Pit, twist and level share a row and often have equal bands, so each check names its
            // measure to show which column differs.
            ExpectInterval(table[i].pit, Interval(l[4]), where + " pit");
            ExpectInterval(table[i].distortion, Interval(l[5]), where + " twist");
            ExpectInterval(table[i].level, Interval(l[6]), where + " level");
        }
    }
    // Joint pits have a single table for both instructions, so they are checked once, outside the
    // loop.
    const auto joint = JointPitNormTable();
    const auto lines = Lines(JOINT_PIT_TEXT);
    // Five speed bands with degrees 3 and 4 each.
    ASSERT_EQ(joint.size(), 10u);
    ASSERT_EQ(lines.size(), 10u);
    for (size_t i = 0; i < joint.size(); ++i)
    {
        const std::string where = Where("joint pit", i);
        ExpectBand(joint[i].top, SpeedBand(lines[i][1]), where);
        ExpectBand(joint[i].freight, SpeedBand(lines[i][2]), where);
        EXPECT_EQ(joint[i].degree, std::stoi(lines[i][3])) << where;
        ExpectInterval(joint[i].pit, Interval(lines[i][4]), where);
    }
}

// The text has one line for each gauge and speed band, and the compiled table has one row for each
// degree of it. The test unrolls the lines and walks the table alongside.
TEST(NormTables, NarrowRows)
{
    for (bool is617 : {false, true})
    {
        const auto table = NarrowNormTable(is617);
        const char* name = is617 ? "narrow 617" : "narrow general";
        // 21 lines of four degrees make 84 rows, 13 lines of three degrees make 39.
        ASSERT_EQ(table.size(), is617 ? 39u : 84u) << name;
        // Runs on across lines and is not reset, since the compiled rows form one sequence.
        size_t i = 0;
        for (const auto& l : Lines(is617 ? NARROW_617_TEXT : NARROW_GENERAL_TEXT))
            for (const auto& [degree, cell] : DegreeCells(l, 3, is617 ? 2 : 1))
            {
                // Ends the test before reading past the table if the text yields more rows than
                // were compiled.
                ASSERT_LT(i, table.size()) << name;
                const std::string where = Where(name, i);
                // Exact comparison is fine here: the gauges are whole numbers.
                EXPECT_EQ(table[i].gauge, Number(l[0])) << where;
                ExpectBand(table[i].top, SpeedBand(l[1]), where);
                ExpectBand(table[i].freight, SpeedBand(l[2]), where);
                EXPECT_EQ(table[i].degree, degree) << where;
                ExpectInterval(table[i].narrow, Interval(cell), where);
                ++i;
            }
        // The opposite case to the check inside the loop: compiled rows that the text does not
        // have would otherwise go unnoticed.
        EXPECT_EQ(i, table.size()) << name;
    }
}

// Works like the narrowing test, with a radius column and with lines that lack some degrees.
TEST(NormTables, WidenRows)
{
    for (bool is617 : {false, true})
    {
        const auto table = WidenNormTable(is617);
        const char* name = is617 ? "widen 617" : "widen general";
        // 26 general lines have 104 degree columns, three of them dashes, which leaves 101. The 20
        // lines of "ЦП-617" have 60 with six dashes, which leaves 54.
        ASSERT_EQ(table.size(), is617 ? 54u : 101u) << name;
        size_t i = 0;
        for (const auto& line : Lines(is617 ? WIDEN_617_TEXT : WIDEN_GENERAL_TEXT))
        {
            // The "ЦП-617" lines carry no radius column: every radius applies.
            Cells l = line;
            // Inserted right after the gauge, so that both tables have radius, top and freight at
            // 1, 2 and 3 and the degrees from 4 on.
            if (is617)
                l.insert(l.begin() + 1, "any");
            for (const auto& [degree, cell] : DegreeCells(l, 4, is617 ? 2 : 1))
            {
                ASSERT_LT(i, table.size()) << name;
                const std::string where = Where(name, i);
                EXPECT_EQ(table[i].gauge, Number(l[0])) << where;
                // The added "any" is checked too: each "ЦП-617" row must store the closed interval
                // from 0 to MAX.
                ExpectInterval(table[i].radius, Interval(l[1]), where + " radius");
                ExpectBand(table[i].top, SpeedBand(l[2]), where);
                ExpectBand(table[i].freight, SpeedBand(l[3]), where);
                EXPECT_EQ(table[i].degree, degree) << where;
                ExpectInterval(table[i].widen, Interval(cell), where);
                ++i;
            }
        }
        EXPECT_EQ(i, table.size()) << name;
    }
}

// The length column comes first here and there is no gauge. Rows are unrolled by degree as in the
// two tests above.
TEST(NormTables, RichRows)
{
    for (bool is617 : {false, true})
    {
        const auto table = RichNormTable(is617);
        const char* name = is617 ? "rich 617" : "rich general";
        // 19 general lines have 76 degree columns. The two lines for speeds 0–15 lack degrees 1
        // and 2, four columns, which leaves 72. "ЦП-617" has ten full lines of three.
        ASSERT_EQ(table.size(), is617 ? 30u : 72u) << name;
        size_t i = 0;
        for (const auto& line : Lines(is617 ? RICH_617_TEXT : RICH_GENERAL_TEXT))
        {
            Cells l = line;
            // The general text has no freight column. Adding "none" lines the degrees up at index
            // 3 and also checks that these rows store an empty freight band.
            if (!is617)
                l.insert(l.begin() + 2, "none");
            for (const auto& [degree, cell] : DegreeCells(l, 3, is617 ? 2 : 1))
            {
                ASSERT_LT(i, table.size()) << name;
                const std::string where = Where(name, i);
                ExpectInterval(table[i].length, Interval(l[0]), where + " length");
                ExpectBand(table[i].top, SpeedBand(l[1]), where);
                ExpectBand(table[i].freight, SpeedBand(l[2]), where);
                EXPECT_EQ(table[i].degree, degree) << where;
                ExpectInterval(table[i].rich, Interval(cell), where);
                ++i;
            }
        }
        EXPECT_EQ(i, table.size()) << name;
    }
}

// The taper and passport tables share one row type of a speed band and a norm, so one loop covers
// all three.
TEST(NormTables, SpeedNormRows)
{
    struct
    {
        const char* name;
        // A span only views the rows and does not own them; the tables have to outlive this array.
        std::span<const VSpeedNormRow> table;
        const char* text;
        // The expected count is written out, so that text and table cannot both lose the same row
        // without notice.
        size_t rows;
    } tables[] = {
        {"taper general", OtvodWidthNormTable(false), OTVOD_GENERAL_TEXT, 7},
        {"taper 617", OtvodWidthNormTable(true), OTVOD_617_TEXT, 6},
        {"passport level", PassportLevelNormTable(), PASSPORT_LEVEL_TEXT, 4},
    };
    for (const auto& t : tables)
    {
        const auto lines = Lines(t.text);
        ASSERT_EQ(t.table.size(), t.rows) << t.name;
        // Both sizes are tied to the same number before the loop uses it to index table and text.
        ASSERT_EQ(lines.size(), t.rows) << t.name;
        for (size_t i = 0; i < t.rows; ++i)
        {
            ExpectBand(t.table[i].top, SpeedBand(lines[i][0]), Where(t.name, i));
            ExpectInterval(t.table[i].norm, Interval(lines[i][1]), Where(t.name, i));
        }
    }
}

// Four tables of different shape, each with one text line per row. Their first cell is the row
// number, so the data starts at index 1.
TEST(NormTables, WearTapLimitAndAnpRows)
{
    const auto wear = WearNormTable();
    // Not const, because the same variable takes the text of each following table.
    auto lines = Lines(WEAR_TEXT);
    ASSERT_EQ(wear.size(), 12u);
    ASSERT_EQ(lines.size(), 12u);
    for (size_t i = 0; i < wear.size(); ++i)
    {
        const std::string where = Where("wear", i);
        ExpectInterval(wear[i].radius, Interval(lines[i][1]), where);
        ExpectBand(wear[i].top, SpeedBand(lines[i][2]), where);
        ExpectBand(wear[i].freight, SpeedBand(lines[i][3]), where);
        // Speeds up to 50 have MAX here, which must be stored as NORM_MAX: the wear lookup returns
        // it for them as "no limit".
        EXPECT_EQ(wear[i].norm, Number(lines[i][4])) << where;
    }

    const auto tap = TapNormTable();
    lines = Lines(TAP_TEXT);
    ASSERT_EQ(tap.size(), 20u);
    ASSERT_EQ(lines.size(), 20u);
    for (size_t i = 0; i < tap.size(); ++i)
    {
        const std::string where = Where("tap", i);
        // The four speed columns are whole numbers and hold the highest speed for each group of
        // categories. Only the norm in the last cell is fractional.
        EXPECT_EQ(tap[i].speedCategory12, std::stoi(lines[i][1])) << where;
        EXPECT_EQ(tap[i].speedCategory11, std::stoi(lines[i][2])) << where;
        EXPECT_EQ(tap[i].speedOther, std::stoi(lines[i][3])) << where;
        EXPECT_EQ(tap[i].speedPassenger, std::stoi(lines[i][4])) << where;
        EXPECT_EQ(tap[i].norm, Number(lines[i][5])) << where;
    }

    const auto limit = LimitNormTable();
    lines = Lines(LIMIT_TEXT);
    ASSERT_EQ(limit.size(), 5u);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < limit.size(); ++i)
    {
        const std::string where = Where("limit", i);
        // The text puts the alignment over 20 m before the one up to 20 m; swapping the two would
        // exchange the long and short limits.
        EXPECT_EQ(limit[i].richLong, Number(lines[i][1])) << where;
        EXPECT_EQ(limit[i].richShort, Number(lines[i][2])) << where;
        EXPECT_EQ(limit[i].pit, Number(lines[i][3])) << where;
        EXPECT_EQ(limit[i].distortion, Number(lines[i][4])) << where;
        EXPECT_EQ(limit[i].level, Number(lines[i][5])) << where;
        // Rows run from the largest limits and speed 0 down to the smallest limits and speed 120.
        // The limit lookups rely on this, as the first limit exceeded decides.
        EXPECT_EQ(limit[i].speed, std::stoi(lines[i][6])) << where;
    }

    const auto anp = AnpNormTable();
    lines = Lines(ANP_TEXT);
    ASSERT_EQ(anp.size(), 17u);
    ASSERT_EQ(lines.size(), 17u);
    for (size_t i = 0; i < anp.size(); ++i)
    {
        const std::string where = Where("anp", i);
        // "4 "сапсан"": the category and its short name.
        const std::string& category = lines[i][1];
        // Cuts at the first space only, because some names contain spaces themselves, such as "ср
        // взв".
        const auto space = category.find(' ');
        EXPECT_EQ(anp[i].category, std::stoi(category.substr(0, space))) << where;
        const auto quote = category.find('"');
        // Takes what lies between the quotes. In `2 "прж"` the quote is at 2 and the size is 10
        // bytes in UTF-8, so 10 - 2 - 2 = 6 bytes remain, three letters of two bytes each.
        EXPECT_EQ(ToNarrow(TrainCategoryToString(anp[i].category)),
                  category.substr(quote + 1, category.size() - quote - 2))
            << where;
        // Open and closed ends matter here: category 4 is split at 1600 and 3000 with the bound in
        // the upper row, category 6 at 400 with the bound in the lower one.
        ExpectInterval(anp[i].radius, Interval(lines[i][2]), where);
        EXPECT_EQ(anp[i].anp, Number(lines[i][3])) << where;
        EXPECT_EQ(anp[i].closeToUnsafe, Number(lines[i][4])) << where;
        EXPECT_EQ(anp[i].horizontal, Number(lines[i][5])) << where;
        // The rate of change is 0.6 in every row but that of category 8, which has 0.9.
        EXPECT_EQ(anp[i].psi, Number(lines[i][6])) << where;
    }
}

// The lookups skip the faster rows by halving and find tap rows by halving:
// both need these orders.
TEST(NormTables, OrderThatTheHalvingSearchesNeed)
{
    // Generic, because the three tables have different row types and share only the top band.
    auto nonIncreasingLow = [](auto table, const char* name)
    {
        // Starts at 1 to have a row before it. Equal bounds are allowed, since the degrees of one
        // speed band stand in neighbouring rows with the same low end.
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LE(table[i].top.low, table[i - 1].top.low) << Where(name, i);
    };
    for (bool is617 : {false, true})
    {
        // The narrowing table is left out because it is ordered by gauge first: after the 0–140
        // line for 1520 comes 121–140 for 1524, so its low ends rise again.
        nonIncreasingLow(GeometryNormTable(is617), "geometry");
        nonIncreasingLow(WidenNormTable(is617), "widen");
        nonIncreasingLow(RichNormTable(is617), "rich");
    }
    // Each of the four speed columns is searched on its own, so each must be in order by itself.
    // Repeated speeds are fine: the search takes the last row that still reaches the asked speed.
    const auto tap = TapNormTable();
    for (size_t i = 1; i < tap.size(); ++i)
    {
        EXPECT_LE(tap[i].speedCategory12, tap[i - 1].speedCategory12) << Where("tap", i);
        EXPECT_LE(tap[i].speedCategory11, tap[i - 1].speedCategory11) << Where("tap", i);
        EXPECT_LE(tap[i].speedOther, tap[i - 1].speedOther) << Where("tap", i);
        EXPECT_LE(tap[i].speedPassenger, tap[i - 1].speedPassenger) << Where("tap", i);
    }
}
