#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "card/card_page.hpp"
#include "platform/linux/card/card_module_abi.h"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The card's own origin in WebKit: a scheme of the program's own.
inline constexpr std::string_view CARD_SCHEME = "corvane-app";
inline constexpr std::string_view CARD_ORIGIN = "corvane-app://card";

// What the open card needs from the shell.
struct CardServices {
    CommandHandler commands;
    std::function<void(std::string_view url)> open_url;
    // The window is gone; called once, from the loop, after the card has let go of everything.
    std::function<void()> closed;
    // Instead of `closed`: the window lost its page for good and closed itself.
    std::function<void(const std::string& error)> failed;
};

// One open card window: the program's card logic on one side, the card module's WebKit window on
// the other. The module is loaded when the first card is opened.
class CardHost {
  public:
    static Result<std::unique_ptr<CardHost>> open(const WindowSettings& settings,
                                                  const RgbaImage* icon, CardServices services);
    ~CardHost();
    CardHost(const CardHost&) = delete;
    CardHost& operator=(const CardHost&) = delete;

    const std::string& label() const { return label_; }
    bool is_open() const { return card_ != nullptr; }
    void show();
    void unminimize();
    void focus();
    // As the close box: the window goes, then `closed` is called.
    void close();

  private:
    CardHost(CardPage page, std::string label, CardServices services);

    static int answer_request(void* context, const char* url, CorvaneCardResponseSink sink,
                              void* sink_context) noexcept;
    static CorvaneCardNavigation decide_navigation(void* context, const char* url) noexcept;
    static void answer_message(void* context, const char* message, const char* page_url,
                               CorvaneCardTextSink sink, void* sink_context) noexcept;
    static void open_outside(void* context, const char* url) noexcept;
    static void on_closed(void* context) noexcept;
    static void on_failed(void* context, const char* error) noexcept;

    CardPage page_;
    std::string label_;
    CardServices services_;
    CorvaneCardHost host_{};
    const CorvaneCardModule* module_ = nullptr;
    CorvaneCard* card_ = nullptr;
};

}  // namespace corvane::shell::gtk
