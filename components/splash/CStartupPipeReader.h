#pragma once
// The reading end of the program's start-up FIFO: lines "state:<text>", "progress:<n>" and
// "exit:" become signals.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

namespace splash {

struct StartupLine {
    enum class Kind { State, Progress, Exit };
    Kind kind;
    QString text;      // State
    int progress = 0;  // Progress, 0..100
};

// One line without its line feed; nullopt for anything else.
std::optional<StartupLine> ParseStartupLine(const QByteArray& line);

class CStartupPipeReader : public QObject {
    Q_OBJECT

public:
    ~CStartupPipeReader() override;

    // Makes the FIFO (0600) when it is missing, or reuses one of ours; refuses anything else of
    // that name. False with a reason in Error().
    bool Open(const QString& path);
    const QString& Error() const { return error_; }

signals:
    void stateChanged(const QString& text);
    void progressChanged(int percent);
    void exitRequested();

private:
    void ReadAvailable();

    QByteArray path_;
    int fd_ = -1;
    bool madeHere_ = false;
    QByteArray pending_;
    QSocketNotifier* notifier_ = nullptr;
    QString error_;
};

}  // namespace splash
