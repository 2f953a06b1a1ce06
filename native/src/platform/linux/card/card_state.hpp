#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/linux/card/card_interface.hpp"

namespace corvane::card_module {

// Everything the open card needs in its signal handlers. Shared with deferred work through weak
// references, so that work queued before the window went away finds it gone and does nothing.
struct CardState {
    CorvaneCardHost host{};
    std::string own_origin;
    std::string message_handler;
    std::string dialog_title;
    std::string start_url;
    GtkWindow* window = nullptr;    // owned by GTK's list of toplevels until destroyed
    WebKitWebView* view = nullptr;  // a child of `window`
    bool closed = false;
    int reloads_after_crash = 0;
    std::string failure;  // set when the card closes itself because its page is lost
};

using CardHandle = std::shared_ptr<CardState>;
using WeakCard = std::weak_ptr<CardState>;

}  // namespace corvane::card_module

// The handle of one open card, held by whoever runs it.
struct CorvaneCard {
    corvane::card_module::CardHandle state;
};
