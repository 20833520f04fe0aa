// The first edition's two classes: a registration class (the host's object
// header only) and the scripting class (an XtraInstance).
#pragma once

#include "nyx/abi.h"

namespace editions {
namespace edition1 {

// {96DD7921-DCFD-4B25-B5AD-8C1653BEDDA2}
constexpr nyx::Guid kClsidRegistration = {0x96DD7921, 0xDCFD, 0x4B25, {0xB5, 0xAD, 0x8C, 0x16, 0x53, 0xBE, 0xDD, 0xA2}};
// {05523E91-6DC9-11D3-8857-F04B6C5DAF04}
constexpr nyx::Guid kClsidScripting = {0x05523E91, 0x6DC9, 0x11D3, {0x88, 0x57, 0xF0, 0x4B, 0x6C, 0x5D, 0xAF, 0x04}};
// Version of both classes and of their interfaces.
constexpr uint32_t kVersion = 0x01000040;

}  // namespace edition1
}  // namespace editions
