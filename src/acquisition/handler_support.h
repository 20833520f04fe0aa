// What the acquisition handlers hand to the operations: the instance's
// message window as a MessageSink, and its host allocator.
#pragma once

#include "acquisition/message_sink.h"
#include "host/host_io.h"
#include "host/instance.h"

namespace acquisition {

inline MessageSink SinkOf(XtraInstance* self) {
    return MessageSink{self, [](void* context, const char* text) {
                           hostio::Print(static_cast<XtraInstance*>(context), text);
                       }};
}

inline nyx::HostAllocator* AllocatorOf(XtraInstance* self) { return self->header.allocator; }

}  // namespace acquisition
