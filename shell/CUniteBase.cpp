/*
 * Formats printf-style templates into the stored last error or last message, replacing whatever
 * text was there before.
 */
#include "CUniteBase.h"

#include <cstdarg>

namespace shell {

void CUniteBase::setErr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    lastError_ = QString::vasprintf(format, args);
    va_end(args);
}

void CUniteBase::setMsg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    lastMessage_ = QString::vasprintf(format, args);
    va_end(args);
}

}  // namespace shell
