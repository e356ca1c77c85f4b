#pragma once

// The user's own record of the credentials that proxies ask for. It lives outside every game's folder and is
// readable by the user alone, so that no game can read a password from it nor from its own settings file.

#include <string>
#include <string_view>

namespace platform {

/// "$XDG_CONFIG_HOME/zolt-player/proxy-credentials", or the same below "$HOME/.config"; empty when neither is set
/// to an absolute folder.
[[nodiscard]] std::string ProxyCredentialFilePath();

/// The credentials kept in `file` for the proxy `proxy` (its key: "host:port" and what else its user names), as they
/// were given ("name:password", each
/// part percent-encoded as in a URL); empty when none are kept or the file is not the user's own and private.
[[nodiscard]] std::string LoadProxyCredentials(const std::string& file, std::string_view proxy);

/// Keeps `credentials` for `proxy` in `file`, in place of any kept before. The folder is made readable by the user
/// alone and the file is written whole beside itself, with no link followed. False when it cannot be written, or a
/// text holds a control character.
[[nodiscard]] bool StoreProxyCredentials(const std::string& file, std::string_view proxy, std::string_view credentials);

}  // namespace platform
