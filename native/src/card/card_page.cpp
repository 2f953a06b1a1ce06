#include "card/card_page.hpp"

#include "card/commands.hpp"
#include "card/page_bridge.hpp"

namespace corvane {

Result<CardPage> CardPage::create(std::string_view own_origin, shell::CommandHandler commands,
                                  std::string window_label, AssetSource assets) {
    const std::optional<Origin> origin = parse_origin(own_origin);
    // Nothing may follow the authority: a path there would make every own address ambiguous.
    const std::size_t authority = own_origin.find("://");
    if (!origin || authority == std::string_view::npos ||
        own_origin.find_first_of("/\\?#", authority + 3) != std::string_view::npos) {
        return Error{"the card's origin " + std::string(own_origin) +
                     " is not of the form scheme://host[:port]"};
    }
    if (!assets) return Error{"the card has no page files"};
    CardPage page;
    page.own_origin_text_ = std::string(own_origin);
    page.own_origin_ = *origin;
    page.commands_ = std::move(commands);
    page.window_label_ = std::move(window_label);
    page.assets_ = std::move(assets);
    return page;
}

std::string CardPage::url_of(std::string_view page) const {
    return own_origin_text_ + "/" + std::string(page);
}

std::optional<PageResponse> CardPage::answer_request(std::string_view url) const {
    const std::optional<std::string> key = asset_key_for(own_origin_, url);
    if (!key) return std::nullopt;
    std::optional<AssetResponse> found = assets_(*key);
    if (!found) return PageResponse{};
    return PageResponse{200, "OK", std::string(found->content_type),
                        std::move(found->content_security_policy), std::move(found->body)};
}

Navigation CardPage::decide_navigation(std::string_view url) const {
    if (asset_key_for(own_origin_, url)) return Navigation::load;
    // The card never leaves its own origin; what the opener may take goes there instead.
    if (check_external_address(url)) return Navigation::open_outside;
    return Navigation::refuse;
}

std::optional<std::string> CardPage::answer_message(std::string_view message,
                                                    std::string_view page_url) const {
    return answer_page_message(commands_, message, page_url, own_origin_, window_label_);
}

}  // namespace corvane
