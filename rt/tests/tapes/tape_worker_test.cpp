// The tape worker: the same pages and files as the tape processor drawing
// on the ride thread, a full queue that holds kms back instead of blocking
// the ride or dropping them, the situation as it was when the km was handed
// over while the ride goes on changing its own, and failures raised on the
// ride thread (run under ThreadSanitizer too).
#include "rt/tests/tapes/tape_test_kit.h"

#include "rt/tapes/tape_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Holds every page's DrawKm until opened.
struct TapeWorkerGate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    int waiting = 0;
    int passed = 0;

    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        opened.notify_all();
        opened.wait(lock, [this] { return open; });
        --waiting;
        ++passed;
        opened.notify_all();
    }
    void AwaitWaiter()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return waiting > 0; });
    }
    // False when fewer than n have passed within a minute.
    bool AwaitPassed(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return opened.wait_for(lock, std::chrono::minutes(1), [&] { return passed >= n; });
    }
};

// A stand-in page that waits at the gate, notes the VPS of the situation
// it is given and of the thread's situation, and throws a non-standard
// error on one km.
class VGatedPage : public tapekit::VStandInPage
{
public:
    VGatedPage(VRTPageKind kind, const std::wstring& report, const std::wstring& ride,
               TapeWorkerGate& gate, std::vector<std::wstring>& seen)
        : VStandInPage(kind, report, ride, L"R1"), gate(gate), seen(seen)
    {
    }
    void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) override
    {
        gate.Pass();
        if (km->GetKmNumber() == strangeKm)
            throw 42;
        seen.push_back(situation.GetVps() + L"/" + CheckedSituation().GetVps());
        if (jointMarks)
            jointMarks->emplace_back(situation.GetPointCount(),
                                     CheckedSituation().GetPointCount());
        VStandInPage::DrawKm(km, situation);
    }
    TapeWorkerGate& gate;
    std::vector<std::wstring>& seen;
    int32_t strangeKm = -1000;
    // When set, the joint corrections' marks counted in both situations.
    std::vector<std::pair<size_t, size_t>>* jointMarks = nullptr;
};

class TapeWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kmkit::Ground(settings);
        fs::create_directories(dir.path / "report");
    }

    // A gated page of the kind made by makers.
    void AddGatedPage(VRTPageMakers& makers, VRTPageKind kind, TapeWorkerGate& pageGate,
                      std::vector<std::wstring>& pageSeen, int32_t strangeKm = -1000)
    {
        makers[static_cast<size_t>(kind)] =
            [kind, &pageGate, &pageSeen, strangeKm](const std::wstring& report,
                                                    const std::wstring& ride,
                                                    const std::wstring&) -> std::unique_ptr<VRTGraph>
        {
            auto page = std::make_unique<VGatedPage>(kind, report, ride, pageGate, pageSeen);
            page->strangeKm = strangeKm;
            return page;
        };
    }

    std::unique_ptr<VRTTapeWorker> Worker(const VRTPageMakers& makers, size_t capacity)
    {
        return std::make_unique<VRTTapeWorker>(
            std::make_unique<VRTGraphProcessor>(dir.Wide("report"), dir.Wide("ride"), L"R1",
                                                nullptr, L"ГРК тест", L"01.05.2026", L"Раб.",
                                                L"ВПС-1", L"Вендор", L"Модель", makers),
            capacity, std::chrono::microseconds(0));
    }

    // A worker over the geometry page alone, gated.
    std::unique_ptr<VRTTapeWorker> GatedWorker(size_t capacity, int32_t strangeKm = -1000)
    {
        VRTPageMakers makers{};
        AddGatedPage(makers, VRTPageKind::GEOMETRY, gate, seen, strangeKm);
        return Worker(makers, capacity);
    }

    // A gated worker of capacity 1 given every km with the gate closed: it
    // takes the first km and waits in it, one more fits the queue, the rest
    // stay held back on this thread. A Put that waited for room would never
    // return here.
    std::unique_ptr<VRTTapeWorker> HeldBackWorker(const std::vector<VRTKmDataPtr>& kms)
    {
        auto worker = GatedWorker(1);
        worker->SetPrintingGeometry(true);
        gate.Close();
        for (const auto& km : kms)
        {
            worker->Put(km);
            gate.AwaitWaiter();
        }
        return worker;
    }

    rtkit::Settings settings;
    rttest::TempDir dir;
    TapeWorkerGate gate;
    std::vector<std::wstring> seen;
};

std::vector<std::pair<int, int>> TakeMarks(VDataOut<VRawData>& out)
{
    std::vector<std::pair<int, int>> marks;
    while (out.Ready())
    {
        marks.push_back(tapekit::RasterMark(out.Front()));
        out.Pop();
    }
    return marks;
}

