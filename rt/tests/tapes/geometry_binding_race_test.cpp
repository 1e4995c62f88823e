// The geometry tape reads the coordinate correction's binding log while
// the corrector appends to it from another thread (run under
// ThreadSanitizer too).
#include "rt/tests/tapes/tape_test_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST(GeometryBindingRaceTest, BindingLogAppendedWhileKmsAreDrawn)
{
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"}});
    tapekit::VGeometryProbe page(L"/report", L"/ride", L"R1");
    const VRTKmDataPtr km = kmkit::Process(kmkit::Frames(1000, 1500)).at(0);
    std::atomic<bool> done{false};
    std::thread corrector(
        [&]
        {
            std::vector<double> coords;
            for (int i = 0; i < 100 && !done; ++i)
            {
                coords.push_back(1000 + 4 * i);
                tapekit::FillBindingLog(coords);
            }
        });
    uint64_t bindings = 0;
    for (int i = 0; i < 20; ++i)
    {
        page.ClearData();
        page.m_events->Clear();
        page.DrawKm(km, CheckedSituation());
        uint64_t seen = 0;
        for (uint64_t e = 0; e < page.m_events->GetCount(); ++e)
            seen += page.m_events->GetNameText(e).rfind(L"Привязка", 0) == 0;
        // The log only grows while the km is drawn again.
        EXPECT_GE(seen, bindings);
        bindings = seen;
    }
    done = true;
    corrector.join();
    tapekit::FillBindingLog({});
}
} // namespace
