#pragma once
// One listed source file, keyed by its full path, shared by the file list, the batch progress
// list and queued tasks.
#include "ProgressValue.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace engine {

enum ItemState : int32_t {
    kItemWaiting = 0,
    kItemConverting = 1,
    kItemCancelling = 2,
    kItemFailed = 3,
    kItemSucceeded = 4,
    kItemSkipped = 5,  // its output existed and was kept
};

class CIImage {
public:
    explicit CIImage(const QString& sourcePath);
    ~CIImage();  // marks the progress value -1: the item is gone
    CIImage(const CIImage&) = delete;
    CIImage& operator=(const CIImage&) = delete;

    QString path;
    QString fileName;
    QString sizeText;
    int64_t width = 0;
    int64_t height = 0;
    QString dimText;
    QString errorText;
    QString root;  // the folder an import walked to find this file; empty when added by itself
    ProgressValue progress = MakeProgressValue();
    std::atomic<int32_t> itemState{kItemWaiting};
    // Kept for the record layout; never opened. An open descriptor would not stop anything on
    // this system from deleting or changing the file, and thousands of listed files would
    // exhaust the descriptor limit. The program itself never writes, renames or deletes a source.
    int fileHandle = -1;
};

}  // namespace engine
