/*
 * Keeps the error list as one vector ordered by reason code. counts_ holds each code's number of
 * rows, heading included. Add works out the insertion point from the counts and inserts a heading
 * before a code's first file. HeadingText picks the dialog's heading line from the mode and the
 * row count.
 */
#include "CAdtrError.h"
#include "Text.h"

#include <QCoreApplication>

namespace engine {

CAdtrError::CAdtrError()
{
    // Codes 3 and 4 get no reason text, so their heading rows carry empty text.
    reasons_[0] = shell::Text::tr("不兼容该文件格式");
    reasons_[1] = shell::Text::tr("已存在文件");
    reasons_[2] = shell::Text::tr("解析失败");
    reasons_[5] = shell::Text::tr("文件转换错误");
}

QString CAdtrError::ReasonText(int code) const
{
    auto it = reasons_.find(code);
    return it == reasons_.end() ? QString() : it->second;
}

int CAdtrError::CountOf(int code) const
{
    return code >= 0 && code < kCodes ? counts_[size_t(code)] : 0;
}

void CAdtrError::Add(int code, const QString& text, const QString& detail)
{
    if (code < 0 || code >= kCodes)
        return;
    // Everything of codes up to and including this one comes first.
    size_t position = 0;
    // For example, with counts {2,0,3,...} a code-2 file goes at 2+0+3 = 5, after the existing
    // code-2 group.
    for (int c = 0; c <= code; ++c)
        position += size_t(counts_[size_t(c)]);
    // The first file of a code brings its heading row, and that row is counted in counts_ too.
    if (counts_[size_t(code)] == 0) {
        entries_.insert(entries_.begin() + std::ptrdiff_t(position), {code, ReasonText(code), true, {}});
        ++counts_[size_t(code)];
        ++position;
    }
    entries_.insert(entries_.begin() + std::ptrdiff_t(position), {code, text, false, detail});
    ++counts_[size_t(code)];
}

void CAdtrError::Clear()
{
    entries_.clear();
    counts_.fill(0);
}

QString CAdtrError::HeadingText() const
{
    if (mode_ == kImportMode)
        return shell::Text::tr("无法导入该文件，请检查失败原因");
    // Fewer than two rows means at most one heading and one file.
    if (Count() < 2)
        return shell::Text::tr("无法导出该文件，失败原因如下");
    // Count() includes heading rows: one reason with three files gives Count() 4, shown as 3
    // failed files.
    return shell::Text::tr("成功导出文件%1个，失败文件%2个，失败原因如下").arg(successCount_).arg(Count() - 1);
}

}  // namespace engine
