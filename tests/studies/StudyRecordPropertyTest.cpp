// Every study type's record with extreme numbers in its numeric records: it
// loads (or is refused), calculates and paints on a chart, and the sanitizer
// build reports nothing. Damaged or foreign pages must not hang a paint or
// reach an undefined cast.
#include "core/store/FlexiStore.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/StudyRecords.h"
#include "studies/optionsvolume/OptionsVolumeMapStudyManager.h"
#include "studies/optionsvolume/ReplayServices.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace studyrecordproperty_test
{
// The volatility, earnings, replay and options volume studies ask the fake data service
// (on loopback), so that no study of these tests reaches the program's own service;
// dialogs show with a user at the keyboard, their refusals and message boxes recorded
// instead of shown.
class StudyRecordProperty : public studytest::CivRoadTest
{
protected:
    void SetUp() override
    {
        studytest::CivRoadTest::SetUp();
        SetReplayDataServiceClient(client.get());
        OptionsVolumeMapStudyManager::Instance().SetClient(client.get());
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        SetDataExchangeMessageHook([this](const std::string& message) { refusals.push_back(message); });
        previousBoxHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
        OpenChart(chart);
    }
    void TearDown() override
    {
        chart.DestroyWindow();
        SetMessageBoxHook(previousBoxHook);
        SetDataExchangeMessageHook(nullptr);
        parent.DestroyWindow();
        if (client)
            client->WaitForQueuedRequests();
        OptionsVolumeMapStudyManager::Instance().SetClient(nullptr);
        SetReplayDataServiceClient(nullptr);
        studytest::CivRoadTest::TearDown();
    }
    // Every pane paints, each within a bound far above what a sound paint takes even in the
    // sanitizer build: a size or count from a damaged record must not make a paint loop for long.
    void PaintEveryPane()
    {
        for (int k = 0; k < chart.GetPaneCount(); ++k)
            if (CDataPane* pane = chart.GetPane(k))
            {
                pane->Invalidate();
                const auto start = std::chrono::steady_clock::now();
                const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
                EXPECT_FALSE(image.pixels.empty());
                EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint) << "pane " << k;
            }
    }

    Chart chart;
    CWnd parent;
    std::vector<std::string> refusals;
    std::vector<std::string> boxes;
    MessageBoxHook previousBoxHook;
    flexi_test::TempFolder folder;
    std::string path = folder.File("study.kvs");
};

TEST_F(StudyRecordProperty, ExtremeNumbersLoadCalculateAndPaintWithinBounds)
{
    for (const StudyTypeInfo& type : GetStudyTypes())
    {
        // The price study is the chart's own, and a second roadblock is refused by design.
        if (type.create == nullptr || type.commandId == study_ids::kBars)
            continue;
        std::unique_ptr<CStudy> saved =
            CreateStudyOfType(type, chart.GetDefaultSource(), &chart.GetChartInfo(), 500);
        if (saved == nullptr)
            continue;
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            saved->Save(store);
            store.Close();
        }
        for (const flexi_test::DamagedImage& image :
             flexi_test::DamagedImages(flexi_test::ReadFileBytes(path)))
        {
            SCOPED_TRACE(std::to_string(type.commandId) + " " + image.name);
            flexi_test::WriteFileBytes(path, image.bytes);
            std::unique_ptr<CStudy> loaded = CreateStudyOfType(type, nullptr, &chart.GetChartInfo(), -1);
            ASSERT_NE(loaded, nullptr);
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
            if (!loaded->Load(store))
                continue;
            EXPECT_GE(loaded->instanceId, -1);
            EXPECT_LE(loaded->instanceId, kMaxStudyInstanceId);
            // Each record alone is read; the studies with every extreme in all records at once
            // calculate and paint as well (paints are what a damaged size or count can hang).
            if (!image.name.starts_with("all "))
                continue;
            // Linked as a page links it: to the price study when the stored link still fits.
            loaded->instanceId = 501;
            loaded->placed = false;
            loaded->input.sourceId = chart.GetDefaultSource()->instanceId;
            StudyInputChoices choices;
            chart.GetDefaultSource()->ListOutputs(choices);
            loaded->RelinkSource(choices);
            CStudy* placed = loaded.get();
            chart.AddStudy(loaded.release());
            PaintEveryPane();
            chart.RemovePlacedStudy(placed);
            uitest::Pump(0);
        }
    }
}
} // namespace studyrecordproperty_test