TEST_F(TapeWorkerTest, DrawsWhatTheProcessorDrawsOnTheRideThread)
{
    const auto kms = tapekit::Kms(500, 3000);
    ASSERT_GE(kms.size(), 3u);
    auto setup = [](tapekit::VStandInPage& page) { page.kmScales[4] = 30; };
    std::vector<std::pair<int, int>> direct, worked;
    {
        rttest::TempDir other;
        fs::create_directories(other.path / "report");
        auto processor = tapekit::MakeProcessor(other.Wide("report"), other.Wide("ride"), setup);
        for (size_t i = 0; i < kms.size(); ++i)
        {
            processor->SetPrintingGeometry(true);
            processor->SetPrintingExtra(i % 2 == 1);
            processor->SetPrintingExtra2230(i == 0);
            processor->Put(kms[i]);
            const auto marks = TakeMarks(*processor);
            direct.insert(direct.end(), marks.begin(), marks.end());
        }
    }
    {
        VRTTapeWorker worker(tapekit::MakeProcessor(dir.Wide("report"), dir.Wide("ride"), setup));
        for (size_t i = 0; i < kms.size(); ++i)
        {
            // The flags go with the km they were set for.
            worker.SetPrintingGeometry(true);
            worker.SetPrintingExtra(i % 2 == 1);
            worker.SetPrintingExtra2230(i == 0);
            worker.Put(kms[i]);
            worker.Pump();
            const auto marks = TakeMarks(worker);
            worked.insert(worked.end(), marks.begin(), marks.end());
        }
        worker.Flush();
        const auto marks = TakeMarks(worker);
        worked.insert(worked.end(), marks.begin(), marks.end());
        EXPECT_FALSE(fs::exists(dir.File("report/R1_ГРК.pdf"))) << "written before the end";
    }
    EXPECT_EQ(worked, direct);
    EXPECT_EQ(tapekit::PdfInfo(dir.File("report/R1_ГРК.pdf"), "Pages"),
              std::to_string(kms.size() + 1));
    EXPECT_TRUE(fs::exists(dir.File("report/R1_ДОП_2230.pdf")));
}

TEST_F(TapeWorkerTest, FullQueueHoldsKmsBackWithoutBlockingAndStopDrawsThemAll)
{
    const auto kms = tapekit::Kms(0, 5000);
    ASSERT_GE(kms.size(), 5u);
    // A frame of each km's middle, which no neighbouring km holds too.
    auto middle = [](const VRTKmDataPtr& km)
    { return km->frames[km->frames.size() / 2].use_count(); };
    std::vector<long> owners;
    for (const auto& km : kms)
        owners.push_back(middle(km));
    auto worker = HeldBackWorker(kms);
    EXPECT_EQ(worker->GetHeldBackCount(), kms.size() - 2);
    // Queued or held back, a km shares the frames of the record handed over
    // instead of holding a second set.
    for (size_t i = 0; i < kms.size(); ++i)
        EXPECT_EQ(middle(kms[i]), owners[i] + 1) << i;
    worker->Pump();
    EXPECT_TRUE(worker->Empty());
    gate.Open();
    worker->Stop();
    EXPECT_EQ(worker->GetHeldBackCount(), 0u);
    for (size_t i = 0; i < kms.size(); ++i)
        EXPECT_EQ(middle(kms[i]), owners[i]) << i;
    size_t pages = 0;
    while (worker->Ready())
    {
        ++pages;
        worker->Pop();
    }
    EXPECT_EQ(pages, kms.size());
    EXPECT_EQ(seen.size(), kms.size());
    EXPECT_EQ(tapekit::PdfInfo(dir.File("report/R1_ГРК.pdf"), "Pages"), std::to_string(kms.size()));
}

TEST_F(TapeWorkerTest, WaitForRoomLeavesNoKmHeldBack)
{
    const auto kms = tapekit::Kms(0, 5000);
    ASSERT_GE(kms.size(), 5u);
    auto worker = HeldBackWorker(kms);
    ASSERT_EQ(worker->GetHeldBackCount(), kms.size() - 2);
    gate.Open();
    worker->WaitForRoom();
    EXPECT_EQ(worker->GetHeldBackCount(), 0u);
    // Every km is on the worker's side and drawn in order.
    worker->Flush();
    EXPECT_EQ(TakeMarks(*worker).size(), kms.size());
    EXPECT_EQ(seen.size(), kms.size());
}

TEST_F(TapeWorkerTest, DrawsFromTheSituationAsItWasWhenTheKmWasHandedOver)
{
    const auto kms = tapekit::Kms(0, 3000);
    VSituation& situation = VSingleton<VSituation>::Instance();
    auto worker = GatedWorker(4);
    gate.Close();
    for (size_t i = 0; i < kms.size(); ++i)
    {
        situation.SetVps(L"V" + std::to_wstring(i));
        worker->Put(kms[i]);
    }
    // The ride goes on changing its situation while the kms are drawn.
    std::thread opener([this] { gate.Open(); });
    for (int i = 0; i < 200; ++i)
        situation.SetVps(L"later " + std::to_wstring(i));
    opener.join();
    worker->Flush();
    std::vector<std::wstring> expected;
    for (size_t i = 0; i < kms.size(); ++i)
        expected.push_back(L"V" + std::to_wstring(i) + L"/V" + std::to_wstring(i));
    EXPECT_EQ(seen, expected);
    worker.reset();
    situation.SetVps(L"");
}

