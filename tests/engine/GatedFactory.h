/*
 * Wraps the module's converter factory so that tests can hold converters in the middle of a run.
 * Create wraps each real converter in a Proxy; every converter call is forwarded to the inner one,
 * except that ReadImage and ProbeImage may wait first. The public atomic fields act as the gate
 * that tests and worker threads share: readsOpen holds reads, while holdProbeNumber and probesOpen
 * hold one chosen probe, and the counters record how many waited and how many batches finished.
 * Release and the per-converter factory calls static_cast their argument to Proxy, so they take
 * only converters made by this factory's Create.
 */
#pragma once
// The real imaging module behind a gate: tests hold reads or probes until they choose to let
// them go (or the conversion is cancelled), to stop files while they are really running.
#include "ImgConverterFactory.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class GatedFactory : public engine::IImgConverterFactory {
public:
    // While false, each ReadImage waits in 2 ms sleeps until it turns true again or the run is
    // cancelled.
    std::atomic<bool> readsOpen{true};
    // Counts the reads currently inside ReadImage's wait. A read also passes through it briefly
    // when the gate is open.
    std::atomic<int> readsWaiting{0};
    std::atomic<int> readsWaitingPeak{0};  // the most reads held at once
    std::atomic<int> probes{0};
    // Probes are numbered 1, 2, 3 and so on, so the starting value -1 never matches and no probe
    // is held.
    std::atomic<int> holdProbeNumber{-1};  // 1-based probe that waits until probesOpen
    std::atomic<bool> probesOpen{true};
    // Counted here, and the call is still passed on to the module factory.
    std::atomic<int> batchesFinished{0};

    IImgConvert* Create() override { return new Proxy(*this, engine::ModuleConverterFactory().Create()); }
    void Release(IImgConvert* converter) override
    {
        auto* proxy = static_cast<Proxy*>(converter);
        // The module factory is handed back the converter it made, not the proxy, and the proxy is
        // deleted afterwards.
        engine::ModuleConverterFactory().Release(proxy->inner);
        delete proxy;
    }
    bool SetMetadataMode(IImgConvert& converter, int mode) override
    {
        // Factory calls that take a converter are given the inner one, since the module factory
        // only knows its own converters.
        return engine::ModuleConverterFactory().SetMetadataMode(*static_cast<Proxy&>(converter).inner, mode);
    }
    QString LastErrorReason(IImgConvert& converter) override
    {
        return engine::ModuleConverterFactory().LastErrorReason(*static_cast<Proxy&>(converter).inner);
    }
    std::optional<qint64> EstimateBytes(IImgConvert& converter) override
    {
        return engine::ModuleConverterFactory().EstimateBytes(*static_cast<Proxy&>(converter).inner);
    }
    void BatchFinished() override
    {
        ++batchesFinished;
        engine::ModuleConverterFactory().BatchFinished();
    }

private:
    class Proxy final : public IImgConvert {
    public:
        Proxy(GatedFactory& gate, IImgConvert* real)
            : gate_(gate)
            , inner(real)
        {
        }

        void RegisterMonitor(int stage, IMonitorProgress* monitor) override
        {
            // The monitor is kept so that a held read can see cancellation. It is still registered
            // with the real converter.
            monitors_.push_back(monitor);
            inner->RegisterMonitor(stage, monitor);
        }
        bool PostReadStep() override { return inner->PostReadStep(); }
        bool SetFormat(const char* format) override { return inner->SetFormat(format); }
        bool ReadImage(const char* path) override
        {
            // The increment happens before the wait, so the count includes this read while it is
            // held.
            const int waiting = ++gate_.readsWaiting;
            // Raises the peak only while this count is higher. On failure, compare_exchange_weak
            // reloads peak: with peak 2 and waiting 3 it stores 3, but if another thread stored 4
            // first, the loop stops at 4.
            for (int peak = gate_.readsWaitingPeak; waiting > peak;)
                gate_.readsWaitingPeak.compare_exchange_weak(peak, waiting);
            // The read is released when the gate opens or when the first registered monitor
            // reports cancellation. With no monitor registered, only the gate releases it.
            while (!gate_.readsOpen && !(monitors_.size() && monitors_[0]->IsCancelled()))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --gate_.readsWaiting;
            return inner->ReadImage(path);
        }
        bool ProbeImage(CImgInfo* info, const char* path, int a, int b) override
        {
            // Only the probe whose number equals holdProbeNumber waits. All later probes pass
            // straight through.
            if (++gate_.probes == gate_.holdProbeNumber) {
                while (!gate_.probesOpen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return inner->ProbeImage(info, path, a, b);
        }
        bool WriteImage(const char* path) override { return inner->WriteImage(path); }
        bool SetQuality(int q, const char* f, int e) override { return inner->SetQuality(q, f, e); }
        bool Resize(uint32_t w, uint32_t h) override { return inner->Resize(w, h); }
        bool SetDensity(double dpi, int unit) override { return inner->SetDensity(dpi, unit); }
        CImgInfo* GetImageInfo() override { return inner->GetImageInfo(); }
        const char* GetLastErrorText() override { return inner->GetLastErrorText(); }

    private:
        GatedFactory& gate_;
        std::vector<IMonitorProgress*> monitors_;

    public:
        // Public so that the factory's methods can reach the real converter behind a proxy.
        IImgConvert* inner;
    };
};