namespace studyrecordproperty_test
{
// Every shipped default-settings file with extreme numbers: a new study of its type takes
// what reads back, calculates and paints. The fields are those of the study records above,
// each tried alone there; here every extreme goes into all of them at once.
TEST_F(StudyRecordProperty, ExtremeNumbersInDefaultFilesReachNoPaintUnbounded)
{
    const std::vector<StudyDefaultsEntry>& entries = GetShippedStudyDefaults();
    for (const StudyTypeInfo& type : GetStudyTypes())
    {
        if (type.create == nullptr || type.commandId == study_ids::kBars)
            continue;
        std::unique_ptr<CStudy> probe = CreateStudyOfType(type, nullptr, &chart.GetChartInfo(), -1);
        if (probe == nullptr)
            continue;
        const auto entry =
            std::find_if(entries.begin(), entries.end(),
                         [&](const StudyDefaultsEntry& e) { return e.name == probe->GetDefaultFileName(); });
        if (entry == entries.end())
            continue;
        ASSERT_TRUE(entry->makeDefaults()->SaveFile(path)) << entry->name;
        for (const flexi_test::DamagedImage& image :
             flexi_test::DamagedImages(flexi_test::ReadFileBytes(path), 0))
        {
            SCOPED_TRACE(entry->name + " " + image.name);
            flexi_test::WriteFileBytes(path, image.bytes);
            const std::unique_ptr<CStudyProperties> block = entry->makeDefaults();
            block->LoadFile(path);
            std::unique_ptr<CStudy> study =
                CreateStudyOfType(type, chart.GetDefaultSource(), &chart.GetChartInfo(), 501);
            ASSERT_NE(study, nullptr);
            study->ApplyProperties(*block);
            CStudy* placed = study.get();
            chart.AddStudy(study.release());
            PaintEveryPane();
            chart.RemovePlacedStudy(placed);
            uitest::Pump(0);
        }
    }
}
} // namespace studyrecordproperty_test

namespace studyrecordproperty_test
{
// Every edit of every study dialog with extreme texts, each applied on its own (the others
// keep what they show): the dialog takes the text within its range or says why it refuses,
// and the study calculates and paints with what it took.
TEST_F(StudyRecordProperty, ExtremeTextsTypedIntoStudyDialogsApplyBoundedOrAreRefused)
{
    const char* const texts[] = {"nan",        "inf",         "-inf", "1e300", "-1e300",
                                 "2147483648", "-2147483649", "0",    "-1",    "99999999999999999999"};
    StudyInputChoices choices;
    chart.GetDefaultSource()->ListOutputs(choices);
    for (const StudyTypeInfo& type : GetStudyTypes())
    {
        if (type.create == nullptr || type.commandId == study_ids::kBars)
            continue;
        std::unique_ptr<CStudy> made =
            CreateStudyOfType(type, chart.GetDefaultSource(), &chart.GetChartInfo(), 500);
        if (made == nullptr)
            continue;
        CStudy* study = made.get();
        chart.AddStudy(made.release());
        int edits = 0;
        PostToUiThread(
            [&]
            {
                CStudyDialog* dialog = nullptr;
                uitest::PumpUntil([&] { return (dialog = CStudyDialog::GetOpenStudyDialog()) != nullptr; },
                                  5000);
                if (dialog == nullptr)
                    return;
                int k = 0;
                for (CWnd* child : dialog->GetChildren())
                {
                    char name[16] = {};
                    ::GetClassName(child->GetSafeHwnd(), name, sizeof name);
                    if (std::string(name) != "Edit" || !child->IsWindowEnabled())
                        continue;
                    ++edits;
                    std::string shown;
                    child->GetWindowText(shown);
                    // Three texts an edit, taken in turn, so that all of them meet every kind of edit.
                    for (int t = 0; t < 3; ++t)
                    {
                        const char* text = texts[(3 * k + t) % std::size(texts)];
                        SCOPED_TRACE(std::to_string(type.commandId) + " edit " +
                                     std::to_string(child->GetDlgCtrlID()) + " " + text);
                        child->SetWindowText(text);
                        dialog->Apply();
                        child->SetWindowText(shown);
                        PaintEveryPane();
                    }
                    ++k;
                }
                uitest::SendClick(dialog->GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(3, 3));
            });
        study->EditProperties(&parent, choices, false);
        chart.RemovePlacedStudy(study);
        uitest::Pump(0);
    }
}
} // namespace studyrecordproperty_test
