#pragma once
// The start-up progress channel: lines for a start animation that reads the FIFO
// "<runtime folder>/NorvaleConv". The program never waits for a reader: without one, lines are
// dropped; a reader that opens the FIFO later gets the lines written from then on.
#include <QByteArray>
#include <QString>
#include <mutex>

namespace shell {

class CStartAnimationPipe {
public:
    // The process-wide channel, created on first use.
    static CStartAnimationPipe& Instance();

    explicit CStartAnimationPipe(const QString& fifoPath);
    ~CStartAnimationPipe();
    CStartAnimationPipe(const CStartAnimationPipe&) = delete;
    CStartAnimationPipe& operator=(const CStartAnimationPipe&) = delete;

    void SendState(const QString& text);  // "state:<text>\n"
    void SendProgress(int percent);       // "progress:<n>\n", negative values as 0
    void SendExit();                      // "exit:\n"

    static QString DefaultPath();

private:
    void Write(const QByteArray& line);
    bool Connect();

    std::mutex mutex_;
    QByteArray path_;
    bool usable_ = false;  // the path is our FIFO (made here, or a reader's)
    bool madeHere_ = false;
    int fd_ = -1;
};

}  // namespace shell
