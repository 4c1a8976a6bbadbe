#pragma once
// A user interface that records what the engine asks and answers as the test scripted.
#include "DiskInfo.h"
#include "IEngineUi.h"

#include <QStringList>
#include <map>

struct TipCall {
    QString title, text, confirm, cancel;
};

class ScriptedUi : public engine::IEngineUi {
public:
    int answer = engine::kDialogCancel;
    std::vector<TipCall> tips;
    QStringList opened;
    int refreshes = 0;

    int ShowTip(const QString& title, const QString& text, const QString& confirm, const QString& cancel) override
    {
        tips.push_back({title, text, confirm, cancel});
        return answer;
    }
    void OpenFolder(const QString& folder) override { opened.append(folder); }
    void RefreshPage() override { ++refreshes; }
    // Scripts that drive imports and batches override these (EngineUi).
    QStringList PickFiles(const QString&, const engine::FileFilters&) override { return {}; }
    QStringList PickFolders(const QString&) override { return {}; }
    void RunAnalysisDialog(engine::IAnalyInterface&) override { }
    int ShowErrorFileDialog(engine::CAdtrError&) override { return engine::kDialogOk; }
    int RunSuccessDialog() override { return engine::kDialogCancel; }
    void ShowPage(int) override { }
    void SetConverting(bool) override { }
    void ReportConverted(const engine::CImgTaskResult&) override { }
    void DestroyMainWindow() override { }
};

// Free space by path prefix (longest match wins) and a fixed drive list.
class FakeDisks : public engine::IDiskInfo {
public:
    std::map<QString, uint64_t> free;
    shell::DriveMap drives;

    uint64_t FreeBytes(const QString& path) override
    {
        uint64_t best = 0;
        qsizetype bestLength = -1;
        for (const auto& [prefix, bytes] : free) {
            if (path.startsWith(prefix) && prefix.size() > bestLength) {
                best = bytes;
                bestLength = prefix.size();
            }
        }
        return best;
    }
    shell::DriveMap Drives() override { return drives; }
};
