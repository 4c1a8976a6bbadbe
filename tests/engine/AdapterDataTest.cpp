// The file list tells its observers exactly which rows change, before and after.
#include "CIAdapterData.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Renders a change as "~" for the Before phase, then the kind name indexed by change.kind, then
// the row, then "..last" for a range. For example, inserting rows 3 to 4 gives "~ins3..4" before
// and "ins3..4" after, and Clear reports row -1.
std::string Describe(const RowChange& change)
{
    static const char* kinds[] = {"ins", "rem", "chg", "reset"};
    std::string text =
        std::string(change.phase == RowChange::Before ? "~" : "") + kinds[change.kind] + std::to_string(change.row);
    if (change.last != change.row)
        text += ".." + std::to_string(change.last);
    return text;
}

// The members are declared in an order that matters. rows and changes exist before link
// subscribes, and link is destroyed first, so the callback never outlives what it writes to.
struct Recorder {
    CIAdapterData rows;
    std::vector<std::string> changes;
    RowSubscription link = rows.Subscribe([this](const RowChange& change) { changes.push_back(Describe(change)); });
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
    // Every case starts from /a, /b, /c at rows 0 to 2. In SetRows, the listed /a is replaced in
    // place (chg0) before the new /d and /e are inserted as one range, and the repeated /d counts
    // once. Replacing or changing a row has no Before phase, while insert, remove and reset do.
    // The "same state" case stays silent because /a is already kItemWaiting.
    const std::vector<Case> cases = {
        {"appending", [](Recorder& r) { r.Add("/d"); }, {"~ins3", "ins3"}},
        {"appending several at once, a path twice, a listed one replaced",
         [](Recorder& r) {
             r.rows.SetRows({std::make_shared<CIImage>("/d"), std::make_shared<CIImage>("/a"),
                             std::make_shared<CIImage>("/e"), std::make_shared<CIImage>("/d")});
         },
         {"chg0", "~ins3..4", "ins3..4"}},
        {"replacing keeps the position", [](Recorder& r) { r.rows.SetRow(std::make_shared<CIImage>("/b")); }, {"chg1"}},
        {"removing gives the old position",
         [](Recorder& r) { r.rows.RemoveRow(QStringLiteral("/b")); },
         {"~rem1", "rem1"}},
        {"removing an unlisted path", [](Recorder& r) { r.rows.RemoveRow(QStringLiteral("/x")); }, {}},
        {"a new state", [](Recorder& r) { r.rows.SetState(QStringLiteral("/c"), kItemConverting); }, {"chg2"}},
        {"the same state again", [](Recorder& r) { r.rows.SetState(QStringLiteral("/a"), kItemWaiting); }, {}},
        {"an error text",
         [](Recorder& r) { r.rows.SetErrorText(QStringLiteral("/a"), QStringLiteral("x")); },
         {"chg0"}},
        {"clearing", [](Recorder& r) { r.rows.Clear(); }, {"~reset-1", "reset-1"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.Add("/a");
        r.Add("/b");
        r.Add("/c");
        // Drops the three insertions made while building the starting list, so only the edit's
        // changes are compared.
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
    // With no progress stored since the rows were added, polling reports nothing.
    r.rows.PollProgress();
    EXPECT_TRUE(r.changes.empty());

    b->progress->store(40);  // as a worker does
    c->progress->store(10);
    r.rows.PollProgress();
    // Rows 1 and 2 both moved, and being adjacent they come out as a single range.
    EXPECT_EQ(r.changes, (std::vector<std::string>{"chg1..2"})) << "neighbours as one range";

    r.changes.clear();
    r.rows.RemoveRow(QStringLiteral("/a"));
    c->progress->store(20);
    r.rows.PollProgress();
    // After /a is removed, /c has moved up to row 1, and polling reports it there.
    EXPECT_EQ(r.changes, (std::vector<std::string>{"~rem0", "rem0", "chg1"})) << "positions follow the removal";
}

TEST(AdapterData, ObserversSeeTheListAsItIsBeforeAndAfter)
{
    CIAdapterData rows;
    for (const char* path : {"/a", "/b", "/c"})
        rows.SetRow(std::make_shared<CIImage>(QString::fromLatin1(path)));
    std::vector<int> counts;
    RowSubscription link = rows.Subscribe([&](const RowChange&) { counts.push_back(rows.GetCount()); });
    rows.RemoveRow(QStringLiteral("/b"));
    rows.SetRow(std::make_shared<CIImage>("/d"));
    rows.Clear();
    // The count as seen from inside the observer. Removal gives 3 then 2, insertion gives 2 then
    // 3, and clearing gives 3 then 0. So Before fires ahead of the edit and After follows it.
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 2, 3, 3, 0}));
}

TEST(AdapterData, ObserversCanUnsubscribeAndOutliveTheList)
{
    int heard = 0;
    RowSubscription outliving;
    {
        CIAdapterData rows;
        RowSubscription first = rows.Subscribe([&](const RowChange&) { ++heard; });
        outliving = rows.Subscribe([&](const RowChange&) { heard += 100; });
        rows.SetRow(std::make_shared<CIImage>("/a"));
        // Each observer hears both phases of the insertion: 1 + 1 + 100 + 100 = 202.
        EXPECT_EQ(heard, 202);
        first.Reset();
        EXPECT_FALSE(first.Active());
        RowSubscription moved = std::move(outliving);
        rows.SetState(QStringLiteral("/a"), kItemFailed);
        // Only the moved subscription is still active, and a state change has only an After phase,
        // so just 100 is added.
        EXPECT_EQ(heard, 302);
        outliving = std::move(moved);
        EXPECT_TRUE(outliving.Active());
    }
    EXPECT_FALSE(outliving.Active());
    outliving.Reset();  // the list has gone: nothing to do, nothing touched
}
