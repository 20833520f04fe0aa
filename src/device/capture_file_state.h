// CaptureFileState: the capture file's name, its counted stretch and the
// values read back from it (acquisition/capture_file.h has the format).
//
// Written by the acquisition subsystem (src/acquisition) only. Owns
// loadBuffer (loadBufferSize bytes, tmpFileValues + 10 at a load).
#pragma once

#include <cstdint>

#include "device/edition.h"

struct XtraInstance;

struct CaptureFileState {
    uint32_t tmpFileValues;  // values appended since the count's reset
    uint32_t loadedValues;   // values in loadBuffer
    uint8_t* loadBuffer;     // the file read back, or none
    char tmpFileName[edition::kTmpFileNameSize];
    uint32_t loadBufferSize;    // real size of loadBuffer (0 when absent)
    uint64_t tmpFileStart;      // byte offset where the values counted in tmpFileValues begin
    uint64_t loadResumeOffset;  // where the last load stopped reading...
    uint32_t loadResumeValues;  // ...after this many values of loadBuffer (0: read from tmpFileStart)
};

// The file's defaults: the edition's file name, nothing counted or loaded.
// The load buffer is returned to the host allocator of `self` (only
// forgotten when self is null).
void ResetCaptureFile(XtraInstance* self, CaptureFileState* f);
