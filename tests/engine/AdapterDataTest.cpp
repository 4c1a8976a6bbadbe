// The file list tells its observers exactly which row changed.
#include "CIAdapterData.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

std::string Describe(const RowChange& change)
{
    static const char* kinds[] = {"ins", "rem", "chg", "reset"};
    return std::string(kinds[change.kind]) + std::to_string(change.row);
}

struct Recorder {
    CIAdapterData rows;
    std::vector<std::string> changes;
    Recorder()
    {
        rows.AddObserver([this](const RowChange& change) { changes.push_back(Describe(change)); });
    }
    ImagePtr Add(const char* path)
    {
        auto item = std::make_shared<CIImage>(QString::fromLatin1(path));
        rows.SetRow(item);
        return item;
    }
};

}  // namespace

TEST(AdapterData, EachEditNamesItsRow)
{
    struct Case {
        const char* name;
        std::function<void(Recorder&)> edit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"appending", [](Recorder& r) { r.Add("/d"); }, {"ins3"}},
        {"replacing keeps the position", [](Recorder& r) { r.rows.SetRow(std::make_shared<CIImage>("/b")); }, {"chg1"}},
        {"removing gives the old position", [](Recorder& r) { r.rows.RemoveRow(QStringLiteral("/b")); }, {"rem1"}},
        {"removing an unlisted path", [](Recorder& r) { r.rows.RemoveRow(QStringLiteral("/x")); }, {}},
        {"a new state", [](Recorder& r) { r.rows.SetState(QStringLiteral("/c"), kItemConverting); }, {"chg2"}},
        {"the same state again", [](Recorder& r) { r.rows.SetState(QStringLiteral("/a"), kItemWaiting); }, {}},
        {"an error text",
         [](Recorder& r) { r.rows.SetErrorText(QStringLiteral("/a"), QStringLiteral("x")); },
         {"chg0"}},
        {"clearing", [](Recorder& r) { r.rows.Clear(); }, {"reset-1"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.Add("/a");
        r.Add("/b");
        r.Add("/c");
        r.changes.clear();
        c.edit(r);
        EXPECT_EQ(r.changes, c.expected) << c.name;
    }
}

TEST(AdapterData, PollingReportsOnlyRowsWhoseProgressMoved)
{
    Recorder r;
    const ImagePtr a = r.Add("/a");
    const ImagePtr b = r.Add("/b");
    const ImagePtr c = r.Add("/c");
    r.changes.clear();
    r.rows.PollProgress();
    EXPECT_TRUE(r.changes.empty());

    b->progress->store(40);  // as a worker does
    c->progress->store(10);
    r.rows.PollProgress();
    EXPECT_EQ(r.changes, (std::vector<std::string>{"chg1", "chg2"}));

    r.changes.clear();
    r.rows.RemoveRow(QStringLiteral("/a"));
    c->progress->store(20);
    r.rows.PollProgress();
    EXPECT_EQ(r.changes, (std::vector<std::string>{"rem0", "chg1"})) << "positions follow the removal";
}
