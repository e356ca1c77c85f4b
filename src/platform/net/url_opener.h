#pragma once

#include <string_view>

namespace platform {

/// Hands an "http://" or "https://" URL to the desktop's web browser ("xdg-open", with the URL as its one argument
/// and no shell between). False when the URL is not one to fetch (see `IsFetchableUrl`) or no opener could start.
[[nodiscard]] bool OpenUrlInBrowser(std::string_view url);

}  // namespace platform
