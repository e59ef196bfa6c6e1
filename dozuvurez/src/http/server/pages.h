// The built-in pages, kept in the program as static documents.
#pragma once

namespace dozuvurez::http::server::web::pages {
extern const char* const kForbidden;
extern const char* const kDownload;
extern const char* const kUpload;
}  // namespace dozuvurez::http::server::web::pages
