// What the acquisition handlers hand to the operations: the instance's
// message window as a MessageSink, and its host allocator.
#pragma once

#include "acquisition/message_sink.h"
#include "host/host_io.h"
#include "host/instance.h"

namespace acquisition {

inline MessageSink SinkOf(host::XtraInstance* self) {
    return MessageSink{self, [](void* context, const char* text) {
                           host::Print(static_cast<host::XtraInstance*>(context), text);
                       }};
}

inline nyx::HostAllocator* AllocatorOf(host::XtraInstance* self) { return self->header.allocator; }

}  // namespace acquisition
