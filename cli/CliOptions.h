#pragma once
// Command-line parsing of norvale-cli, kept free of I/O so it can be tested as a table.
#include <QString>
#include <QStringList>

namespace cli {

struct CliOptions {
    bool help = false;
    bool version = false;
    bool listFormats = false;
    QStringList paths;
    QString error;  // non-empty: a usage error naming the bad argument
};

CliOptions ParseArguments(const QStringList& arguments);
QString HelpText();
// The readable, then the writable formats of the format table, in table order.
QString FormatListText();

}  // namespace cli
