// Saving the data of a parameter drawing: changed data sets into their own
// files, a pending transaction committed and renewed, and the commit of the
// drawing's end.
#include "grlib/tests/db/chart_db_kit.h"
#include "grlib/tests/drawing_document_kit.h"
#include "grlib/tests/support.h"

#include "baselib/text.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "dblib/ib_data_handler.h"
#include "o5flib/main_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <string>

namespace
{
// The fixture reads through its own transaction, db.transaction, while each drawing under test
// works in a separate one, so a row becomes countable here only after the drawing has committed.
// Drawings and data sets are locals of the test bodies and are gone before the database and the
// folder are destroyed.
class DrawingSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsfix::ProgramOptions();
        db.Script(L"create table marks (n integer);");
    }

    // A data set with a measurement file of its own, then changed in memory.
    std::shared_ptr<VDataSet> SavedDataSet(const std::string& name)
    {
        // 41 frames by default, 100 m apart: frame 3 stands at 1000 + 4000 * 3 / 40 = 1300.
        auto ds = DrawingDataSet(1000, 5000);
        ds->header[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        ds->MarkChanged(4);
        EXPECT_TRUE(ds->Save(Utf8ToWide(folder.File(name)))) << ToUtf8(ds->message);
        // The file still holds 1300 for this frame, so 1234.5 can only be read back after a second
        // save.
        ds->absCoord.GetValues()[3] = 1234.5;
        ds->MarkChanged(4);
        return ds;
    }

    // Call Renew first: a transaction may go on seeing the data as it was when it started.
    size_t MarkCount()
    {
        VIBDataHandlerParameter rows;
        db.database->ExecuteQuery(*db.transaction, "select n from marks", rows);
        return rows.GetRowCount();
    }

    void Renew()
    {
        db.database->CommitTransaction(*db.transaction);
        db.database->StartTransaction(*db.transaction);
    }

    VChartDatabase db;
    VTempFolder folder;
};
} // namespace

TEST_F(DrawingSaveTest, ChangedDataSetsAreSavedAndThePendingTransactionCommitted)
{
    auto ds = SavedDataSet("ride.o5f");
    VParameterDrawing d;
    d.database = db.database;
    d.data_sets = {ds};
    EXPECT_TRUE(d.IsModified());
    db.database->StartTransaction(*d.transaction);
    db.database->ExecuteCommand(*d.transaction, "insert into marks values (1)");
    // Without this precondition the later check that the flag is false would prove nothing.
    ASSERT_TRUE(d.transaction->changed);

    d.SaveData();
    EXPECT_TRUE(ds->changedTypes.empty());
    EXPECT_NE(d.transaction->handle, 0u) << "a new transaction in the same record";
    EXPECT_FALSE(d.transaction->changed);
    EXPECT_FALSE(d.IsModified());
    Renew();
    EXPECT_EQ(MarkCount(), 1u) << "the insert was committed";

    VDataSet back;
    // A second data set reads from disk, so a value that exists only in the memory of ds cannot
    // pass for a saved one.
    back.OpenFile(VFileName(Utf8ToWide(folder.File("ride.o5f"))), 1);
    ASSERT_TRUE(back.file.IsOpen());
    ASSERT_TRUE(back.Load(4)) << ToUtf8(back.message);
    EXPECT_EQ(back.absCoord.GetValues(), ds->absCoord.GetValues());
    // The comparison above would also hold if saving had put both sides back to 1300.
    EXPECT_EQ(back.absCoord.GetValues()[3], 1234.5);
}

TEST_F(DrawingSaveTest, AFailedSaveStopsWithItsOwnMessage)
{
    auto failing = SavedDataSet("failing.o5f");
    auto later = SavedDataSet("later.o5f");
    // A copy, not a reference: it must not follow changes that SaveData might make.
    const auto values = later->absCoord.GetValues();
    VParameterDrawing d;
    d.database = db.database;
    d.data_sets = {failing, later};
    db.database->StartTransaction(*d.transaction);
    db.database->ExecuteCommand(*d.transaction, "insert into marks values (2)");
    std::string error;
    {
        // The file may not grow: the changed coordinates cannot be written.
        rlimit saved{}, lowered{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Writing beyond the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with an error that the save can report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        lowered = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        lowered.rlim_cur = failing->file.GetFileSize();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        try
        {
            d.SaveData();
        }
        catch (const std::runtime_error& e)
        {
            error = e.what();
        }
        // The limit holds for the whole process, so it is lifted before anything else has to
        // write.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    ASSERT_NE(failing->message, L"");
    // rfind with position 0 matches only at the very start: the message must begin with the data
    // set's own text and a space, and what follows is left open.
    EXPECT_EQ(error.rfind(ToUtf8(failing->message) + " ", 0), 0u) << error;
    EXPECT_FALSE(later->changedTypes.empty()) << "later data sets stay unsaved";
    EXPECT_EQ(later->absCoord.GetValues(), values) << "nothing lost in memory";
    EXPECT_EQ(failing->absCoord.GetValues()[3], 1234.5);
    EXPECT_TRUE(d.transaction->changed) << "not committed";
    EXPECT_TRUE(d.IsModified());

    // A data set without a file of its own: an error, and no file made in
    // the working folder.
    const auto before = std::distance(std::filesystem::directory_iterator("."), {});
    // This drawing has neither a database nor a transaction started, so the error can only come
    // from its data set.
    VParameterDrawing loose;
    loose.data_sets = {DrawingDataSet(0, 100)};
    loose.data_sets[0]->MarkChanged(4);
    EXPECT_THROW(loose.SaveData(), std::runtime_error);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), before);
    EXPECT_FALSE(loose.data_sets[0]->changedTypes.empty());
}

TEST_F(DrawingSaveTest, TheEndCommitsAnOpenTransactionAndNeverThrows)
{
    {
        // SaveData is not called here: the closing brace destroys the drawing with its transaction
        // still open, and that alone has to commit the row.
        VParameterDrawing d;
        d.database = db.database;
        db.database->StartTransaction(*d.transaction);
        db.database->ExecuteCommand(*d.transaction, "insert into marks values (3)");
    }
    Renew();
    EXPECT_EQ(MarkCount(), 1u);

    // A commit that fails at the end is logged: the process goes on.
    auto drawing = std::make_unique<VParameterDrawing>();
    drawing->database = db.database;
    db.database->StartTransaction(*drawing->transaction);
    // The fixture's own transaction ends before the connection does, which leaves the drawing's as
    // the one still open when the database goes away.
    db.database->RollbackTransaction(*db.transaction);
    db.database->Disconnect();
    EXPECT_NE(drawing->transaction->handle, 0u);
    // Destructors are noexcept by default, so an escaping exception would end the whole test
    // process rather than fail this line.
    EXPECT_NO_THROW(drawing.reset());
}