TEST_F(TapeWorkerTest, DrawsTheJointCorrectionsAsTheyWereWhenTheKmWasHandedOver)
{
    // An insulated joint every 20 m; each correction below moves one 3 m.
    tapekit::ChangeSituation(
        [](VAprinfo& a)
        {
            a.insJointList.Clear();
            for (int i = 0; i < 150; ++i)
            {
                VAprinfoBasicLabel label;
                label.coord = 10 + 20.0 * i;
                a.insJointList.Add(label);
            }
        });
    VSituation& situation = VSingleton<VSituation>::Instance();
    std::vector<std::pair<size_t, size_t>> marks;
    VRTPageMakers makers{};
    makers[static_cast<size_t>(VRTPageKind::GEOMETRY)] =
        [this, &marks](const std::wstring& report, const std::wstring& ride,
                       const std::wstring&) -> std::unique_ptr<VRTGraph>
    {
        auto page =
            std::make_unique<VGatedPage>(VRTPageKind::GEOMETRY, report, ride, gate, seen);
        page->jointMarks = &marks;
        return page;
    };
    const auto kms = tapekit::Kms(0, 3000);
    auto worker = Worker(makers, 4);
    gate.Close();
    int joint = 0;
    auto correctNext = [&]
    {
        situation.CorrectInsulatedJoint(10 + 20.0 * joint + 3, 1);
        ++joint;
    };
    for (size_t i = 0; i < kms.size(); ++i)
    {
        for (size_t k = 0; k <= i; ++k)
            correctNext();
        worker->Put(kms[i]);
    }
    // The ride goes on correcting while the kms are drawn.
    std::thread opener([this] { gate.Open(); });
    while (joint < 150)
        correctNext();
    opener.join();
    worker->Flush();
    ASSERT_EQ(marks.size(), kms.size());
    for (size_t i = 0; i < kms.size(); ++i)
    {
        const size_t expected = (i + 1) * (i + 2) / 2;
        EXPECT_EQ(marks[i].first, expected) << i;
        EXPECT_EQ(marks[i].second, expected) << i;
    }
    EXPECT_EQ(situation.GetPointCount(), 150u);
    worker.reset();
}

TEST_F(TapeWorkerTest, FailureOnTheWorkerIsRaisedOnceOnTheRideThreadAndLaterKmsStillDrawn)
{
    const auto kms = tapekit::Kms(0, 4000);
    ASSERT_GE(kms.size(), 3u);
    // Km 4 comes once, first; the later kms are drawn all the same.
    auto worker = GatedWorker(kms.size(), kms[0]->GetKmNumber());
    // Held at the gate until every km is handed over: the failure comes to
    // light at the Flush, not at a Put.
    gate.Close();
    for (const auto& km : kms)
        worker->Put(km);
    gate.Open();
    EXPECT_THROW(worker->Flush(), int);
    EXPECT_NO_THROW(worker->Flush());
    EXPECT_EQ(seen.size(), kms.size() - 1);
    EXPECT_NO_THROW(worker->Stop());
    EXPECT_EQ(tapekit::PdfInfo(dir.File("report/R1_ГРК.pdf"), "Pages"),
              std::to_string(kms.size() - 1));
}
TEST_F(TapeWorkerTest, EachKindDrawsOnItsOwnThreadAndThePagesComeOutInKmOrder)
{
    const auto kms = tapekit::Kms(0, 3000);
    ASSERT_GE(kms.size(), 3u);
    TapeWorkerGate extraGate;
    std::vector<std::wstring> extraSeen;
    VRTPageMakers makers{};
    AddGatedPage(makers, VRTPageKind::GEOMETRY, gate, seen);
    AddGatedPage(makers, VRTPageKind::EXTRA, extraGate, extraSeen);
    auto worker = Worker(makers, kms.size());
    worker->SetPrintingGeometry(true);
    worker->SetPrintingExtra(true);
    gate.Close();
    for (const auto& km : kms)
        worker->Put(km);
    // The 436р pages go on while the geometry page waits in its first km,
    // and no page comes out before that km's geometry page.
    const bool drewAhead = extraGate.AwaitPassed(static_cast<int>(kms.size()));
    worker->Pump();
    const bool heldBack = worker->Empty();
    gate.Open();
    EXPECT_TRUE(drewAhead);
    EXPECT_TRUE(heldBack);
    worker->Flush();
    std::vector<std::pair<int, int>> marks = TakeMarks(*worker);
    ASSERT_EQ(marks.size(), 2 * kms.size());
    for (size_t i = 0; i < kms.size(); ++i)
    {
        // Each km's pages in kind order, each kind's pages numbered on.
        EXPECT_EQ(marks[2 * i], std::make_pair(static_cast<int>(i + 1), 0)) << i;
        EXPECT_EQ(marks[2 * i + 1], std::make_pair(static_cast<int>(i + 1), 1)) << i;
    }
    EXPECT_EQ(seen.size(), kms.size());
    EXPECT_EQ(extraSeen.size(), kms.size());
}
} // namespace
