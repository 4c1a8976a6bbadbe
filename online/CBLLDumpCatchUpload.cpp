/*
 * Collects the fields of a crash form and posts it once to an http(s) endpoint, then reports the
 * result through tell. That result goes to the notify callback or, without one, to the debug
 * output.
 */
#include "CBLLDumpCatchUpload.h"

#include "CCurlHttpPost.h"
#include "DebugOutput.h"
#include "ProductServices.h"
#include "ServiceSettings.h"
#include "Text.h"
#include "UrlCodec.h"

namespace online {

using shell::Text;

int CBLLDumpCatchUpload::onDumpCatch(const DumpExceptionInfo* info, const char* description)
{
    // Any call after the first returns 1 without touching the form, the outcome or the detail.
    if (counter_ >= 1)
        return 1;
    ++counter_;

    // The description is in the locale's encoding; undecodable bytes become replacement
    // characters rather than losing the report.
    std::string exception = QString::fromLocal8Bit(description ? description : "").toUtf8().toStdString();
    // The exception line is appended with no separator between it and the description.
    if (info && info->exceptionLine)
        exception += info->exceptionLine;
    IProductServices& services = ProductServices();
    // form_ is ordered by key, so these values replace whatever setIdentity stored earlier.
    form_["exception"] = exception;
    form_["vform"] = services.VersionForm().toUtf8().toStdString();
    form_["uid"] = services.UserId().toUtf8().toStdString();
    form_["mcode"] = services.MachineCode().toUtf8().toStdString();

    // An endpoint set through setEndpoint wins even when it is empty. An empty address gets the
    // "not configured" detail, and any other non-web address is quoted in the detail.
    const QString endpoint = endpoint_ ? *endpoint_ : Services().crashLogUrl;
    if (!IsWebAddress(endpoint)) {
        outcome_ = Outcome::NoEndpoint;
        detail_ = endpoint.isEmpty()
            ? QStringLiteral("Err:no crash-log endpoint is configured ([Services] CrashLogUrl), nothing sent")
            : QStringLiteral("Err:the crash-log endpoint is not an http(s) address,%1, nothing sent").arg(endpoint);
        shell::DebugOutput(detail_ + QStringLiteral("\r\n"));
        return 1;
    }
    // No timeouts: the reporter's parent bounds the whole report instead.
    CCurlHttpPost post(endpoint.toUtf8().toStdString(), 0, 0);
    post.setBody(BuildFormBody(form_, false));
    if (post.perform()) {
        outcome_ = Outcome::Sent;
        // The server's reply is decoded as UTF-8 and passed on as the message text.
        tell(true, QString::fromUtf8(post.responseBody()));
    } else {
        outcome_ = Outcome::Failed;
        tell(false, post.getErr());
    }
    // Every path returns 1, so the caller cannot tell a sent report from a failed one by the
    // return value.
    return 1;
}

void CBLLDumpCatchUpload::setIdentity(const std::string& vform, const std::string& uid, const std::string& mcode)
{
    form_["vform"] = vform;
    form_["uid"] = uid;
    form_["mcode"] = mcode;
}

QString CBLLDumpCatchUpload::Title(bool sent)
{
    return sent ? Text::tr("提示") : Text::tr("错误");
}

void CBLLDumpCatchUpload::tell(bool sent, const QString& text)
{
    // Without a callback, the outcome goes to the debug output as "Title:text" followed by CRLF.
    if (notify_)
        notify_(sent, text);
    else
        shell::DebugOutput(Title(sent) + QLatin1Char(':') + text + QStringLiteral("\r\n"));
}

}  // namespace online
