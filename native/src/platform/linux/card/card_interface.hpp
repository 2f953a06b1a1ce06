#pragma once

// What the card's window asks of whoever runs it, in the card process: its web logic (requests,
// navigations, page messages) and the program's services. Plain C types, so that the window code
// holds no C++ object of its host.
//
// Every function here runs on the card process's GTK main thread.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// What the view does with a navigation, as the program's card logic decides it.
typedef enum {
    CORVANE_CARD_LOAD = 0,
    CORVANE_CARD_OPEN_OUTSIDE = 1,
    CORVANE_CARD_REFUSE = 2,
} CorvaneCardNavigation;

// One answer to a request on the card's own origin. Valid only during the sink call.
typedef struct {
    int status;
    const char* reason;
    const char* content_type;             // NULL or empty: none sent
    const char* content_security_policy;  // NULL or empty: none sent
    const unsigned char* body;
    size_t body_size;
} CorvaneCardResponse;

typedef void (*CorvaneCardResponseSink)(void* sink_context, const CorvaneCardResponse* response);

// One page call waiting for its reply; settled once with settle_card_reply (script_bridge.hpp).
typedef struct CorvaneCardReply CorvaneCardReply;

// The program's side: its card logic and its services. `context` is handed back to each call.
typedef struct {
    void* context;
    // Answers a request for `url` through `sink`, called once; returns 0 without calling it when
    // the address is not the card's to serve.
    int (*answer_request)(void* context, const char* url, CorvaneCardResponseSink sink,
                          void* sink_context);
    CorvaneCardNavigation (*decide_navigation)(void* context, const char* url);
    // Checks and runs one page message sent by the page at `page_url`, and settles `reply` once,
    // now or later, with the reply text (or with none when the message has no usable id).
    void (*answer_message)(void* context, const char* message, const char* page_url,
                           CorvaneCardReply* reply);
    // Hands an address the card does not load to the URL opener.
    void (*open_outside)(void* context, const char* url);
    // The card window is gone (closed by any means); its handle is no longer valid.
    void (*closed)(void* context);
    // Instead of `closed`: the card lost its web view for good and has closed itself, for the
    // reason given; its handle is no longer valid.
    void (*failed)(void* context, const char* error);
} CorvaneCardHost;

typedef struct {
    const char* title;
    const char* scheme;           // the own origin's scheme, registered as secure and CORS-enabled
    const char* own_origin;       // "scheme://host": the only pages that get the bridge script
    const char* start_url;        // the page the card opens with
    const char* bridge_script;    // runs at document start in the top frame of own pages
    const char* message_handler;  // the script message handler the bridge script posts to
    int width;                    // content size, logical pixels
    int height;
    int resizable;
    int keep_above;
    int centered;
    int skip_taskbar;
    int focused;
    const unsigned char* icon_rgba;  // 8-bit RGBA rows, or NULL
    int icon_width;
    int icon_height;
    unsigned int background_rgb;  // shown before the page paints, 0xRRGGBB
    const char* dialog_title;     // title of the boxes that page alert() and confirm() open
} CorvaneCardSettings;

#ifdef __cplusplus
}
#endif
