#pragma once
// The object a web view offers its page through the web channel: one entry point that runs the
// script function bound under a name. Every call first asks whether the page now shown is still
// trusted, so a page that navigated elsewhere cannot use a channel left behind.
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>

namespace ui {

class CWebBridge : public QObject {
    Q_OBJECT

public:
    using Function = std::function<QVariant(const QVariantList& args)>;

    // `trusted` answers, at each call, whether the calling page may use the functions.
    explicit CWebBridge(std::function<bool()> trusted, QObject* parent = nullptr);

    // A later binding of the same name replaces the earlier one.
    void Bind(const QString& name, Function function);
    QStringList Names() const;

    // From the page: runs the named function; undefined for unknown names or untrusted pages.
    Q_INVOKABLE QVariant call(const QString& name, const QVariantList& args);

private:
    std::function<bool()> trusted_;
    std::map<QString, Function> functions_;
};

}  // namespace ui
