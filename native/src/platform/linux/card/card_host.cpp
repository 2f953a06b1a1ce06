#include "platform/linux/card/card_host.hpp"

#include <glib.h>

#include <exception>

#include "card/bridge_script.hpp"
#include "platform/linux/card/card_module_loader.hpp"

namespace corvane::shell::gtk {
namespace {

// The page's background: shown until the page paints, so that no white flash shows.
constexpr unsigned int CARD_BACKGROUND = 0x0a0a0a;

void keep_error(void* context, const char* text) {
    if (text != nullptr) *static_cast<std::string*>(context) = text;
}

gboolean announce_closed(gpointer data) noexcept {
    auto* closed = static_cast<std::function<void()>*>(data);
    try {
        if (*closed) (*closed)();
    } catch (...) {
        // Nothing more to tell.
    }
    delete closed;
    return G_SOURCE_REMOVE;
}

}  // namespace

CardHost::CardHost(CardPage page, WebWindowHooks hooks)
    : page_(std::move(page)), hooks_(std::move(hooks)) {
    host_.context = this;
    host_.answer_request = &CardHost::answer_request;
    host_.decide_navigation = &CardHost::decide_navigation;
    host_.answer_message = &CardHost::answer_message;
    host_.open_outside = &CardHost::open_outside;
    host_.closed = &CardHost::on_closed;
    host_.failed = &CardHost::on_failed;
}

CardHost::~CardHost() {
    // The window must not outlive the logic it calls. Its going is nobody's news any more.
    if (card_ != nullptr && module_ != nullptr) {
        hooks_.on_destroyed = nullptr;
        hooks_.on_failed = nullptr;
        module_->destroy(card_);
    }
}

Result<std::unique_ptr<WebWindow>> CardHost::open(const WindowSettings& settings,
                                                  WebWindowHooks hooks) {
    Result<CardPage> page = CardPage::create(CARD_ORIGIN, hooks.commands, settings.label);
    if (!page) return Error{page.error()};
    const Result<const CorvaneCardModule*> module = load_card_module();
    if (!module) return Error{module.error()};

    const RgbaImage* icon = hooks.icon;
    std::unique_ptr<CardHost> host(new CardHost(std::move(page.value()), std::move(hooks)));
    host->module_ = module.value();

    const std::string scheme(CARD_SCHEME);
    const std::string origin(CARD_ORIGIN);
    const std::string start_url = host->page_.url_of(settings.page);
    const std::string script = bridge_script(BridgeTransport::webkit_message_handler);
    const std::string handler(BRIDGE_MESSAGE_HANDLER);
    const bool has_icon = icon != nullptr && icon->width > 0 && icon->height > 0 &&
                          icon->pixels.size() == std::size_t{icon->width} * icon->height * 4;
    const CorvaneCardSettings card_settings{
        .title = settings.title.c_str(),
        .scheme = scheme.c_str(),
        .own_origin = origin.c_str(),
        .start_url = start_url.c_str(),
        .bridge_script = script.c_str(),
        .message_handler = handler.c_str(),
        .width = settings.width,
        .height = settings.height,
        .resizable = settings.resizable ? 1 : 0,
        .keep_above = settings.always_on_top ? 1 : 0,
        .centered = settings.centered ? 1 : 0,
        .skip_taskbar = settings.skip_taskbar ? 1 : 0,
        .focused = settings.focused ? 1 : 0,
        .icon_rgba = has_icon ? icon->pixels.data() : nullptr,
        .icon_width = has_icon ? static_cast<int>(icon->width) : 0,
        .icon_height = has_icon ? static_cast<int>(icon->height) : 0,
        .background_rgb = CARD_BACKGROUND,
        .dialog_title = settings.title.c_str(),
    };
    std::string error = "the card window could not be created";
    host->card_ = host->module_->create(&card_settings, &host->host_, keep_error, &error);
    if (host->card_ == nullptr) return Error{error};
    return std::unique_ptr<WebWindow>(std::move(host));
}

Status CardHost::show() {
    if (card_ == nullptr) return Error{"the card is closed"};
    module_->show(card_);
    return Ok{};
}

Status CardHost::unminimize() {
    if (card_ == nullptr) return Error{"the card is closed"};
    module_->unminimize(card_);
    return Ok{};
}

Status CardHost::focus() {
    if (card_ == nullptr) return Error{"the card is closed"};
    module_->focus(card_);
    return Ok{};
}

Status CardHost::close() {
    if (card_ == nullptr) return Error{"the card is closed"};
    module_->close(card_);
    return Ok{};
}

int CardHost::answer_request(void* context, const char* url, CorvaneCardResponseSink sink,
                             void* sink_context) noexcept {
    try {
        const auto* self = static_cast<const CardHost*>(context);
        const std::optional<PageResponse> answer = self->page_.answer_request(url);
        if (!answer) return 0;
        const std::string reason(answer->reason);
        const CorvaneCardResponse response{
            .status = answer->status,
            .reason = reason.c_str(),
            .content_type = answer->content_type.c_str(),
            .content_security_policy = answer->content_security_policy.c_str(),
            .body = answer->body.data(),
            .body_size = answer->body.size(),
        };
        sink(sink_context, &response);
        return 1;
    } catch (...) {
        return 0;
    }
}

CorvaneCardNavigation CardHost::decide_navigation(void* context, const char* url) noexcept {
    try {
        switch (static_cast<const CardHost*>(context)->page_.decide_navigation(url)) {
            case Navigation::load:
                return CORVANE_CARD_LOAD;
            case Navigation::open_outside:
                return CORVANE_CARD_OPEN_OUTSIDE;
            case Navigation::refuse:
                return CORVANE_CARD_REFUSE;
        }
    } catch (...) {
        // Refused below.
    }
    return CORVANE_CARD_REFUSE;
}

void CardHost::answer_message(void* context, const char* message, const char* page_url,
                              CorvaneCardTextSink sink, void* sink_context) noexcept {
    try {
        const auto* self = static_cast<const CardHost*>(context);
        const std::optional<std::string> reply = self->page_.answer_message(message, page_url);
        if (reply) sink(sink_context, reply->c_str());
    } catch (...) {
        // No reply: the module fails the page's call.
    }
}

void CardHost::open_outside(void* context, const char* url) noexcept {
    try {
        const auto* self = static_cast<const CardHost*>(context);
        if (self->hooks_.open_url) self->hooks_.open_url(url);
    } catch (...) {
        // The address is not opened.
    }
}

void CardHost::on_closed(void* context) noexcept {
    auto* self = static_cast<CardHost*>(context);
    self->card_ = nullptr;
    // Told from the loop: whoever hears it may let go of this host, which must not happen while
    // the module is still inside its destroy handler.
    try {
        g_idle_add(announce_closed,
                   new std::function<void()>(std::move(self->hooks_.on_destroyed)));
    } catch (...) {
        // Nobody hears of it; the window is gone all the same.
    }
}

void CardHost::on_failed(void* context, const char* error) noexcept {
    auto* self = static_cast<CardHost*>(context);
    self->card_ = nullptr;
    try {
        std::function<void()> tell = [failed = std::move(self->hooks_.on_failed),
                                      text = std::string(error ? error : "")] {
            if (failed) failed(text);
        };
        g_idle_add(announce_closed, new std::function<void()>(std::move(tell)));
    } catch (...) {
        // Nobody hears of it; the window is gone all the same.
    }
}

}  // namespace corvane::shell::gtk
