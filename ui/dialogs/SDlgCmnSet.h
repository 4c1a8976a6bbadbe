#pragma once
// The settings dialog: how many files convert at once, and whether outputs go into a folder of
// the program's name. Writes the settings record only when confirmed (1).
#include "CImgParam.h"
#include "SDlgBase.h"

#include <algorithm>

namespace ui {

class SDlgCmnSet : public widgets::SDlgBase {
    Q_OBJECT

public:
    SDlgCmnSet(engine::CImgParam& settings, QWidget* owner = nullptr);

    // Items 1..n of the worker choice: n is the hardware threads (the default stays half of them).
    static int WorkerChoices(int hardwareThreads) { return std::max(hardwareThreads, 1); }
    // The item shown for a stored count: stored counts beyond the choices (a setting from a larger
    // machine) or below 1 show the nearest choice.
    static int WorkerIndex(int threadCount, int choices) { return std::clamp(threadCount, 1, choices) - 1; }
    // The machine's hardware threads, for a dialog not yet shown (tests).
    void SetHardwareThreads(int threads) { hardwareThreads_ = threads; }

    // Command 1 confirms as the OK button does.
    void OnCommand(int id) override;

protected:
    void OnInitDialog() override;

private:
    void Confirm();

    engine::CImgParam& settings_;
    int hardwareThreads_;
};

}  // namespace ui
