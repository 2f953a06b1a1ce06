#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "card/card_page.hpp"
#include "platform/linux/card/card_module_abi.h"
#include "platform/linux/web_window.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The card's own origin in WebKit: a scheme of the program's own.
inline constexpr std::string_view CARD_SCHEME = "corvane-app";
inline constexpr std::string_view CARD_ORIGIN = "corvane-app://card";

// One open card window: the program's card logic on one side, the card module's WebKit window on
// the other. The module is loaded when the first card is opened. The hooks' on_destroyed or
// on_failed is called from the loop once the window is gone.
class CardHost final : public WebWindow {
  public:
    static Result<std::unique_ptr<WebWindow>> open(const WindowSettings& settings,
                                                   WebWindowHooks hooks);
    ~CardHost() override;
    CardHost(const CardHost&) = delete;
    CardHost& operator=(const CardHost&) = delete;

    Status show() override;
    Status unminimize() override;
    Status focus() override;
    // As the close box: the window goes, then on_destroyed is called.
    Status close() override;

  private:
    CardHost(CardPage page, WebWindowHooks hooks);

    static int answer_request(void* context, const char* url, CorvaneCardResponseSink sink,
                              void* sink_context) noexcept;
    static CorvaneCardNavigation decide_navigation(void* context, const char* url) noexcept;
    static void answer_message(void* context, const char* message, const char* page_url,
                               CorvaneCardTextSink sink, void* sink_context) noexcept;
    static void open_outside(void* context, const char* url) noexcept;
    static void on_closed(void* context) noexcept;
    static void on_failed(void* context, const char* error) noexcept;

    CardPage page_;
    WebWindowHooks hooks_;
    CorvaneCardHost host_{};
    const CorvaneCardModule* module_ = nullptr;
    CorvaneCard* card_ = nullptr;
};

}  // namespace corvane::shell::gtk
