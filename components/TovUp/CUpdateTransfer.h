#pragma once
// One GET of the updater, bounded in every way a server can misbehave: https only (redirects
// too), the server's certificate checked, at most `maxBytes` of body, into memory or a file. A
// transfer slower than 1 KiB/s for 30 s fails, and so does one that takes longer than two
// minutes plus the time its size needs at 64 KiB/s (its announced size, else `maxBytes`).
#include "CCurlHttpQuery.h"

#include <QFile>
#include <QString>
#include <chrono>
#include <cstdint>

namespace tovup {

class CUpdateTransfer : public online::CCurlHttpQuery {
public:
    static constexpr long kLowSpeedBytes = 1024;
    static constexpr long kLowSpeedSeconds = 30;
    static constexpr int64_t kBaseMs = 120000;
    static constexpr int64_t kMinAverageBytesPerSecond = 64 * 1024;

    // Into memory (responseBody()), or into `target` when given (opened for writing).
    CUpdateTransfer(const QString& url, const QString& caBundle, int64_t maxBytes, QFile* target = nullptr);

    // Runs the transfer; false with the reason in Error().
    bool Fetch();
    const QString& Error() const { return error_; }

    // The longest a transfer of `bytes` may take, in milliseconds.
    static int64_t BoundMs(int64_t bytes);

protected:
    bool curSetOptPost() override;
    size_t onWrite(const char* data, size_t size, size_t count) override;
    bool onPerformEnd(int code) override;

private:
    static int ProgressThunk(void* self, int64_t total, int64_t now, int64_t, int64_t);

    QString url_;
    int64_t maxBytes_;
    QFile* target_;
    int64_t written_ = 0;
    long status_ = 0;
    bool tooLarge_ = false;
    bool tooSlow_ = false;
    int64_t boundMs_ = 0;
    bool writeFailed_ = false;
    std::chrono::steady_clock::time_point started_;
    QString error_;
};

}  // namespace tovup
