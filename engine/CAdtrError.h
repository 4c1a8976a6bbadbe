#pragma once
// The import and conversion error list: entries grouped by reason code in code order, each
// group led by a heading row naming the reason, files in arrival order within a group.
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace engine {

struct ErrorEntry {
    int32_t code = 0;
    QString text;  // the file's path, or the reason text of a heading
    bool heading = false;
    QString detail;  // why the file failed, when known
};

class CAdtrError {
public:
    enum Mode { kImportMode = 0, kConversionMode = 1 };

    CAdtrError();

    void Add(int code, const QString& text, const QString& detail = QString());
    void Clear();
    int Count() const { return int(entries_.size()); }
    const ErrorEntry& Entry(int position) const { return entries_.at(size_t(position)); }
    int CountOf(int code) const;

    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }
    void SetSuccessCount(int count) { successCount_ = count; }
    int SuccessCount() const { return successCount_; }

    // The dialog's heading line for the current mode and entries.
    QString HeadingText() const;
    QString ReasonText(int code) const;
    static QString ColumnName(int column) { return QStringLiteral("error_col_%1").arg(column); }

private:
    static constexpr int kCodes = 6;
    std::map<int, QString> reasons_;
    std::vector<ErrorEntry> entries_;
    std::array<int32_t, kCodes> counts_{};
    int mode_ = kImportMode;
    int successCount_ = 0;
};

}  // namespace engine
