// The helper's reading of a Word 97 document with libwv.
#pragma once

#include <string>

namespace crengine_shim {

// The document's paragraphs as XHTML; false with the reason in error.
bool doc_paragraphs(const std::string& path, std::string& body, std::string& error);

}  // namespace crengine_shim
