#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "card/card_page.hpp"
#include "card/last_line.hpp"
#include "platform/linux/card/line_channel.hpp"
#include "platform/linux/web_window.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// One open card window, shown by a card process of its own (brevant-portal-tray-card), so that no
// failure of WebKit can end the program: the program keeps the card's command logic and answers
// the page's calls; the process shows the window. The process's end without the window having
// closed (a crash, an abort, a kill) is the window failing: on_failed hears the exit status or
// signal and the process's last line of standard error. The process never outlives the program.
class CardHost final : public WebWindow {
  public:
    static Result<std::unique_ptr<WebWindow>> open(const WindowSettings& settings,
                                                   WebWindowHooks hooks);
    // As open(), with the desktop's activation token for the new window (a startup id on X11, an
    // activation token on Wayland), or empty.
    static Result<std::unique_ptr<WebWindow>> open_with_token(const WindowSettings& settings,
                                                              WebWindowHooks hooks,
                                                              std::string_view activation_token);
    ~CardHost() override;
    CardHost(const CardHost&) = delete;
    CardHost& operator=(const CardHost&) = delete;

    Status show() override;
    Status unminimize() override;
    Status focus() override;
    // Brings the card to the front with the keyboard focus, with the desktop's activation token.
    Status focus_with_token(std::string_view activation_token);
    // As the close box: the window goes, then on_destroyed is called.
    Status close() override;

  private:
    CardHost(CardPage page, WebWindowHooks hooks);

    Status start(const WindowSettings& settings, std::string_view activation_token);
    Status ask(const char* kind, std::string_view activation_token = {});
    void on_line(const nlohmann::json& message);
    void on_bad_line(const std::string& why);
    void on_link_end(LinkEnd why);
    void on_exit(GSubprocess* process);
    void read_errors();
    void settle();
    // Ends the card process now and tells of the card's failure, for `reason`.
    void end_as_failed(const std::string& reason);
    void announce(std::function<void()> news);
    std::string failure_text() const;

    CardPage page_;
    WebWindowHooks hooks_;
    std::unique_ptr<LineChannel> link_;
    GSubprocess* process_ = nullptr;
    GInputStream* errors_ = nullptr;  // the card process's standard error, owned by process_
    GCancellable* cancellable_ = nullptr;
    std::vector<char> error_buffer_;
    LastLine last_error_line_;
    bool greeted_ = false;           // the card program said it speaks this link's version
    bool told_bad_request_ = false;  // one line per card for what it should never send
    int refused_addresses_ = 0;
    bool exited_ = false;
    bool errors_done_ = false;
    int wait_status_ = 0;
    bool over_ = false;  // closed or failed, told or about to be
    guint grace_ = 0;
    guint greeting_deadline_ = 0;
};

}  // namespace corvane::shell::gtk
