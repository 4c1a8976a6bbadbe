#pragma once
// Layouts by name ("LAYOUT:XML_MAINWND", "LAYOUTGLOBAL:part_main_caption"): each Designer form
// registers a builder once; a part window or dialog then fills a host widget by the name alone.
#include <QString>
#include <functional>

class QWidget;

namespace widgets {

class LayoutRegistry {
public:
    using Builder = std::function<void(QWidget* host)>;

    static void Register(const QString& name, Builder builder);
    // Builds the layout into `host`, keeping the host's own object name; false for an unknown name.
    static bool Build(const QString& name, QWidget* host);
    static bool Has(const QString& name);

    // A builder for a uic form class: its widgets end up owned by the host.
    template <typename Form> static Builder FormBuilder()
    {
        return [](QWidget* host) {
            Form form;
            form.setupUi(host);
        };
    }
};

}  // namespace widgets
