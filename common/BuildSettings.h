#pragma once
// Addresses chosen when the product is built. Each may be overridden at
// configure time with a compile definition of the same name.

#ifndef QL_DEFAULT_WEB_SITE
// Home address when the product key holds no "WebSite" value.
#define QL_DEFAULT_WEB_SITE "http://www.quenlith.com/"
#endif

#ifndef QL_LOGO_LINK_ADDRESS
// Target of the logo link on generated web pages.
#define QL_LOGO_LINK_ADDRESS "http://www.quenlith.com/"
#endif

#ifndef QL_SUPPORT_ADDRESS
// Named in the texts of internal errors.
#define QL_SUPPORT_ADDRESS "support@quenlith.com"
#endif

#ifndef QL_DESKTOP_WEB_SITE
// The desktop product's site, offered by the welcome window.
#define QL_DESKTOP_WEB_SITE "http://www.brontal.com/"
#endif

inline constexpr const char *DefaultWebSite = QL_DEFAULT_WEB_SITE;
inline constexpr const char *LogoLinkAddress = QL_LOGO_LINK_ADDRESS;
inline constexpr const char *SupportAddress = QL_SUPPORT_ADDRESS;
inline constexpr const char *DesktopWebSite = QL_DESKTOP_WEB_SITE;
