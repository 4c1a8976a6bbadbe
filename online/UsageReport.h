#pragma once
// Usage events for the statistics channel of the product services: one per converted file and
// one per web page that failed to load. Fire and forget; sent only while the report switch is "1".
#include "CjJsonCpp.h"

#include <QString>
#include <cstdint>

namespace engine {
struct CImgParam;
struct CImgTaskResult;
}  // namespace engine

namespace online {

bool IsReportingOn();
void SendStatEvent(const QString& channel, const CjJsonCpp& document);

// The conversion event (channel "1") for one file's result and the batch's settings. The main
// window calls it from its ReportConverted hook with the batch's current settings.
void ReportConversion(const engine::CImgTaskResult& result, const engine::CImgParam& settings);
// The page-load failure event (channel "3").
void ReportWebLoadFail(const QString& url);

// The event documents themselves, for callers and tests that need the text.
CCodeData ConversionEvent(const engine::CImgTaskResult& result, const engine::CImgParam& settings);
CCodeData WebLoadFailEvent(const QString& url);

// 1536 → "1.50KB"; units B, KB, MB, GB; the fraction is the last remainder in hundredths.
QString FormatByteSize(int64_t bytes);

}  // namespace online
