/*
 * Turns each converter call into a text entry in calls, so a test can compare the exact order of
 * steps. A call fails when its entry starts with failAt. RecordingFactory hands out its one
 * embedded converter and counts Create and Release calls. Its metadata and watermark calls go into
 * the same list, so the whole pipeline reads as one ordered sequence.
 */
#pragma once
// A converter that records every call with its arguments, for checking the order of the
// conversion pipeline without touching pixels.
#include "ImgConverterFactory.h"

#include <QFile>
#include <functional>
#include <string>
#include <vector>

class RecordingConverter : public IImgConvert {
public:
    std::vector<std::string> calls;
    // stages and monitors run in parallel, one entry each per RegisterMonitor call.
    std::vector<int> stages;
    std::vector<IMonitorProgress*> monitors;
    CImgInfo info{};
    // This is a prefix match: "WriteImage" fails "WriteImage(/out/a.png)". An empty value makes
    // every call succeed.
    std::string failAt;  // name of the call that fails
    std::string errorText = "write failed: disk full";
    // These hooks run before the call is recorded, so a test can act in the middle of a read or
    // probe, such as setting the cancel flag.
    std::function<void()> duringRead;
    std::function<void()> duringProbe;
    // It uses the quality stored by the last SetQuality call, which starts at 100.
    std::function<int(int quality)> bytesAtQuality;  // set: writes that many bytes for the quality last set
    int quality = 100;

    void RegisterMonitor(int stage, IMonitorProgress* monitor) override
    {
        stages.push_back(stage);
        monitors.push_back(monitor);
    }
    bool PostReadStep() override { return Record("PostReadStep"); }
    // This is not an override; it is reached through RecordingFactory::SetMetadataMode.
    bool SetMetadataMode(int mode) { return Record("SetMetadataMode(" + std::to_string(mode) + ")"); }
    bool SetFormat(const char* format) override { return Record("SetFormat(" + std::string(format) + ")"); }
    bool ReadImage(const char* path) override
    {
        if (duringRead)
            duringRead();
        return Record("ReadImage(" + std::string(path) + ")");
    }
    bool ProbeImage(CImgInfo* out, const char* path, int, int) override
    {
        *out = info;
        if (duringProbe)
            duringProbe();
        return Record("ProbeImage(" + std::string(path) + ")");
    }
    bool WriteImage(const char* path) override
    {
        // The file is written before the call is recorded, so it exists even when failAt makes the
        // write fail.
        QFile partial(QString::fromUtf8(path));  // what a failing encoder may leave behind
        partial.open(QIODevice::WriteOnly);
        // Without bytesAtQuality it writes 7 bytes, the size the sample-encode test expects.
        partial.write(bytesAtQuality ? QByteArray(bytesAtQuality(quality), 'x') : QByteArray("partial"));
        partial.close();
        return Record("WriteImage(" + std::string(path) + ")");
    }
    bool SetQuality(int quality, const char* format, int extra) override
    {
        this->quality = quality;
        return Record("SetQuality(" + std::to_string(quality) + "," + format + "," + std::to_string(extra) + ")");
    }
    bool Resize(uint32_t width, uint32_t height) override
    {
        return Record("Resize(" + std::to_string(width) + "," + std::to_string(height) + ")");
    }
    bool SetDensity(double dpi, int unit) override
    {
        // dpi is truncated for the entry, so 300.5 is recorded as 300.
        return Record("SetDensity(" + std::to_string(int(dpi)) + "," + std::to_string(unit) + ")");
    }
    CImgInfo* GetImageInfo() override
    {
        // These two are recorded so order checks see them, but they never fail, whatever failAt
        // says.
        Record("GetImageInfo");
        return &info;
    }
    const char* GetLastErrorText() override
    {
        Record("GetLastErrorText");
        return errorText.c_str();
    }

private:
    bool Record(const std::string& call)
    {
        calls.push_back(call);
        // rfind(failAt, 0) returns 0 only when the call starts with failAt.
        return call.rfind(failAt, 0) != 0 || failAt.empty();
    }
};

class RecordingFactory : public engine::IImgConverterFactory {
public:
    // Create hands out this same object every time, so all calls of a test land in one list.
    RecordingConverter converter;
    int created = 0;
    int released = 0;
    bool exhausted = false;  // the module has no converter to give
    IImgConvert* Create() override
    {
        ++created;
        // Create is counted even when exhausted makes it return null.
        return exhausted ? nullptr : &converter;
    }
    void Release(IImgConvert*) override { ++released; }
    bool SetMetadataMode(IImgConvert&, int mode) override { return converter.SetMetadataMode(mode); }
    bool SetWatermark(IImgConvert&, const engine::WatermarkChoice& mark) override
    {
        // This bypasses Record, so failAt never fails it and it always returns true.
        converter.calls.push_back("SetWatermark(" + mark.text.toStdString() + "," + std::to_string(mark.position) +
                                  ")");
        return true;
    }
    QString reason;  // what the module gives as the reason of a failure
    QString LastErrorReason(IImgConvert&) override { return reason; }
};
