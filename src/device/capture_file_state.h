// CaptureFileState: the capture file's name, its counted stretch and the
// values read back from it (acquisition/capture_file.h has the format).
//
// Written by the acquisition subsystem (src/acquisition) only. Owns
// loadBuffer (loadBufferSize bytes, tmpFileValues + 10 at a load),
// readPiece (the piece the file is read through, kept across reads) and
// claim, the open companion file "<tmpFileName>.lock" whose lock keeps
// other instances' recordings out of the capture file (platform/files.h,
// ClaimFile), from the first recording into it until the connection
// closes, the name changes or the instance goes.
#pragma once

#include <cstdint>

#include "device/edition.h"
#include "platform/files.h"

namespace host {
struct XtraInstance;
}

namespace device {

struct CaptureFileState {
    uint32_t tmpFileValues;  // values appended since the count's reset
    uint32_t loadedValues;   // values in loadBuffer
    uint8_t* loadBuffer;     // the file read back, or none
    char tmpFileName[edition::kTmpFileNameSize];
    uint32_t loadBufferSize;    // real size of loadBuffer (0 when absent)
    uint64_t tmpFileStart;      // byte offset where the values counted in tmpFileValues begin
    uint64_t loadResumeOffset;  // where the last load stopped reading...
    uint32_t loadResumeValues;  // ...after this many values of loadBuffer (0: read from tmpFileStart)
    char loadResumeTail[4];     // the file's bytes just before loadResumeOffset at that load...
    uint32_t loadResumeTailLength;  // ...how many (0..4)
    // The file as this instance last left it (its last append) or saw it
    // (its last load): a load or an append that finds another file or
    // another length knows the file was changed by other means.
    platform::files::FileIdentity knownId;
    uint64_t knownLength;
    uint8_t knownValid;      // 1 when knownId and knownLength describe the file
    uint8_t changedOutside;  // 1: an append found the file changed since; the next load starts over
    platform::files::File* claim;   // the claim on tmpFileName, or none
    char* readPiece;                // host block the file is read through, or none
};

// The file's defaults: the edition's file name, nothing counted or loaded.
// The load buffer and the read piece are returned to the host allocator
// of `self` (only forgotten when self is null).
// The claim is released.
void ResetCaptureFile(host::XtraInstance* self, CaptureFileState* f);

// Gives up the claim on the capture file (closing it), when there is one:
// the connection closed, the name changed or the instance is destroyed.
void ReleaseCaptureClaim(CaptureFileState* f);

}  // namespace device
