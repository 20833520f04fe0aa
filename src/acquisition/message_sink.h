// Where acquisition operations send their message-window texts. The
// handlers connect it to the host's message window; tests collect the texts.
// A sink without a function drops every text.
#pragma once

namespace acquisition {

struct MessageSink {
    void* context;
    void (*print)(void* context, const char* text);
};

inline void Say(const MessageSink& sink, const char* text) {
    if (sink.print) sink.print(sink.context, text);
}

}  // namespace acquisition
