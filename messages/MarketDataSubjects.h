#pragma once
// Bus subjects of the market-data server's conversation. No deliverable of this
// system publishes or subscribes on them; they name the server's side.
inline constexpr const char* kSubjectSecurityDefinitionRequest = "Lumbrook.SD.REQUEST";
inline constexpr const char* kSubjectSecurityDefinition = "Lumbrook.SD";
inline constexpr const char* kSubjectSubscribe = "Lumbrook.SUBSCRIBE";
inline constexpr const char* kSubjectNews = "Lumbrook.NEWS";
inline constexpr const char* kSubjectQuoteRequest = "Lumbrook.QUOTE.REQUEST";
