#include <exception>
#include <string>

#include "platform/linux/card/card_window.hpp"

namespace corvane::card_module {
namespace {

CorvaneCard* create(const CorvaneCardSettings* settings, const CorvaneCardHost* host,
                    CorvaneCardTextSink error_sink, void* error_context) noexcept {
    std::string error;
    try {
        if (settings == nullptr || host == nullptr || host->answer_request == nullptr ||
            host->decide_navigation == nullptr || host->answer_message == nullptr ||
            host->open_outside == nullptr || host->closed == nullptr || host->failed == nullptr) {
            error = "the card module was called without its settings";
        } else if (CorvaneCard* card = create_card(*settings, *host, error)) {
            return card;
        }
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "the card could not be created";
    }
    if (error_sink != nullptr) error_sink(error_context, error.c_str());
    return nullptr;
}

GtkWindow* window_of(CorvaneCard* card) {
    if (card == nullptr || !card->state || card->state->closed) return nullptr;
    return card->state->window;
}

void show(CorvaneCard* card) noexcept {
    if (GtkWindow* window = window_of(card)) gtk_widget_show(GTK_WIDGET(window));
}

void unminimize(CorvaneCard* card) noexcept {
    if (GtkWindow* window = window_of(card)) gtk_window_deiconify(window);
}

void focus(CorvaneCard* card) noexcept {
    if (GtkWindow* window = window_of(card)) gtk_window_present(window);
}

void close(CorvaneCard* card) noexcept {
    if (card != nullptr && card->state) close_card(*card->state);
}

void destroy(CorvaneCard* card) noexcept {
    if (GtkWindow* window = window_of(card)) gtk_widget_destroy(GTK_WIDGET(window));
}

constexpr CorvaneCardModule MODULE = {
    CORVANE_CARD_MODULE_ABI, create, show, unminimize, focus, close, destroy};

}  // namespace
}  // namespace corvane::card_module

extern "C" __attribute__((visibility("default"))) const CorvaneCardModule*
corvane_card_module_entry(void) {
    return &corvane::card_module::MODULE;
}
