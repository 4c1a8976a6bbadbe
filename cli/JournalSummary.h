#pragma once
// --merge-journals: the summary of many runs' journals, for a terminal or as JSON.
#include "RunJournal.h"

#include <QString>

namespace cli {

QString MergedSummaryText(const engine::MergedSummary& summary, bool json);

}  // namespace cli
