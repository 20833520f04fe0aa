// Problems the stage finds in a plug-in's use of the host (a free of an
// unknown block, a released value used again, a leak at exit). Each is
// printed at once as one line on standard error, prefixed "nyx-stage: ",
// and counted; any count makes the run end with a non-zero status.
#pragma once

#include <cstdint>
#include <string>

namespace stage {

// Prints one message line on standard error, "nyx-stage: " first, after
// flushing what was put on standard output. Every message of the stage goes
// through here; bytes a terminal could take as controls (from a garbage
// script, a file name, a string) are written as \xNN.
void SayLine(const std::string& line);

class Diagnostics {
public:
    void Report(const std::string& line);
    int Count() const { return count_; }

private:
    int count_ = 0;
};

// "{F491416E-E80C-471F-957C-E85950361AC9}" (upper-case hex).
std::string GuidText(const void* guid);
std::string HexCode(uint32_t code);

}  // namespace stage
