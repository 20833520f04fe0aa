// The second edition's one class (NyxScript2): its id, its version and the
// version of the interfaces its table lists.
#pragma once

#include "nyx/abi.h"

namespace editions {
namespace edition2 {

// {F491416E-E80C-471F-957C-E85950361AC9}
constexpr nyx::Guid kClsidScripting = {0xF491416E, 0xE80C, 0x471F, {0x95, 0x7C, 0xE8, 0x59, 0x50, 0x36, 0x1A, 0xC9}};
constexpr uint32_t kClassVersion = 0x080501C0;
constexpr uint32_t kInterfaceVersion = 1;

}  // namespace edition2
}  // namespace editions
