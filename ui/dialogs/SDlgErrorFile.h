#pragma once
// The list of files that could not be imported or converted, grouped by reason under a heading
// row each, with a red heading line that counts them. Each file's path (and its reason) can be
// selected and copied. "确定" ends with 1 and the caption's close button (or Esc) with 8; both
// clear the error list. "联系客服" hands over to the customer-service action, if there is one.
#include "SDlgBase.h"

#include <functional>

namespace engine {
class CAdtrError;
}

class QListView;

namespace ui {

class CErrorListModel;

class SDlgErrorFile : public widgets::SDlgBase {
    Q_OBJECT

public:
    explicit SDlgErrorFile(engine::CAdtrError& errors, QWidget* owner = nullptr);

    // Without an action the button is hidden.
    void SetServiceAction(std::function<void()> action);

    QListView* ListView() const { return view_; }

public slots:
    void done(int code) override;

protected:
    void OnInitDialog() override;

private:
    engine::CAdtrError& errors_;
    CErrorListModel* model_ = nullptr;
    QListView* view_ = nullptr;
    std::function<void()> service_;
};

}  // namespace ui
